#pragma once
// The process-wide download-cancel flag: set by `cancel_download`, cleared by `reset_download_cancel`
// and by the operations that start a fresh download; read by every download loop.
#include <atomic>

namespace tarnwick {

std::atomic<bool>& download_cancel_flag();

}  // namespace tarnwick
