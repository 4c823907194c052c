#pragma once
// The start-up request commands: the front end takes each pending request once after it has loaded.
#include "commands/dispatcher.hpp"

namespace tarnwick::commands::startup_group {

Answer take_pending_mrpack_open(Env& env, const Call& call);
Answer take_pending_profile_launch(Env& env, const Call& call);

inline constexpr CommandDef commands[] = {
    {"take_pending_mrpack_open", Kind::sync, &take_pending_mrpack_open},
    {"take_pending_profile_launch", Kind::sync, &take_pending_profile_launch},
};

}  // namespace tarnwick::commands::startup_group
