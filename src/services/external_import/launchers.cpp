/*
 * Maps a launcher type and an optional folder to a launcher root and its instances folder, looking
 * at the disk but keeping no state between calls. The paths meet in
 * resolve_external_instances_dir: it trims the given folder, falls back to default_launcher_root
 * when there is none, lets detect_launcher_root replace auto or unknown by a concrete type, and
 * hands over to that launcher's own rule function. Refusals travel back as texts for the player in
 * std::expected. The JSON codec at the top is independent of this and works from the text table in
 * the header.
 */
#include "services/external_import/launchers.hpp"

#include <system_error>

#include "core/fs.hpp"
#include "core/text.hpp"
#include "platform/known_folders.hpp"
#include "services/external_import/files.hpp"
#include "services/profiles/names.hpp"

namespace tarnwick::json {

using external_import::ExternalLauncherType;
using external_import::launcher_type_texts;

// The position of the matched text is the enum value, so launcher_type_texts and the enum must
// keep the same order: "prism_launcher" is found at index 2 and becomes the enumerator with value
// 2. On a refusal `out` is left untouched.
Status Codec<ExternalLauncherType>::read(const Document&, const Node& n, ExternalLauncherType& out) {
  if (n.kind != Node::Kind::String) return invalid_type(n, "string or map");
  for (std::size_t i = 0; i < launcher_type_texts.size(); ++i) {
    if (n.text == launcher_type_texts[i]) {
      out = static_cast<ExternalLauncherType>(i);
      return {};
    }
  }
  std::string expected;
  for (std::size_t i = 0; i < launcher_type_texts.size(); ++i) {
    if (i > 0) expected += ", ";
    expected += "`" + std::string(launcher_type_texts[i]) + "`";
  }
  return Failure{"unknown variant `" + n.text + "`, expected one of " + expected, n.pos};
}

void Codec<ExternalLauncherType>::write(Writer& w, ExternalLauncherType v) {
  w.string(external_import::launcher_type_text(v));
}

}  // namespace tarnwick::json

