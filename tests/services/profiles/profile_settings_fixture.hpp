#pragma once
// A launcher home for the tests of a profile's own settings, its icon and the build presets: the
// folders inside a fresh temporary folder, one profile folder in it, and the rows of those commands
// run through the dispatcher.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/profile_settings_commands.hpp"
#include "core/json.hpp"
#include "services/profiles/records.hpp"
#include "support/command_runner.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::testing {

class ProfileSettingsHome : public ::testing::Test {
protected:
  static constexpr std::string_view profile_id = "Qw3rTy12AbCd";

  TempDir root{"profile-settings"};
  commands::Env env{.folders = folders_under(root.path())};
  const Folders& folders = env.folders;
  // The profile's folder is named after its display name, not its id, as the store names them.
  std::filesystem::path profile = instances() / "My Build";

  std::filesystem::path instances() const { return folders.data / "game" / "instances"; }

  profiles::InstanceConfig profile_config() const {
    return {.id = std::string(profile_id),
            .name = "My Build",
            .game_version = "1.20.1",
            .loader = "fabric",
            .loader_version = "0.15.11",
            .created_at = 1700000000};
  }
  void write_config(const profiles::InstanceConfig& c) const { write_file(profile / "config.json", tarnwick::json::to_pretty(c)); }

  CommandAnswer run(std::string cmd, nlohmann::json args = nlohmann::json::object()) {
    return run_command_row(commands::profile_settings_group::commands, env, std::move(cmd), std::move(args));
  }
};

}  // namespace tarnwick::testing
