#pragma once
// The download-cancel commands over the process-wide cancel flag.
#include "commands/row.hpp"

namespace tarnwick::commands::download_group {

// Neither waits for a download to notice: each download checks the flag before every attempt and
// after every chunk.
void cancel_download();
void reset_download_cancel();

inline constexpr CommandDef commands[] = {
    row<"cancel_download", Kind::sync, &cancel_download>(),
    row<"reset_download_cancel", Kind::sync, &reset_download_cancel>(),
};

}  // namespace tarnwick::commands::download_group
