#pragma once
// The download-cancel commands over the process-wide cancel flag.
#include "commands/dispatcher.hpp"

namespace tarnwick::commands::download_group {

Answer cancel_download(Env& env, const Call& call);
Answer reset_download_cancel(Env& env, const Call& call);

inline constexpr CommandDef commands[] = {
    {"cancel_download", Kind::sync, &cancel_download},
    {"reset_download_cancel", Kind::sync, &reset_download_cancel},
};

}  // namespace tarnwick::commands::download_group
