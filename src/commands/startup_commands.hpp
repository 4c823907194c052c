#pragma once
// The start-up request commands: the front end takes each pending request once after it has loaded.
#include "commands/row.hpp"
#include "services/startup/startup_requests.hpp"

namespace tarnwick::commands {

template <>
struct Inject<startup::PendingMrpackPath> {
  static startup::PendingMrpackPath& get(Env& env, const Call&) { return *env.pending_mrpack; }
};
template <>
struct Inject<startup::PendingProfileLaunch> {
  static startup::PendingProfileLaunch& get(Env& env, const Call&) { return *env.pending_launch; }
};

}  // namespace tarnwick::commands

namespace tarnwick::commands::startup_group {

std::optional<std::string> take_pending_mrpack_open(startup::PendingMrpackPath& slot);
std::optional<std::string> take_pending_profile_launch(startup::PendingProfileLaunch& slot);

inline constexpr CommandDef commands[] = {
    row<"take_pending_mrpack_open", Kind::sync, &take_pending_mrpack_open>(),
    row<"take_pending_profile_launch", Kind::sync, &take_pending_profile_launch>(),
};

}  // namespace tarnwick::commands::startup_group
