#include "core/cancel.hpp"

namespace tarnwick {

std::atomic<bool>& download_cancel_flag() noexcept {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace tarnwick
