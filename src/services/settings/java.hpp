#pragma once
// Java settings (launcher-wide and per profile) and the effective settings of a profile.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/folders.hpp"
#include "core/record_file.hpp"
#include "services/settings/records.hpp"

namespace tarnwick::settings {

// A JavaSettings file, falling back to its ".bak" copy when the main file is unusable.
std::optional<JavaSettings> read_java_settings_file(const std::filesystem::path& file);
std::expected<void, std::string> write_java_settings_file(const std::filesystem::path& file, const JavaSettings& settings);

// java-settings.json of the shell's per-application data folder, where older versions kept it:
// "<roaming application data>/com.pellmore.Tarnwick/Tarnwick", beside the launcher data folder.
std::optional<std::filesystem::path> legacy_java_settings_file(const Folders& folders);

// Commands.

// The launcher's Java settings; carries a legacy file forward once; the defaults otherwise.
JavaSettings get_java_settings(const Folders& folders);
std::expected<void, std::string> set_java_settings(const Folders& folders, const JavaSettings& settings);

// The profile's own Java settings, or the launcher's when it has none (or cannot be read).
JavaSettings get_profile_java_settings(const Folders& folders, std::string_view id);
// Replaces the profile's `java_settings`, keeping its other keys. Refuses a profile whose folder
// does not exist, so no stray settings file is made.
std::expected<void, std::string> set_profile_java_settings(const Folders& folders, std::string_view id,
                                                           const JavaSettings& settings);

// The launcher settings with the profile's overrides (memory raised to at least 512 MiB).
Settings get_effective_settings(const Folders& folders, std::optional<std::string_view> profile_id);

// The launcher settings with the overrides of one profile's settings laid over them.
Settings apply_instance_overrides(Settings launcher, const InstanceSettings& profile);

// A profile's own settings.json (in `profile_dir`), written and read with its ".bak" copy.
fs::AtomicFile profile_settings_file(const std::filesystem::path& profile_dir);

// The record of a profile's own settings.json, or of its ".bak" copy; all keys null when neither is
// there. Errors "Ошибка чтения settings.json: {}" (a file that is there cannot be read) and "Ошибка
// разбора settings.json: {}".
std::expected<InstanceSettings, std::string> read_profile_settings_file(const std::filesystem::path& profile_dir);

}  // namespace tarnwick::settings
