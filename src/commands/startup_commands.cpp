/*
 * Hands each pending start-up request to the front end through take_pending_value, working on the
 * slot that Env owns, not a copy.
 */
#include "commands/startup_commands.hpp"

namespace tarnwick::commands::startup_group {

std::optional<std::string> take_pending_mrpack_open(startup::PendingMrpackPath& slot) {
  return startup::take_pending_value(slot);
}

std::optional<std::string> take_pending_profile_launch(startup::PendingProfileLaunch& slot) {
  return startup::take_pending_value(slot);
}

}  // namespace tarnwick::commands::startup_group
