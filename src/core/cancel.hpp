#pragma once
// The process-wide download-cancel flag. `cancel_download` sets it, installers clear it when they
// start, and every download and text fetch reads it before each attempt (downloads also after each
// chunk). Nothing clears it after a cancellation on its own.
#include <atomic>

namespace tarnwick {

std::atomic<bool>& download_cancel_flag() noexcept;

}  // namespace tarnwick
