#include "services/profiles/instance_settings.hpp"

#include <cstdint>
#include <limits>
#include <system_error>

#include "core/fs.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "services/profiles/store.hpp"
#include "services/settings/folders.hpp"
#include "services/settings/java.hpp"

namespace tarnwick::profiles {

namespace fsys = std::filesystem;

namespace {

// What one patch member does to a field.
enum class Change { keep, set, clear };

// A number field: a non-negative JSON integer sets it; `other` says what null and any other value do.
// An integer beyond 32 bits is refused rather than cut down to its low bits (4294967296 would
// otherwise store 0, a window size or memory of nothing).
std::expected<void, std::string> patch_u32(const nlohmann::json& patch, std::string_view key,
                                           std::optional<std::uint32_t>& field, Change other) {
  const auto it = patch.find(key);
  if (it == patch.end()) return {};
  if (it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0)) {
    const auto value = it->get<std::uint64_t>();
    if (value > std::numeric_limits<std::uint32_t>::max())
      return std::unexpected(text::fill("Значение {} вне допустимого диапазона: {} (наибольшее 4294967295)", key,
                                        std::to_string(value)));
    field = static_cast<std::uint32_t>(value);
  } else if (other == Change::clear) {
    field.reset();
  }
  return {};
}

// A switch: true or false sets it, anything else leaves it.
void patch_switch(const nlohmann::json& patch, std::string_view key, std::optional<bool>& field) {
  const auto it = patch.find(key);
  if (it != patch.end() && it->is_boolean()) field = it->get<bool>();
}

}  // namespace

std::expected<InstanceSettings, std::string> patched_instance_settings(InstanceSettings s, const nlohmann::json& patch) {
  if (!patch.is_object()) return s;
  if (auto r = patch_u32(patch, "ram_mb", s.ram_mb, Change::keep); !r) return std::unexpected(r.error());
  if (const auto it = patch.find("jvm_args"); it != patch.end()) {
    if (it->is_string()) s.jvm_args = it->get<std::string>();
    else s.jvm_args.reset();
  }
  if (const auto it = patch.find("java_settings"); it != patch.end()) {
    if (it->is_null()) {
      s.java_settings.reset();
    } else {
      // Unreadable Java settings are refused: clearing them would erase the profile's stored ones.
      auto java = json::from_value<settings::JavaSettings>(*it);
      if (!java) return std::unexpected(text::fill("Некорректные java_settings: {}", java.error()));
      s.java_settings = std::move(*java);
    }
  }
  if (auto r = patch_u32(patch, "resolution_width", s.resolution_width, Change::clear); !r)
    return std::unexpected(r.error());
  if (auto r = patch_u32(patch, "resolution_height", s.resolution_height, Change::clear); !r)
    return std::unexpected(r.error());
  patch_switch(patch, "show_console_on_launch", s.show_console_on_launch);
  patch_switch(patch, "close_launcher_on_game_start", s.close_launcher_on_game_start);
  patch_switch(patch, "check_game_processes", s.check_game_processes);
  return s;
}

std::expected<InstanceSettings, std::string> get_profile_instance_settings(const Folders& folders,
                                                                           std::string_view profile_id) {
  auto folder = settings::resolve_profile_dir(folders, profile_id);
  if (!folder) return std::unexpected(folder.error());
  return settings::read_profile_settings_file(*folder);
}

std::expected<void, std::string> update_profile_settings(const Folders& folders, std::string_view id,
                                                         const nlohmann::json& patch) {
  auto folder = settings::resolve_profile_dir(folders, id);
  if (!folder) return std::unexpected(folder.error());
  // The lookup answers instances/<id> for an unknown id; writing there would make a folder that
  // looks like a profile without being one.
  std::error_code ec;
  if (!fsys::is_directory(*folder, ec)) return std::unexpected(std::string(settings::profile_not_found_error));

  auto current = settings::read_profile_settings_file(*folder);
  if (!current) return std::unexpected(current.error());
  auto patched = patched_instance_settings(std::move(*current), patch);
  if (!patched) return std::unexpected(patched.error());
  if (auto written = settings::profile_settings_file(*folder).write(*patched); !written)
    return std::unexpected(text::fill("Не удалось записать settings.json: {}", written.error()));
  return {};
}

std::optional<InstanceSettings> read_instance_settings_quietly(const fsys::path& profile_dir) {
  if (!settings::profile_settings_file(profile_dir).exists()) return std::nullopt;
  auto record = settings::read_profile_settings_file(profile_dir);
  if (!record) return std::nullopt;
  return std::move(*record);
}

}  // namespace tarnwick::profiles
