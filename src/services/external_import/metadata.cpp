/*
 * Reads what another launcher's instance folder says about its name, game version and mod loader.
 * Each reader loads one launcher's JSON file through read_json and picks values out with member or
 * at_pointer and text_of, so a missing key or a value of the wrong type ends up as an absent
 * field. parse_external_instance_meta chooses the reader from the launcher type, or tries them in
 * turn, and fills a missing name from "instance.cfg". In the CurseForge, ATLauncher and GDLauncher
 * readers an absent loader means no document was read, while "vanilla" means it was read and named
 * no known loader.
 */
#include "services/external_import/metadata.hpp"

#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "core/text.hpp"
#include "services/external_import/files.hpp"
#include "services/profiles/names.hpp"

namespace tarnwick::external_import {
namespace stdfs = std::filesystem;

using nlohmann::json;

namespace {

// The file parsed as JSON, or none when it cannot be read or is not JSON.
std::optional<json> read_json(const stdfs::path& file) {
  auto text = read_metadata_text(file);
  if (!text) return std::nullopt;
  auto value = tarnwick::json::from_text<json>(*text);
  if (!value) return std::nullopt;
  return std::move(*value);
}

// The pointer refers into the given object, so the parsed document must outlive it. Anything that
// is not an object gives null, which lets callers pass array elements and nested values without
// checking their type first.
const json* member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The contains check comes first because at() throws on a path that does not exist. The pointer
// text must be valid JSON Pointer syntax, starting with "/", or building it throws.
const json* at_pointer(const json& root, const char* pointer) {
  const json::json_pointer p(pointer);
  if (!root.contains(p)) return nullptr;
  return &root.at(p);
}

// Takes null so that lookups can be nested directly around member or at_pointer. A number or
// boolean counts as absent and is not converted; an empty string is kept, and callers that don't
// want it add non_empty.
std::optional<std::string> text_of(const json* v) {
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<std::string> non_empty(std::optional<std::string> s) {
  if (s && s->empty()) return std::nullopt;
  return s;
}

bool starts_with_digit(std::string_view s) { return !s.empty() && s.front() >= '0' && s.front() <= '9'; }

// The loader is left out on purpose of the test: three of the readers set "vanilla" for any JSON
// they can parse, so a loader alone does not show that the file belonged to that launcher.
bool has_name_or_version(const ExternalInstanceMeta& m) { return m.name || m.game_version; }

// The name is set after the pack is read because that assignment replaces the whole record, and
// the pack reader leaves the name absent.
ExternalInstanceMeta multimc_meta(const stdfs::path& folder) {
  ExternalInstanceMeta meta = read_mmc_pack_components(folder);
  meta.name = read_instance_cfg(folder);
  return meta;
}

}  // namespace

std::optional<std::string> instance_cfg_value(std::string_view cfg, std::string_view key) {
  std::size_t start = 0;
  while (start < cfg.size()) {
    std::size_t end = cfg.find('\n', start);
    if (end == std::string_view::npos) end = cfg.size();
    std::string_view line = cfg.substr(start, end - start);
    // Moved on before any continue, so every path through the loop advances. For a last line
    // without a newline, end is the text size and start passes it, which ends the loop.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Only the first "=" separates key and value: " Name = a=b" gives the key "Name" and the value
    // "a=b".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    if (!text::ascii_iequals(text::trim(line.substr(0, eq)), key)) continue;
    const std::string_view value = text::trim(line.substr(eq + 1));
    // An empty value does not end the search: "name=" followed by "name=Sky" gives "Sky".
    if (!value.empty()) return std::string(value);
  }
  return std::nullopt;
}

std::optional<std::string> read_instance_cfg(const stdfs::path& folder) {
  auto cfg = read_metadata_text(folder / "instance.cfg");
  if (!cfg) return std::nullopt;
  return instance_cfg_value(*cfg, "name");
}

ExternalInstanceMeta read_mmc_pack_components(const stdfs::path& folder) {
  ExternalInstanceMeta meta;
  auto pack = read_json(folder / "mmc-pack.json");
  if (!pack) return meta;
  const json* components = member(*pack, "components");
  if (components == nullptr || !components->is_array()) return meta;
  // The first "net.minecraft" component with a version sets the game version, while among several
  // loader components the last one sets the loader. An element that is not an object has an empty
  // uid here and is skipped.
  for (const json& component : *components) {
    const std::string uid = text_of(member(component, "uid")).value_or("");
    const std::optional<std::string> version = text_of(member(component, "version"));
    const std::string lower = text::ascii_lower(uid);
    const char* loader = nullptr;
    if (lower.find("fabric-loader") != std::string::npos) {
      // This uid is compared whole, because "net.minecraftforge" also begins with "net.minecraft"
      // and a substring test would take Forge for the game itself.
      loader = "fabric";
    } else if (uid == "net.minecraft") {
      if (!meta.game_version) meta.game_version = version;
      continue;
    } else if (lower.find("minecraftforge") != std::string::npos) {
      loader = "forge";
    } else if (lower.find("quilt-loader") != std::string::npos) {
      loader = "quilt";
    } else if (lower.find("neoforge") != std::string::npos) {
      loader = "neoforge";
    } else {
      continue;
    }
    meta.loader = loader;
    // A loader component without a version still sets the loader and leaves the version field as
    // it was.
    if (version) meta.loader_version = version;
  }
  return meta;
}

std::optional<std::string> curseforge_profile_image_name(const stdfs::path& folder) {
  auto doc = read_json(folder / "minecraftinstance.json");
  if (!doc) return std::nullopt;
  const std::optional<std::string> path = text_of(member(*doc, "profileImagePath"));
  if (!path) return std::nullopt;
  const std::string_view whole = *path;
  // Both separators are searched on every platform, since the path follows the rules of the system
  // that wrote it: "C:\pics\a.png" gives "a.png" on Linux too. A path that ends in a separator
  // gives an empty name, which is rejected below.
  const auto cut = whole.find_last_of("/\\");
  const std::string name(text::trim(cut == std::string_view::npos ? whole : whole.substr(cut + 1)));
  // "." and ".." name folders, and a NUL would cut the name short in system calls, so none of them
  // can stand for a file inside the instance folder.
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) return std::nullopt;
  return name;
}

ExternalInstanceMeta read_curseforge_instance_json(const stdfs::path& folder) {
  ExternalInstanceMeta meta;
  auto doc = read_json(folder / "minecraftinstance.json");
  if (!doc) return meta;
  meta.name = non_empty(text_of(member(*doc, "name")));
  const json* base = member(*doc, "baseModLoader");
  meta.game_version = non_empty(text_of(member(*doc, "gameVersion")));
  // The loader's own game version is used only when the top-level one is absent, empty or not a
  // string.
  if (!meta.game_version && base != nullptr) meta.game_version = non_empty(text_of(member(*base, "minecraftVersion")));

  if (base != nullptr) {
    const std::string base_name = text_of(member(*base, "name")).value_or("");
    const std::optional<std::string> forge_version = text_of(member(*base, "forgeVersion"));
    // A recognised name decides the loader, and an explicit "forgeVersion" is preferred over a
    // version cut out of that name.
    if (auto loader = normalize_loader_name(base_name)) {
      meta.loader = std::move(loader);
      if (forge_version) {
        meta.loader_version = forge_version;
      } else {
        // "forge-47.2.0": the first piece after the first that begins with a digit.
        const std::string lower = text::ascii_lower(base_name);
        std::size_t start = lower.find('-');
        // Each round takes the piece between two dashes; when there is no further dash the piece
        // runs to the end and start becomes npos, ending the loop. "fabric-0.15.7-1.20.1" gives
        // "0.15.7", and the later game version is not looked at.
        while (start != std::string::npos) {
          const std::size_t next = lower.find('-', start + 1);
          const std::string piece = lower.substr(start + 1, next == std::string::npos ? std::string::npos : next - start - 1);
          if (starts_with_digit(piece)) {
            meta.loader_version = piece;
            break;
          }
          start = next;
        }
      }
    } else if (!base_name.empty()) {
      // A loader name that is present but not recognised is taken as Forge; only an empty or
      // missing name falls through to "vanilla" below.
      meta.loader = "forge";
      meta.loader_version = forge_version;
    }
  }
  if (!meta.loader) {
    meta.loader = "vanilla";
    meta.loader_version.reset();
  }
  return meta;
}

ExternalInstanceMeta read_atlauncher_instance_json(const stdfs::path& folder) {
  ExternalInstanceMeta meta;
  // The backup copy counts only when the main file cannot be read; a main file that is not JSON wins.
  std::optional<json> doc;
  if (auto text = read_metadata_text(folder / "instance.json")) {
    auto value = tarnwick::json::from_text<json>(*text);
    if (value) doc = std::move(*value);
  } else {
    doc = read_json(folder / "instance.json.bak");
  }
  if (!doc) return meta;

  std::optional<std::string> name = text_of(at_pointer(*doc, "/launcher/name"));
  // The fallback depends on the type and not on the content: an empty "/launcher/name" is kept
  // here, and non_empty then makes the name absent without trying the top-level one.
  if (!name) name = text_of(member(*doc, "name"));
  meta.name = non_empty(std::move(name));

  // The id counts as a game version only when it begins with a digit, so "1.20.1" is accepted and
  // "fabric-loader-0.15.7" is passed over for the two later sources.
  if (auto id = non_empty(text_of(member(*doc, "id"))); id && starts_with_digit(*id)) meta.game_version = id;
  if (!meta.game_version) meta.game_version = non_empty(text_of(at_pointer(*doc, "/launcher/version/minecraft")));
  if (!meta.game_version) meta.game_version = non_empty(text_of(member(*doc, "minecraftVersion")));

  std::optional<std::string> loader_type = text_of(at_pointer(*doc, "/launcher/loaderVersion/type"));
  if (!loader_type) loader_type = text_of(at_pointer(*doc, "/loaderVersion/type"));
  if (loader_type) {
    // A type that normalize_loader_name does not know leaves the loader absent, and it becomes
    // "vanilla" at the end.
    meta.loader = normalize_loader_name(*loader_type);
    meta.loader_version = text_of(at_pointer(*doc, "/launcher/loaderVersion/version"));
    if (!meta.loader_version) meta.loader_version = text_of(at_pointer(*doc, "/loaderVersion/version"));
  }
  if (!meta.loader) meta.loader = "vanilla";
  return meta;
}

ExternalInstanceMeta read_gdlauncher_config_json(const stdfs::path& folder) {
  ExternalInstanceMeta meta;
  auto doc = read_json(folder / "config.json");
  if (!doc) return meta;
  meta.name = non_empty(text_of(member(*doc, "name")));
  if (const json* loader = member(*doc, "loader")) {
    std::optional<std::string> version = text_of(member(*loader, "mcVersion"));
    // The second key is tried only when the first is no string. If the result is empty, the
    // "modpack" object is the last source.
    if (!version) version = text_of(member(*loader, "minecraftVersion"));
    meta.game_version = non_empty(std::move(version));
    if (const json* type = member(*loader, "loaderType")) {
      static constexpr const char* by_number[] = {"vanilla", "forge", "fabric", "quilt", "neoforge"};
      if (type->is_string()) {
        meta.loader = normalize_loader_name(type->get<std::string>());
      } else if (type->is_number_unsigned()) {
        // A negative or fractional number is no loader number.
        if (const auto n = type->get<std::uint64_t>(); n <= 4) meta.loader = by_number[n];
      }
    }
    meta.loader_version = non_empty(text_of(member(*loader, "loaderVersion")));
  }
  if (!meta.game_version) {
    if (const json* modpack = member(*doc, "modpack")) meta.game_version = non_empty(text_of(member(*modpack, "minecraft")));
  }
  if (!meta.loader) meta.loader = "vanilla";
  return meta;
}

ExternalInstanceMeta parse_external_instance_meta(ExternalLauncherType type, const stdfs::path& folder) {
  ExternalInstanceMeta meta;
  switch (type) {
    case ExternalLauncherType::multimc:
    case ExternalLauncherType::prism_launcher: meta = multimc_meta(folder); break;
    case ExternalLauncherType::atlauncher: meta = read_atlauncher_instance_json(folder); break;
    case ExternalLauncherType::gdlauncher: meta = read_gdlauncher_config_json(folder); break;
    case ExternalLauncherType::curseforge: meta = read_curseforge_instance_json(folder); break;
    case ExternalLauncherType::auto_detect:
    case ExternalLauncherType::unknown:
      // Each later reader replaces the whole record, so a loader found by a rejected reading is
      // dropped with it. The MultiMC reading comes last and is kept even when it finds nothing.
      meta = read_curseforge_instance_json(folder);
      if (!has_name_or_version(meta)) meta = read_atlauncher_instance_json(folder);
      if (!has_name_or_version(meta)) meta = read_gdlauncher_config_json(folder);
      if (!has_name_or_version(meta)) meta = multimc_meta(folder);
      break;
  }
  if (!meta.name) meta.name = read_instance_cfg(folder);
  return meta;
}

// Matches by substring in the lowercased text, so "Fabric Loader" gives "fabric". Short words such
// as "neo" and "none" must match whole, since they could occur inside other names.
std::optional<std::string> normalize_loader_name(std::string_view name) {
  const std::string_view trimmed = text::trim(name);
  if (trimmed.empty()) return std::nullopt;
  const std::string lower = text::ascii_lower(trimmed);
  auto has = [&](std::string_view part) { return lower.find(part) != std::string::npos; };
  // Has to come before the "forge" test, because "neoforge" contains "forge" and would otherwise
  // be reported as Forge.
  if (has("neoforge") || lower == "neo") return "neoforge";
  if (has("fabric")) return "fabric";
  if (has("quilt")) return "quilt";
  if (has("forge")) return "forge";
  if (has("vanilla") || lower == "minecraft" || lower == "none") return "vanilla";
  return std::nullopt;
}

}  // namespace tarnwick::external_import
