#pragma once
// Head avatars: the front of the head with the hat layer over it, 64 x 64, made from a player's
// skin and kept a day in the avatar caches of the data folder.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/folders.hpp"
#include "services/skins/fetch.hpp"

namespace tarnwick::skins {

inline constexpr std::chrono::seconds kAvatarFreshFor{86'400};
// A page asks for many heads at once: each of their requests gets this long, not the client's minutes.
inline constexpr std::chrono::seconds kHeadRequestLimit{5};

// The avatar PNG drawn from skin PNG bytes.
std::expected<std::string, std::string> render_avatar_png(std::string_view skin_png);

// True when the file's modification time lies at most a day before `now` (never in the future).
bool avatar_cache_fresh(const std::filesystem::path& path, std::filesystem::file_time_type now);

// Lower-case ASCII letters, digits and "-" stay; every other character (a whole UTF-8 sequence
// counted as one) becomes "_".
void sanitize_avatar_cache_key(std::string_view name, std::string& out);

std::expected<std::filesystem::path, std::string> mc_avatar_cache_path(const Folders& folders, std::string_view id);
std::expected<std::filesystem::path, std::string> ely_avatar_cache_path(const Folders& folders, std::string_view name);

// The avatar of a fresh cache file, read without a request; none when there is no fresh one (an id
// that names no cache file included: the command itself then says why).
std::optional<std::string> fresh_mc_avatar(const Folders& folders, std::string_view uuid);
std::optional<std::string> fresh_ely_avatar(const Folders& folders, std::string_view username);

// A data URL, null when no avatar can be had, an error when the cache path cannot be formed.
std::expected<std::optional<std::string>, std::string> get_mc_avatar(const Folders& folders, const Context& ctx,
                                                                      std::string_view uuid);
std::expected<std::optional<std::string>, std::string> get_ely_avatar(const Folders& folders, const Context& ctx,
                                                                       std::string_view username);

}  // namespace tarnwick::skins
