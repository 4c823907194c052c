#include "services/profiles/play_session.hpp"

#include <mutex>

namespace tarnwick::profiles {
namespace {

std::mutex& session_lock() {
  static std::mutex m;
  return m;
}

}  // namespace

std::expected<void, std::string> end_play_session() {
  std::lock_guard lock(session_lock());
  return {};
}

}  // namespace tarnwick::profiles
