#pragma once
// One running launcher per user and data folder: a later start hands its arguments to the running one
// and ends.
#include <expected>
#include <functional>
#include <string>

#include "bridge/backend.hpp"

namespace tarnwick::shell {

enum class StartRole {
  first,      // this process is the running launcher (or runs alone: the instance could not be set up)
  forwarded,  // the arguments went to the running launcher: end with status 0 before building anything
  refused,    // a live launcher holds the instance but did not take them: end with status 1
};

// Becomes the running instance, or forwards this start's arguments (relative ".mrpack" paths made
// absolute) to the one that runs: the one at this start's socket, or else the one that holds the
// data folder (found at the socket it named there); one that cannot be reached refuses the start. While a live process holds the instance this never answers
// `first`: it waits for the running launcher, then gives up with a line on standard error. Other
// failures are printed and the launcher runs on as if it were alone.
StartRole forward_to_running_instance(int argc, char** argv);

// From now on second starts become events of `backend` (and `show_and_focus` on the main thread);
// those that arrived while the launcher was still being built are delivered now, in order.
void attach_second_starts(bridge::Backend& backend, std::function<void()> show_and_focus);

// Stops delivering second starts (before the back end goes away).
void detach_second_starts();

// Starts this program again with the arguments it was started with, after giving up the single
// instance; `end_this` is called (from another thread) once the new process holds it. When the new
// process ends before that, this one takes the instance back and runs on.
std::expected<void, std::string> restart_instance(std::function<void()> end_this);

}  // namespace tarnwick::shell
