#pragma once
// A launcher home with one profile folder in it (instances/<folder>/config.json carrying the id),
// and a way to run a command table's rows against that home.
#include <filesystem>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "support/command_runner.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::testing {

class ProfileHome {
 public:
  explicit ProfileHome(std::span<const commands::CommandDef> table, std::string id = "p1",
                       std::string folder = "Build")
      : table_(table), id_(std::move(id)) {
    env.folders = folders_under(home_.path());
    profile_ = env.folders.data / "game" / "instances" / folder;
    folder_ = std::move(folder);
    set_build("1.20.1", "fabric");
  }

  // Rewrites the profile's config for another game version and loader.
  void set_build(const std::string& game_version, const std::string& loader) const {
    write_file(profile_ / "config.json", "{\"id\":\"" + id_ + "\",\"name\":\"" + folder_ + "\",\"game_version\":\"" +
                                             game_version + "\",\"loader\":\"" + loader + "\",\"created_at\":1}");
  }

  const std::string& id() const { return id_; }
  const std::filesystem::path& profile() const { return profile_; }
  const std::filesystem::path& root() const { return home_.path(); }
  std::filesystem::path game() const { return env.folders.data / "game"; }

  // Creates a file in the profile folder (parents included).
  void put(const std::filesystem::path& relative, std::string_view bytes = "x") const {
    write_file(profile_ / relative, bytes);
  }
  bool has(const std::filesystem::path& relative) const {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(profile_ / relative, ec));
  }
  std::string text(const std::filesystem::path& relative) const {
    return read_file(profile_ / relative).value_or("<missing>");
  }

  CommandAnswer run(std::string cmd, nlohmann::json args) { return run_command_row(table_, env, std::move(cmd), std::move(args)); }

  commands::Env env;

 private:
  TempDir home_{"profile"};
  std::span<const commands::CommandDef> table_;
  std::string id_;
  std::string folder_;
  std::filesystem::path profile_;
};

}  // namespace tarnwick::testing
