#pragma once
// An answer whose last steps run later: `off_main` away from the window's thread (a long file move,
// say), then `finish` back on it, which gives the answer. The first step that fails gives the answer
// instead. An empty `off_main` finishes at once.
//
//   return Staged<void>{[=] { return move_files(); }, [=] { apply_tray(); return ok(); }};
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarnwick {

template <class T>
struct Staged {
  std::function<std::expected<void, std::string>()> off_main;
  std::function<std::expected<T, std::string>()> finish;
};

// An answer worked out wholly off the main thread: `work` runs there and its result is the answer.
template <class T>
Staged<T> staged_answer(std::function<std::expected<T, std::string>()> work) {
  auto result = std::make_shared<std::optional<std::expected<T, std::string>>>();
  return Staged<T>{[work = std::move(work), result]() -> std::expected<void, std::string> {
                     *result = work();
                     if (!**result) return std::unexpected((*result)->error());
                     return {};
                   },
                   [result]() -> std::expected<T, std::string> { return std::move(**result); }};
}

// Runs both steps on the calling thread.
template <class T>
std::expected<T, std::string> run_staged_here(Staged<T> staged) {
  if (staged.off_main)
    if (auto r = staged.off_main(); !r) return std::unexpected(std::move(r.error()));
  return staged.finish();
}

template <class T>
std::expected<T, std::string> run_staged_here(std::expected<Staged<T>, std::string> staged) {
  if (!staged) return std::unexpected(std::move(staged.error()));
  return run_staged_here(std::move(*staged));
}

}  // namespace tarnwick
