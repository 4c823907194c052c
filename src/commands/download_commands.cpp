/*
 * The reset clears the shared flag in one atomic step; both commands return no result.
 */
#include "commands/download_commands.hpp"

#include "core/cancel.hpp"

namespace tarnwick::commands::download_group {

void cancel_download() { cancel_running_downloads(); }

void reset_download_cancel() { download_cancel_flag().exchange(false, std::memory_order_seq_cst); }

}  // namespace tarnwick::commands::download_group