namespace tarnwick::external_import {
namespace stdfs = std::filesystem;

using Location = std::expected<ExternalInstancesLocation, std::string>;

namespace {

// Entries of all kinds count towards this limit, not just folders, and the directory order is
// unspecified, so in a large folder an instance past the fortieth entry goes unseen by the probe.
constexpr std::size_t instance_probe_entries = 40;

std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

bool named_instances(const stdfs::path& folder) { return text::ascii_iequals(folder_name(folder), "instances"); }

// A MultiMC-style instance: a folder holding "instance.cfg" or "mmc-pack.json".
bool holds_mmc_instance_files(const stdfs::path& folder) {
  return is_plain_file(folder / "instance.cfg") || is_plain_file(folder / "mmc-pack.json");
}

// Whether one of the first entries of the folder that can be read is a MultiMC-style instance. A
// folder that cannot be listed is no instances folder.
bool first_entries_hold_instance(const stdfs::path& folder) {
  std::error_code ec;
  stdfs::directory_iterator it(folder, ec);
  if (ec) return false;
  std::size_t seen = 0;
  for (; it != stdfs::directory_iterator() && seen < instance_probe_entries; it.increment(ec)) {
    if (ec) break;
    ++seen;
    if (is_folder(it->path()) && holds_mmc_instance_files(it->path())) return true;
  }
  return false;
}

// The folder named by the "InstanceDir" key of a MultiMC or PrismLauncher configuration file,
// relative to the launcher root; "instances" when the key is not there.
stdfs::path configured_instances_dir(const stdfs::path& root, std::string_view config) {
  std::size_t start = 0;
  // Letting `start` equal the size gives a text that ends in a line break one last empty line,
  // which is skipped: a 4-character text "a=1" plus line break has its first line end at 3, start
  // becomes 4, then 5, and the loop stops.
  while (start <= config.size()) {
    std::size_t end = config.find('\n', start);
    if (end == std::string_view::npos) end = config.size();
    std::string_view line = text::trim(config.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (!text::ascii_iequals(text::trim(line.substr(0, eq)), "InstanceDir")) continue;
    const stdfs::path value{std::string(text::trim(line.substr(eq + 1)))};
    // A relative value hangs off the launcher root: root "/g/Prism" with "InstanceDir=packs" gives
    // "/g/Prism/packs", while "InstanceDir=/data/packs" is taken as it stands. The first such line
    // wins.
    return value.is_absolute() ? value : root / value;
  }
  return root / "instances";
}

// The root of a launcher whose instances folder may be given directly: the parent of a folder named
// "instances", else the folder itself.
std::expected<stdfs::path, std::string> root_of(const stdfs::path& folder) {
  // Judged by the name alone, so "/g/ATLauncher/instances" yields "/g/ATLauncher"; whether the
  // instances folder is really there is left to the caller.
  if (!named_instances(folder)) return folder;
  auto parent = parent_folder(folder);
  if (!parent) return fail(root_instances_error);
  return *parent;
}

}  // namespace

LauncherHomes system_launcher_homes() { return LauncherHomes{platform::home_dir(), platform::roaming_app_data_dir()}; }

std::optional<stdfs::path> default_launcher_root(const LauncherHomes& homes, ExternalLauncherType type) {
  // The home folder is required even for launchers kept under the roaming folder, so a known
  // `roaming` alone gives no answer.
  if (!homes.home) return std::nullopt;
  const stdfs::path& home = *homes.home;
  // Where the roaming folder cannot be determined, Windows puts it here.
  const stdfs::path roaming = homes.roaming ? *homes.roaming : home / "AppData" / "Roaming";
  switch (type) {
    case ExternalLauncherType::multimc: return roaming / "MultiMC";
    case ExternalLauncherType::prism_launcher: return roaming / "PrismLauncher";
    case ExternalLauncherType::atlauncher: return roaming / "ATLauncher";
    case ExternalLauncherType::gdlauncher: {
      const stdfs::path next = roaming / "gdlauncher_next";
      const stdfs::path carbon = roaming / "gdlauncher_carbon";
      // Next wins when both folders exist and is also the answer when neither does, so a caller
      // must still check that the path is there.
      if (fs::path_exists(next)) return next;
      if (fs::path_exists(carbon)) return carbon;
      return next;
    }
    case ExternalLauncherType::curseforge: {
      const stdfs::path app = home / "curseforge" / "minecraft";
      const stdfs::path documents = home / "Documents" / "Curse" / "Minecraft";
      if (is_folder(app)) return app;
      if (is_folder(documents)) return documents;
      return app;
    }
    case ExternalLauncherType::auto_detect:
    case ExternalLauncherType::unknown: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> default_external_launcher_path(const LauncherHomes& homes, ExternalLauncherType type) {
  auto root = default_launcher_root(homes, type);
  if (!root || !fs::path_exists(*root)) return std::nullopt;
  return path_text(*root);
}

// The first matching mark decides, so the order of the checks matters: a folder with both
// "prismlauncher.cfg" and "multimc.cfg" is taken for PrismLauncher, and one with both
// "ATLauncher.conf" and "settings.json" beside its instances for ATLauncher.
ExternalLauncherType detect_launcher_root(const stdfs::path& folder) {
  if (is_plain_file(folder / "prismlauncher.cfg")) return ExternalLauncherType::prism_launcher;
  if (is_plain_file(folder / "multimc.cfg")) return ExternalLauncherType::multimc;
  const std::string name = folder_name(folder);
  const std::string lower = text::to_lower(name);
  // The name of an instances folder says little about its launcher, so the parent is asked first:
  // "/g/ATLauncher/instances" is recognised through the "ATLauncher.conf" beside it. This has to
  // come before the name check further down, which takes a folder named "instances" for
  // CurseForge.
  if (lower == "instance" || lower == "instances") {
    if (auto parent = parent_folder(folder)) {
      const ExternalLauncherType found = detect_launcher_root(*parent);
      if (found != ExternalLauncherType::unknown) return found;
    }
  }
  if (is_folder(folder / "Instances") && text::ascii_iequals(name, "minecraft")) return ExternalLauncherType::curseforge;
  if (text::ascii_iequals(name, "instances") && is_folder(folder)) return ExternalLauncherType::curseforge;
  const bool has_instances = is_folder(folder / "instances");
  if (has_instances && is_plain_file(folder / "ATLauncher.conf")) return ExternalLauncherType::atlauncher;
  if (has_instances && is_plain_file(folder / "settings.json")) return ExternalLauncherType::gdlauncher;
  if (is_folder(folder / "data" / "instances")) return ExternalLauncherType::gdlauncher;
  return ExternalLauncherType::unknown;
}

Location instances_folder_location(const stdfs::path& folder, std::string_view refusal) {
  auto parent = parent_folder(folder);
  if (!parent) return fail(refusal);
  return ExternalInstancesLocation{*parent, folder};
}

Location multimc_instances_dir(ExternalLauncherType type, const stdfs::path& folder) {
  if (!fs::path_exists(folder)) return fail("Путь не найден. Укажите папку лаунчера или папку instances.");
  // A folder that is itself the instances folder is used without reading a config: "/g/packs"
  // holding "Sky/instance.cfg" gives the root "/g". A launcher root with the usual layout does not
  // match, as its instances lie one level deeper than the probe looks.
  if (named_instances(folder) || first_entries_hold_instance(folder))
    return instances_folder_location(folder, root_instances_error);

  const stdfs::path config_file =
      folder / (type == ExternalLauncherType::prism_launcher ? "prismlauncher.cfg" : "multimc.cfg");
  const std::optional<std::string> config = read_metadata_text(config_file);
  // Only a missing key falls back to "instances"; without a readable config file the folder is
  // refused even when it has an instances folder.
  if (!config) return fail("Не удалось прочитать конфиг лаунчера (InstanceDir).");
  stdfs::path instances = configured_instances_dir(folder, *config);
  if (!is_folder(instances))
    return fail("Не найдена папка instances. Укажите корень PrismLauncher/MultiMC или саму папку instances.");
  // The configured folder may lie outside the launcher root, so both are returned: the listing
  // still looks for icon files under the root.
  return ExternalInstancesLocation{folder, std::move(instances)};
}

Location atlauncher_instances_dir(const stdfs::path& folder) {
  if (!fs::path_exists(folder)) return fail("Путь не найден. Укажите корень ATLauncher или папку instances.");
  auto root = root_of(folder);
  if (!root) return std::unexpected(root.error());
  if (!is_folder(*root / "instances"))
    return fail("Не найдена папка instances. Укажите корень ATLauncher или саму папку instances.");
  return ExternalInstancesLocation{*root, *root / "instances"};
}

Location curseforge_instances_dir(const stdfs::path& folder) {
  if (!fs::path_exists(folder)) return fail("Путь не найден. Укажите корень CurseForge или папку Instances.");
  // Unlike in the ATLauncher and GDLauncher rules, a folder given as Instances keeps its own
  // spelling instead of being rebuilt from the root.
  if (named_instances(folder)) return instances_folder_location(folder, "Папка Instances не должна быть корнем диска.");
  if (!is_folder(folder / "Instances"))
    return fail("Не найдена папка Instances. Укажите корень CurseForge (…/curseforge/minecraft) или …/Instances.");
  return ExternalInstancesLocation{folder, folder / "Instances"};
}

Location gdlauncher_instances_dir(const stdfs::path& folder) {
  if (!fs::path_exists(folder)) return fail("Путь не найден. Укажите корень GDLauncher (Next/Carbon) или папку instances.");
  auto root = root_of(folder);
  if (!root) return std::unexpected(root.error());
  // The direct folder goes before "data/instances". Given "/g/carbon/data/instances", root_of
  // answers "/g/carbon/data", which has "instances" directly inside, so the reported root is the
  // data folder.
  if (is_folder(*root / "instances")) return ExternalInstancesLocation{*root, *root / "instances"};
  if (is_folder(*root / "data" / "instances")) return ExternalInstancesLocation{*root, *root / "data" / "instances"};
  return fail("Не найдена папка instances. Укажите корень GDLauncher (Next/Carbon) или папку instances.");
}

std::expected<ResolvedInstancesDir, std::string> resolve_external_instances_dir(const LauncherHomes& homes,
                                                                                ExternalLauncherType type,
                                                                                std::optional<std::string_view> base) {
  std::optional<stdfs::path> given;
  if (base) {
    const std::string_view trimmed = text::trim(*base);
    if (!trimmed.empty()) given = stdfs::path(std::string(trimmed));
  }
  if (type == ExternalLauncherType::auto_detect) {
    // No folder given: the usual folders of each launcher, the first one that holds its instances.
    if (!given) {
      for (ExternalLauncherType t : {ExternalLauncherType::multimc, ExternalLauncherType::prism_launcher,
                                     ExternalLauncherType::atlauncher, ExternalLauncherType::gdlauncher,
                                     ExternalLauncherType::curseforge}) {
        auto usual = default_launcher_root(homes, t);
        if (!usual || !is_folder(*usual)) continue;
        // A launcher whose folder exists but fails its own rule is passed over and its error
        // dropped, so a leftover MultiMC folder does not hide a working PrismLauncher. The inner
        // call has a concrete type and goes straight to that launcher's rule.
        if (auto found = resolve_external_instances_dir(homes, t, std::nullopt)) return found;
      }
      return fail("Не указан путь к лаунчеру. Укажите корень лаунчера или папку instances.");
    }
    type = detect_launcher_root(*given);
  }
  std::optional<stdfs::path> root = given ? given : default_launcher_root(homes, type);
  // Unknown without a folder stops here, since default_launcher_root has no answer for it; auto
  // gets this far only with a folder given.
  if (!root) return fail("Не указан путь к лаунчеру.");

  // At most one more guess: detection never answers auto, and a second unknown is refused.
  if (type == ExternalLauncherType::unknown || type == ExternalLauncherType::auto_detect) {
    type = detect_launcher_root(*root);
    if (type == ExternalLauncherType::unknown) return fail("Не удалось определить тип лаунчера по указанному пути.");
    return resolve_external_instances_dir(homes, type, base);
  }

  Location location = [&]() -> Location {
    switch (type) {
      case ExternalLauncherType::multimc:
      case ExternalLauncherType::prism_launcher: return multimc_instances_dir(type, *root);
      case ExternalLauncherType::atlauncher: return atlauncher_instances_dir(*root);
      case ExternalLauncherType::gdlauncher: return gdlauncher_instances_dir(*root);
      // CurseForge is what is left for the default, as auto and unknown have returned above. A new
      // launcher type without its own case would be handled as CurseForge.
      default: return curseforge_instances_dir(*root);
    }
  }();
  if (!location) return std::unexpected(location.error());
  // The type reported is the one settled on, not the one asked for; list_importable_instances
  // chooses its scan by it.
  return ResolvedInstancesDir{type, path_text(location->launcher_root).value_or(""),
                              path_text(location->instances_folder).value_or("")};
}

}  // namespace tarnwick::external_import
