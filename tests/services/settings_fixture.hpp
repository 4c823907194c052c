#pragma once
// A private launcher home for one test: XDG_DATA_HOME, XDG_CACHE_HOME and HOME point into a fresh
// temporary folder and are restored afterwards, so no test touches the real data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/settings/shell_hooks.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::testing {

class ScopedEnv {
public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) ::setenv(name_.c_str(), value->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string name_;
  std::optional<std::string> old_;
};

// Records what the settings service asks of the shell.
struct RecordingShell : settings::ShellHooks {
  struct Tray {
    bool minimize_to_tray;
    std::string language;
  };
  std::vector<Tray> tray_calls;
  std::vector<bool> autostart_calls;
  void apply_tray_settings(bool minimize, std::string_view language) override {
    tray_calls.push_back({minimize, std::string(language)});
  }
  void sync_autostart(bool enabled) override { autostart_calls.push_back(enabled); }
};

class LauncherHome : public ::testing::Test {
protected:
  TempDir root{"settings"};
  ScopedEnv data_env{"XDG_DATA_HOME", (root / "xdg-data").string()};
  ScopedEnv cache_env{"XDG_CACHE_HOME", (root / "xdg-cache").string()};
  ScopedEnv home_env{"HOME", (root / "home").string()};
  std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();

  void SetUp() override { settings::set_shell_hooks(shell); }
  void TearDown() override { settings::set_shell_hooks(nullptr); }

  std::filesystem::path data() const { return root / "xdg-data" / "Tarnwick"; }
  std::filesystem::path default_game() const { return data() / "game"; }

  // A profile folder with a minimal config.json carrying `id`.
  static std::filesystem::path make_profile(const std::filesystem::path& instances, const std::string& folder,
                                            const std::string& id) {
    const auto dir = instances / folder;
    write_file(dir / "config.json", config_text(id));
    return dir;
  }
  static std::string config_text(const std::string& id) {
    return "{\"id\":\"" + id + "\",\"name\":\"N\",\"game_version\":\"1.20.1\",\"loader\":\"vanilla\",\"created_at\":1}";
  }
};

}  // namespace tarnwick::testing
