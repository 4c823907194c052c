/*
 * Finds a ".mrpack" file and a profile to launch in an argument list and keeps them until they are
 * asked for. The file scan ends at the first argument that gives no path, while the profile scan
 * passes over arguments that do not match. Captured values sit in mutex-guarded slots: a later
 * capture replaces an earlier one, and taking a value empties its slot.
 */
#include "services/startup/startup_requests.hpp"

#include <utility>

#include "core/file_url.hpp"
#include "core/text.hpp"

namespace tarnwick::startup {

std::string path_text(const std::filesystem::path& path) { return text::decode_utf8_lossy(path.native()); }

// Quotes are removed only as a pair, and the test for '-' applies to unquoted text, so "-a.mrpack"
// inside quotes is still a path.
std::optional<std::filesystem::path> arg_to_path(std::string_view arg) {
  std::string_view t = text::trim(arg);
  if (t.empty()) return std::nullopt;
  if (t.front() == '"') {
    if (t.size() > 1 && t.back() == '"') t = t.substr(1, t.size() - 2);
  } else if (t.front() == '-') {
    return std::nullopt;
  }
  t = text::trim(t);
  if (t.empty()) return std::nullopt;
  if (t.size() >= 5 && text::ascii_iequals(t.substr(0, 5), "file:")) return file_url_to_path(t);
  return std::filesystem::path(std::string(t));
}

// Judges the name alone, without looking at the disk. Text is needed before the last dot:
// "a.MRPACK" passes, ".mrpack" does not.
bool is_mrpack_path(const std::filesystem::path& path) {
  std::string name = path.filename().native();
  if (name.empty() || name == "." || name == "..") return false;
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string_view ext = std::string_view(name).substr(dot + 1);
  return ext.size() == 6 && text::ascii_iequals(ext, "mrpack");
}

// Reads flag and id from one argument, with or without "=" between them. The bare flag gives
// nullopt, which lets find_launch_profile try the next argument.
std::optional<std::string> parse_launch_profile_arg(std::string_view arg) {
  if (!text::is_valid_utf8(arg)) return std::nullopt;
  std::string_view t = text::trim(arg);
  if (!t.starts_with(launch_profile_flag)) return std::nullopt;
  std::string_view rest = t.substr(launch_profile_flag.size());
  if (rest.starts_with('=')) rest.remove_prefix(1);
  rest = text::trim(rest);
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

std::optional<std::string> find_launch_profile(std::span<const std::string> args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (auto id = parse_launch_profile_arg(args[i])) return id;
    if (args[i] == launch_profile_flag && i + 1 < args.size() && text::is_valid_utf8(args[i + 1])) {
      std::string_view next = text::trim(args[i + 1]);
      // A following argument that starts with '-' is taken as another option, not as the id.
      if (!next.empty() && next.front() != '-') return std::string(next);
    }
  }
  return std::nullopt;
}

std::optional<std::string> find_startup_mrpack(std::span<const std::string> args, ArgBytes bytes) {
  for (const auto& a : args) {
    if (bytes == ArgBytes::utf8_only && !text::is_valid_utf8(a)) return std::nullopt;
    auto p = arg_to_path(a);
    if (!p) return std::nullopt;
    if (is_mrpack_path(*p)) return path_text(*p);
  }
  return std::nullopt;
}

void capture_startup_mrpack(PendingMrpackPath& slot, std::span<const std::string> args) {
  if (auto found = find_startup_mrpack(args)) {
    std::lock_guard lock(slot.mutex);
    slot.value = std::move(*found);
  }
}

void capture_startup_launch_profile(PendingProfileLaunch& slot, std::span<const std::string> args) {
  auto id = find_launch_profile(args);
  if (!id) return;
  std::string_view t = text::trim(*id);
  if (t.empty()) return;
  std::lock_guard lock(slot.mutex);
  slot.value = std::string(t);
}

std::optional<std::string> take_pending_value(PendingSlot& slot) {
  std::lock_guard lock(slot.mutex);
  return std::exchange(slot.value, std::nullopt);
}

}  // namespace tarnwick::startup
