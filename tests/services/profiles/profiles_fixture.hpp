#pragma once
// A private launcher home for the profile tests: the folders inside a fresh temporary folder, the
// profile rows run through the dispatcher, and small builders for profile folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/profile_commands.hpp"
#include "core/json.hpp"
#include "services/profiles/records.hpp"
#include "support/command_runner.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::testing {

class ProfilesHome : public ::testing::Test {
protected:
  TempDir root{"profiles"};
  commands::Env env{.folders = folders_under(root.path())};
  const Folders& folders = env.folders;

  std::filesystem::path instances() const { return folders.data / "game" / "instances"; }

  CommandAnswer run(std::string cmd, nlohmann::json args = nlohmann::json::object()) {
    return run_command_row(commands::profile_group::commands, env, std::move(cmd), std::move(args));
  }
  // The answer of a command that must succeed, parsed.
  nlohmann::json ok(std::string cmd, nlohmann::json args = nlohmann::json::object()) {
    auto a = run(cmd, std::move(args));
    EXPECT_TRUE(a.ok) << cmd << ": " << a.text;
    return a.ok ? nlohmann::json::parse(a.text) : nlohmann::json();
  }

  static profiles::InstanceConfig config(std::string id, std::string name = "N", std::uint64_t created_at = 1) {
    profiles::InstanceConfig c;
    c.id = std::move(id);
    c.name = std::move(name);
    c.game_version = "1.20.1";
    c.loader = "vanilla";
    c.created_at = created_at;
    return c;
  }
  // A profile folder below the instances folder holding `c` as its config.json.
  std::filesystem::path make_profile(const std::string& folder, const profiles::InstanceConfig& c) const {
    const auto dir = instances() / folder;
    write_file(dir / "config.json", json::to_pretty(c));
    return dir;
  }
};

}  // namespace tarnwick::testing
