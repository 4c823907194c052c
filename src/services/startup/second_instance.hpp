#pragma once
// A second start of the launcher: its arguments scanned for the two start-up requests (a ".mrpack"
// file to import, "--launch-profile ID") and turned into events for the running instance.
#include <functional>
#include <optional>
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

// The argument rules of a second start.
namespace args {

inline constexpr std::string_view launch_profile_flag = "--launch-profile";

// One argument as a path: quotes stripped, "file:" URLs turned into local paths; nothing for an
// option (leading "-"), a blank text, a URL that does not parse or names no local path, or bytes that
// are not UTF-8 (such an argument is never taken for a request).
std::optional<std::string> arg_to_path(std::string_view arg);

// True when the last component's extension is "mrpack" in any ASCII case.
bool is_mrpack_path(std::string_view path);

// Scans `args` in order: the first argument that gives no path ends the scan; the first ".mrpack"
// path is the answer.
std::optional<std::string> find_mrpack_path(std::span<const std::string> args);

// "--launch-profile=ID", "--launch-profile ID" in one argument, or the id written right after the flag.
std::optional<std::string> parse_launch_profile_arg(std::string_view arg);

// The profile id of the first argument that names one, also as the flag followed by its own argument.
std::optional<std::string> find_launch_profile(std::span<const std::string> args);

}  // namespace args

// What the running instance needs from the shell when a second start arrives: an event to every
// window, and the main window shown and focused (not restored from the minimized state).
struct SecondStartHooks {
  std::function<void(std::string_view event, std::string payload_json)> emit;
  std::function<void()> show_and_focus_main;
};

// The running instance's side of a second start. `argv` is the second start's full argument list,
// the program path first; the working folder is not used. Sends at most one "mrpack-open-request"
// and at most one "profile-launch-request", then asks for the main window.
void on_second_instance(const SecondStartHooks& hooks, std::span<const std::string> argv);

}  // namespace tarnwick::startup
