#pragma once
// A private launcher home for one test: the launcher's folders inside a fresh temporary folder, handed
// to the services as a value, so no test touches the real data folder or the environment.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/folders.hpp"
#include "services/settings/shell_hooks.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::testing {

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
  Folders folders = folders_under(root.path());
  std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();

  void SetUp() override { settings::set_shell_hooks(shell); }
  void TearDown() override { settings::set_shell_hooks(nullptr); }

  std::filesystem::path data() const { return folders.data; }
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
