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

// The rules below are shared by the first start, which scans its arguments after the program path,
// and the running instance, which scans a second start's whole argument list, program path included.

inline constexpr std::string_view launch_profile_flag = "--launch-profile";

// One argument as a path: trimmed, a pair of enclosing double quotes removed, "file:" URLs (scheme in
// any case) turned into local paths. Nothing for a blank text, an option (a leading "-" outside
// quotes), or a "file:" text that does not parse or names no local path.
std::optional<std::filesystem::path> arg_to_path(std::string_view arg);

// True when the last component's extension is exactly "mrpack" in any ASCII case; a name whose only
// dot is its first character, and a path ending in a separator, have none.
bool is_mrpack_path(const std::filesystem::path& path);

// How an argument whose bytes are not UTF-8 is taken by the ".mrpack" scan.
enum class ArgBytes {
  // The first start: a path like any other; its text form has U+FFFD in place of the bad bytes.
  replace,
  // A second start: not a path, so it ends the scan. The running instance only acts on arguments
  // that arrive as text.
  utf8_only,
};

// "--launch-profile=ID", "--launch-profile ID" in one argument, or the id written right after the
// flag (case-sensitive), trimmed. An argument that is not UTF-8 names no id, at either start: an id
// is text, and such bytes could not travel to the front end.
std::optional<std::string> parse_launch_profile_arg(std::string_view arg);

// The id of the first argument that names one, also as the exact (untrimmed) flag followed by its own
// argument, which must not be blank or start with "-".
std::optional<std::string> find_launch_profile(std::span<const std::string> args);

// The text of the first ".mrpack" path of `args`; the scan ends at the first argument that is not a
// path.
std::optional<std::string> find_startup_mrpack(std::span<const std::string> args,
                                               ArgBytes bytes = ArgBytes::replace);

// `args` are the process's arguments after the program path.
void capture_startup_mrpack(PendingMrpackPath& slot, std::span<const std::string> args);
void capture_startup_launch_profile(PendingProfileLaunch& slot, std::span<const std::string> args);

std::optional<std::string> take_pending_value(PendingSlot& slot);

// A path's text form: bytes that are not valid UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace tarnwick::startup
