#pragma once
// The game's own option files inside a profile folder, as far as the launcher edits them: the
// resource-pack list of options.txt, and the chosen shader pack in config/iris.properties and
// optionsshaders.txt. Every other line of these files is kept as it stands.
//
// The files are UTF-8 text split at "\n" (a "\r" right before it belongs to the break); they are
// written back with "\n" breaks, always whole, through a temporary file in the same folder that is
// renamed over the old one, so a write cut short never leaves a shortened options file.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::profiles {

// ---- text files ----------------------------------------------------------------------------------

// The whole text of `path` when it is a regular file, nothing when it is not; a read failure is
// "Не удалось прочитать {path}: {reason}". The bytes come as they are: older games wrote their option
// files in the system's 8-bit code page, and the lines the launcher does not edit go back unchanged.
std::expected<std::optional<std::string>, std::string> read_text_if_file(const std::filesystem::path& path);

// Creates the parent folder ("Не удалось создать папку {}: {}") and replaces the file whole
// ("Не удалось записать {}: {}"); a symbolic link stays and its target is replaced.
std::expected<void, std::string> write_text_creating_dirs(const std::filesystem::path& path, std::string_view text);

// The lines of a text: split at "\n", a "\r" before it dropped, no empty line after a final break.
std::vector<std::string_view> split_lines(std::string_view text);

// ---- the resource-pack list of options.txt -------------------------------------------------------

// The entries of the first "resourcePacks:" line that reads as a JSON array of strings (also with its
// apostrophes read as double quotes); empty when the file is missing, when no line reads, or when a
// "resourcePacks:" line with nothing after the colon comes first.
std::expected<std::vector<std::string>, std::string> read_resource_pack_order(const std::filesystem::path& options);

// Replaces the first "resourcePacks:" line by the list (compact JSON), or appends it; creates the
// file when it is missing.
std::expected<void, std::string> write_resource_pack_order(const std::filesystem::path& options,
                                                           const std::vector<std::string>& list);

// write_resource_pack_order on the profile folder's options.txt.
std::expected<void, std::string> save_resource_pack_order(const std::filesystem::path& profile_dir,
                                                          const std::vector<std::string>& list);

// The pack file an entry names: "file/<rest>" names <rest>; the built-in packs, "file/" alone and any
// other entry holding a "/" name none; any other entry names itself. The entry is trimmed first.
std::optional<std::string> resource_pack_entry_file(std::string_view entry);

// Whether a pack counts as listed: always when options.txt is missing or the list is empty.
bool is_resource_pack_listed(const std::vector<std::string>& list, std::string_view file_name, bool options_exists);

// The list with "file/<name>" at the end, unless that exact entry is already there.
std::vector<std::string> add_resource_pack_entry(std::vector<std::string> list, std::string_view file_name);

// The list without every entry that names the file.
std::vector<std::string> remove_resource_pack_entry(const std::vector<std::string>& list, std::string_view file_name);

// The entries that name no pack file, in their order, then "file/<name>" for each ordered name from
// the last to the first (the game treats the last entry as the highest).
std::vector<std::string> rebuild_resource_pack_order(const std::vector<std::string>& list,
                                                     const std::vector<std::string>& ordered_names);

// ---- the shader choice ---------------------------------------------------------------------------

struct ShaderChoice {
  std::optional<std::string> name;  // the chosen pack's file name
  bool enabled = false;             // whether shaders are switched on

  bool operator==(const ShaderChoice&) const = default;
};

// iris.properties decides when it exists; else the first shaderPack line of optionsshaders.txt.
std::expected<ShaderChoice, std::string> read_active_shader_pack(const std::filesystem::path& profile_dir);

// Writes the choice to iris.properties (created with Iris's header line when missing), then to
// optionsshaders.txt ("OFF" when shaders are off).
std::expected<void, std::string> set_active_shader_pack(const std::filesystem::path& profile_dir,
                                                        const ShaderChoice& choice);

// Switches shaders off, keeping the name, when the chosen pack is `pack_name`; writes nothing else.
std::expected<void, std::string> deactivate_shader_if_active(const std::filesystem::path& profile_dir,
                                                             std::string_view pack_name);

// ---- key=value lines -----------------------------------------------------------------------------

// The value of the line when it sets `key` (trimmed key and value; comments and lines without "="
// set nothing).
std::optional<std::string_view> properties_value_for_key(std::string_view line, std::string_view key);

// The text with every line that sets `key` replaced by "key=value" (value escaped), or with that line
// appended; always ends with "\n".
std::string properties_set_key(std::string_view text, std::string_view key, std::string_view value);

// The pack name a shaderPack value gives: none for blank, "(internal)" and "off" in any case.
std::optional<std::string> shader_value_name(std::string_view value);

// The escapes of a properties value: "\n", "\r", "\t", "\uXXXX" (UTF-16 code units) and "\x" for x.
std::string unescape_properties_value(std::string_view value);
std::string escape_properties_value(std::string_view value);

}  // namespace tarnwick::profiles
