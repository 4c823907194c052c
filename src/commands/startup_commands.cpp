#include "commands/startup_commands.hpp"

#include "commands/result.hpp"

namespace tarnwick::commands::startup_group {

Answer take_pending_mrpack_open(Env& env, const Call&) {
  return answer_value(startup::take_pending_value(*env.pending_mrpack));
}

Answer take_pending_profile_launch(Env& env, const Call&) {
  return answer_value(startup::take_pending_value(*env.pending_launch));
}

}  // namespace tarnwick::commands::startup_group
