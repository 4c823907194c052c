#pragma once
// A profile's own settings: settings.json in its folder (one InstanceSettings record, every key
// optional), the two commands that read it and change it by a patch, and the reader that build
// presets use.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/folders.hpp"
#include "services/settings/records.hpp"

namespace tarnwick::profiles {

using settings::InstanceSettings;

// The profile's settings.json; every key unset when the folder has no entry named settings.json (a
// lone ".bak" copy is not consulted here). A blank or unreadable main file falls back to its ".bak".
// Errors: the folder lookup's text, "Ошибка чтения settings.json: {path}", "Ошибка разбора
// settings.json: {reader's message}".
std::expected<InstanceSettings, std::string> get_profile_instance_settings(const Folders& folders,
                                                                           std::string_view profile_id);

// Reads settings.json (or its ".bak" copy, or an empty record when neither exists), applies `patch`
// and writes the record back atomically, even when nothing changed. Only a JSON object patches:
//   ram_mb, resolution_width, resolution_height   a non-negative integer sets it;
//   ram_mb                                         anything else leaves it;
//   resolution_width, resolution_height            null or anything else clears it;
//   jvm_args                                       a text sets it, null or anything else clears it;
//   java_settings                                  a Java settings record sets it, null clears it;
//   show_console_on_launch, close_launcher_on_game_start, check_game_processes
//                                                  true or false sets it, anything else leaves it;
// an absent key leaves its field. A whole number above 4294967295 for one of the three numbers and a
// `java_settings` that does not read as Java settings are refused, and nothing is written. A profile
// whose folder does not exist is refused with "Папка сборки не найдена"; no folder is made for it.
std::expected<void, std::string> update_profile_settings(const Folders& folders, std::string_view id,
                                                         const nlohmann::json& patch);

// `settings` with `patch` applied by the rules above (the refusals included).
std::expected<InstanceSettings, std::string> patched_instance_settings(InstanceSettings settings,
                                                                       const nlohmann::json& patch);

// The settings.json of `profile_dir` (or its ".bak" copy) when one of them is usable and reads as the
// record; nothing otherwise. Never fails.
std::optional<InstanceSettings> read_instance_settings_quietly(const std::filesystem::path& profile_dir);

}  // namespace tarnwick::profiles
