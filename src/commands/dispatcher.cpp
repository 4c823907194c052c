/*
 * Turns a named call into an answer: dispatch_command finds the row, and run_command runs its body
 * on the calling thread, on the blocking pool, as a staged handler or as a coroutine on the task
 * pool. An exception from any of these bodies is logged to stderr and becomes the error text. Pool
 * jobs and coroutines take the call over by move, while the row and the Env are only referred to
 * and must outlive the work.
 */
#include "commands/dispatcher.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <cstdio>
#include <exception>

#include "commands/executors.hpp"
#include "core/cancel.hpp"

namespace tarnwick::commands {

namespace asio = boost::asio;

// Scans the groups in order, so the first row wins if a name occurs twice. The pointer leads into
// the caller's tables and lives as long as they do.
const CommandDef* find_command(std::span<const CommandGroup> groups, std::string_view name) {
  for (const auto& group : groups) {
    for (const auto& def : group) {
      if (def.name == name) return &def;
    }
  }
  return nullptr;
}

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

void answer(Call& call, Answer result) {
  if (result) {
    call.respond.ok(std::move(*result));
  } else {
    call.respond.error(std::move(result.error()));
  }
}

namespace {

// Rethrows to get at the message; anything not derived from std::exception falls through to the
// fixed text.
std::string exception_text(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
  }
  return "unknown error";
}

// `call` is taken by value so that it lives in the coroutine's frame, since the body's reference
// to it must stay valid across suspensions.
asio::awaitable<void> run_task(const CommandDef* def, Env* env, Call call) {
  Answer result;
  std::exception_ptr failure;
  try {
    result = co_await def->async(*env, call);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    std::string text = exception_text(failure);
    std::fprintf(stderr, "[Tarnwick] command %.*s failed: %s\n", static_cast<int>(def->name.size()), def->name.data(), text.c_str());
    result = std::unexpected(std::move(text));
  }
  answer(call, std::move(result));
}

Answer run_plain(const CommandDef& def, SyncHandler body, Env& env, const Call& call) {
  try {
    return body(env, call);
  } catch (...) {
    std::string text = exception_text(std::current_exception());
    std::fprintf(stderr, "[Tarnwick] command %.*s failed: %s\n", static_cast<int>(def.name.size()), def.name.data(), text.c_str());
    return std::unexpected(std::move(text));
  }
}

std::string no_blocking_pool_text(std::string_view name) {
  return "command " + std::string(name) + " has no blocking pool to run on";
}

}  // namespace

void run_command(const CommandDef& def, Env& env, Call& call) {
  // Calls arrive here in the order the page sent them; a job started later learns from this which
  // cancels came before it was asked for.
  if (!call.cancels_seen) call.cancels_seen = cancels_so_far();
  switch (def.runs) {
    case Runs::main:
      answer(call, run_plain(def, def.sync, env, call));
      return;
    case Runs::blocking: {
      // Tried before the pool check, so a call that can be answered at once succeeds even without
      // a blocking pool.
      if (def.at_once != nullptr && def.at_once(env, call)) return;
      if (env.blocking == nullptr) {
        call.respond.error(no_blocking_pool_text(def.name));
        return;
      }
      // std::function needs a copyable callable; the shared pointer lets every copy of the job
      // refer to the same call.
      auto owned = std::make_shared<Call>(std::move(call));
      env.blocking->run(def.name, [&def, &env, owned] { answer(*owned, run_plain(def, def.blocking, env, *owned)); });
      return;
    }
    case Runs::staged:
      try {
        def.staged(env, call);
      } catch (...) {
        std::string text = exception_text(std::current_exception());
        std::fprintf(stderr, "[Tarnwick] command %.*s failed: %s\n", static_cast<int>(def.name.size()), def.name.data(), text.c_str());
        // A staged handler may have answered before it threw, and a second answer must not follow.
        if (!call.respond.answered()) call.respond.error(std::move(text));
      }
      return;
    case Runs::tasks:
      asio::co_spawn(env.tasks, run_task(&def, &env, std::move(call)), asio::detached);
      return;
  }
}

bool dispatch_command(const Dispatcher& dispatcher, Call& call) {
  const CommandDef* def = find_command(dispatcher.groups, call.cmd);
  if (def == nullptr) return false;
  run_command(*def, *dispatcher.env, call);
  return true;
}

}  // namespace tarnwick::commands
