#pragma once
// A second start of the launcher: its arguments scanned for the two start-up requests (a ".mrpack"
// file to import, "--launch-profile ID") and turned into events for the running instance.
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace tarnwick::startup {

// Payload of "mrpack-open-request".
struct MrpackOpenRequest {
  std::string path;
};
TW_RECORD(MrpackOpenRequest, path)

// Payload of "profile-launch-request".
struct ProfileLaunchRequest {
  std::string profile_id;
};
TW_RECORD(ProfileLaunchRequest, profile_id)

inline constexpr std::string_view mrpack_open_event = "mrpack-open-request";
inline constexpr std::string_view profile_launch_event = "profile-launch-request";

// What the running instance needs from the shell when a second start arrives: an event to every
// window, and the main window shown and focused (not restored from the minimized state).
struct SecondStartHooks {
  std::function<void(std::string_view event, std::string payload_json)> emit;
  std::function<void()> show_and_focus_main;
};

// The running instance's side of a second start. `argv` is the second start's full argument list,
// the program path first; the working folder is not used. Scans it by the rules of the first start
// (startup_requests.hpp), the program path included and arguments that are not UTF-8 ending the
// ".mrpack" scan. Sends at most one "mrpack-open-request" and at most one "profile-launch-request",
// then asks for the main window.
void on_second_instance(const SecondStartHooks& hooks, std::span<const std::string> argv);

// The arguments a second start sends: its own, with each relative ".mrpack" path of the scan made
// absolute against `cwd` (the second start's working folder), as the running instance, whose working
// folder is its own, could not resolve it.
std::vector<std::string> second_start_arguments(std::span<const std::string> argv, const std::filesystem::path& cwd);

}  // namespace tarnwick::startup
