#pragma once
// An answer whose last steps run later: `off_main` away from the window's thread (a long file move,
// say), then `finish` back on it, which gives the answer. The first step that fails gives the answer
// instead. An empty `off_main` finishes at once.
//
//   return Staged<void>{[=] { return move_files(); }, [=] { apply_tray(); return ok(); }};
#include <expected>
#include <functional>
#include <string>

namespace tarnwick {

template <class T>
struct Staged {
  std::function<std::expected<void, std::string>()> off_main;
  std::function<std::expected<T, std::string>()> finish;
};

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
