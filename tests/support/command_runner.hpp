#pragma once
// Runs one command of a table (a synchronous one at once, an asynchronous one as a task of a private
// loop) and waits for its answer.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <exception>
#include <optional>
#include <span>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"

namespace tarnwick::testing {

struct CommandAnswer {
  bool ok = false;
  std::string text;  // the compact JSON answer, or the refusal text
};

inline CommandAnswer run_command_row(std::span<const commands::CommandDef> table, commands::Env& env,
                                     std::string cmd, nlohmann::json args = nlohmann::json::object()) {
  const commands::CommandDef* def = nullptr;
  for (const auto& row : table)
    if (row.name == cmd) def = &row;
  if (def == nullptr) {
    ADD_FAILURE() << "no command " << cmd;
    return {};
  }
  boost::asio::io_context io;
  env.tasks = io.get_executor();
  commands::Call call;
  call.cmd = std::move(cmd);
  call.args = std::move(args);
  std::optional<commands::Answer> answer;
  if (def->kind == commands::Kind::sync) {
    answer = def->sync(env, call);
  } else {
    boost::asio::co_spawn(io, def->async(env, call), [&answer](std::exception_ptr failure, commands::Answer a) {
      if (failure) {
        std::string what = "the command threw";
        try {
          std::rethrow_exception(failure);
        } catch (const std::exception& e) {
          what += std::string(": ") + e.what();
        } catch (...) {
        }
        a = std::unexpected(std::move(what));
      }
      answer = std::move(a);
    });
    io.run();
  }
  if (!answer) {
    ADD_FAILURE() << "no answer";
    return {};
  }
  if (*answer) return {true, std::move(**answer)};
  return {false, std::move(answer->error())};
}

}  // namespace tarnwick::testing
