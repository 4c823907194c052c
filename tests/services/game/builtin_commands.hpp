#pragma once
// Calls a command of the launcher's own tables by name, as the bridge does.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/registry.hpp"
#include "support/command_runner.hpp"

namespace tarnwick::testing {

inline CommandAnswer run_builtin(commands::Env& env, const std::string& cmd,
                                 nlohmann::json args = nlohmann::json::object()) {
  for (const auto& group : commands::builtin_groups)
    for (const auto& row : group)
      if (row.name == cmd) return run_command_row(group, env, cmd, std::move(args));
  ADD_FAILURE() << "no command " << cmd;
  return {};
}

}  // namespace tarnwick::testing
