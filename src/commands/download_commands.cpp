#include "commands/download_commands.hpp"

#include "commands/result.hpp"
#include "core/cancel.hpp"

namespace tarnwick::commands::download_group {

// Neither waits for a download to notice: each download checks the flag before every attempt and
// after every chunk.
Answer cancel_download(Env&, const Call&) {
  download_cancel_flag().exchange(true, std::memory_order_seq_cst);
  return answer_null();
}

Answer reset_download_cancel(Env&, const Call&) {
  download_cancel_flag().exchange(false, std::memory_order_seq_cst);
  return answer_null();
}

}  // namespace tarnwick::commands::download_group
