#pragma once
// Reading one command argument from a call's JSON object, with the dispatcher's refusal texts.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/call.hpp"
#include "core/json.hpp"

namespace tarnwick::commands {

namespace detail {

inline std::string refusal(std::string_view key, std::string_view cmd, std::string_view why) {
  std::string out = "invalid args `";
  out += key;
  out += "` for command `";
  out += cmd;
  out += "`: ";
  out += why;
  return out;
}

inline std::string bytes_refusal(const Call& call, std::string_view key) {
  return refusal(key, call.cmd,
                 "command " + call.cmd + " expected a value for key " + std::string(key) +
                     " but the IPC call used a bytes payload");
}

// The value under `key`, or null when the key is absent (keys are matched exactly).
inline const nlohmann::json* lookup(const Call& call, std::string_view key) {
  if (!call.args.is_object()) return nullptr;
  auto it = call.args.find(key);
  return it == call.args.end() ? nullptr : &*it;
}

// The argument keys whose values name files or folders: paths the page picked, file names, the
// ids that name a build's or a theme's folder, and the records that carry paths (the game folder,
// the Java path). The file system's calls stop at a NUL, so "a\0b.json" would open "a": such a
// value is refused before any command sees it.
inline constexpr std::string_view kFileKeys[] = {
    "path",     "jsonPath",   "jarPath",    "sourcePath",    "iconSourcePath", "files",   "javaPath",
    "filename", "orderedNames", "name",     "id",            "profileId",      "themeId", "presetId",
    "backupId", "versionId",  "itemId",     "modpackId",     "category",       "loader",  "gameVersion",
    "loaderVersion", "targets", "settings", "initialSettings", "patch",
};

inline bool holds_nul(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::string:
      return v.get_ref<const std::string&>().find('\0') != std::string::npos;
    case nlohmann::json::value_t::array:
      for (const auto& item : v)
        if (holds_nul(item)) return true;
      return false;
    case nlohmann::json::value_t::object:
      for (const auto& [key, item] : v.items())
        if (key.find('\0') != std::string::npos || holds_nul(item)) return true;
      return false;
    default: return false;
  }
}

inline std::optional<std::string> file_key_refusal(const Call& call, std::string_view key, const nlohmann::json& v) {
  for (auto k : kFileKeys)
    if (k == key && holds_nul(v)) return refusal(key, call.cmd, "a path or file name cannot hold a NUL character");
  return std::nullopt;
}

}  // namespace detail

// A required argument: a missing key is refused; a present value (null included) is decoded.
template <class T>
std::expected<T, std::string> read_arg(const Call& call, std::string_view key) {
  if (call.bytes_payload) return std::unexpected(detail::bytes_refusal(call, key));
  const nlohmann::json* v = detail::lookup(call, key);
  if (v == nullptr) {
    return std::unexpected(
        detail::refusal(key, call.cmd, "command " + call.cmd + " missing required key " + std::string(key)));
  }
  // The type comes first: a NUL is refused only in a value that decoded as what the key asks.
  auto decoded = json::from_value<T>(*v);
  if (!decoded) return std::unexpected(detail::refusal(key, call.cmd, decoded.error()));
  if (auto refused = detail::file_key_refusal(call, key, *v)) return std::unexpected(std::move(*refused));
  return decoded;
}

// An optional argument: a missing key and JSON null both give no value.
template <class T>
std::expected<std::optional<T>, std::string> read_optional_arg(const Call& call, std::string_view key) {
  if (call.bytes_payload) return std::unexpected(detail::bytes_refusal(call, key));
  const nlohmann::json* v = detail::lookup(call, key);
  if (v == nullptr || v->is_null()) return std::optional<T>{};
  auto decoded = json::from_value<T>(*v);
  if (!decoded) return std::unexpected(detail::refusal(key, call.cmd, decoded.error()));
  if (auto refused = detail::file_key_refusal(call, key, *v)) return std::unexpected(std::move(*refused));
  return std::optional<T>(std::move(*decoded));
}

}  // namespace tarnwick::commands
