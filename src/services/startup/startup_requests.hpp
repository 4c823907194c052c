#pragma once
// Start-up requests on the command line: a ".mrpack" file to import, or "--launch-profile" with a
// profile id. The first instance parks them in two slots until the front end takes them.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick::startup {

// A shared, mutex-guarded optional text. The two slots are distinct types so they cannot be mixed up.
struct PendingSlot {
  std::mutex mutex;
  std::optional<std::string> value;
};
struct PendingMrpackPath : PendingSlot {};
struct PendingProfileLaunch : PendingSlot {};

std::optional<std::filesystem::path> arg_to_path(std::string_view arg);
bool is_mrpack_path(const std::filesystem::path& path);
std::optional<std::string> parse_launch_profile_arg(std::string_view arg);
std::optional<std::string> find_launch_profile(std::span<const std::string> args);

// The first ".mrpack" path of `args` (which exclude the program path); the scan ends at the first
// argument that is not a path.
std::optional<std::string> find_startup_mrpack(std::span<const std::string> args);

// `args` are the process's arguments after the program path.
void capture_startup_mrpack(PendingMrpackPath& slot, std::span<const std::string> args);
void capture_startup_launch_profile(PendingProfileLaunch& slot, std::span<const std::string> args);

std::optional<std::string> take_pending_value(PendingSlot& slot);

// A path's text form: bytes that are not valid UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace tarnwick::startup
