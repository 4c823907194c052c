#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "core/data_uri.hpp"
#include "core/text.hpp"
#include "core/zip.hpp"
#include "services/modrinth/content_metadata.hpp"
#include "services/modrinth/dependencies.hpp"

namespace tarnwick::modrinth {

namespace {

bool is_assets_icon(std::string_view name) { return name.starts_with("assets/") && name.ends_with("/icon.png"); }

constexpr std::array<std::string_view, 2> root_icons = {"logo.png", "icon.png"};

// An entry's bytes when it was read whole and is not empty.
const std::string* present(const zip::NamedEntries& entries, std::string_view name) {
  auto it = entries.contents.find(name);
  return it == entries.contents.end() || it->second.empty() ? nullptr : &it->second;
}

std::optional<nlohmann::json> fabric_metadata(const zip::NamedEntries& entries) {
  const std::string* text = present(entries, "fabric.mod.json");
  if (!text || !text::is_valid_utf8(*text)) return std::nullopt;
  auto doc = json::from_text<nlohmann::json>(*text);
  if (!doc) return std::nullopt;
  return std::move(*doc);
}

ArchiveMetadata icon_only(const zip::NamedEntries& entries, std::string_view name, std::optional<std::string> title = {}) {
  return ArchiveMetadata{std::move(title), image_data_uri(*present(entries, name), name)};
}

}  // namespace

std::optional<std::string> image_data_uri(std::string_view bytes, std::string_view name) {
  if (bytes.empty()) return std::nullopt;
  std::string ext = std::filesystem::path(std::string(name)).filename().extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  ext = text::is_valid_utf8(ext) ? text::ascii_lower(ext) : "png";
  const std::string_view type = ext == "jpg" || ext == "jpeg" ? "image/jpeg"
                                : ext == "webp"               ? "image/webp"
                                : ext == "gif"                ? "image/gif"
                                                              : "image/png";
  return data_uri::from_bytes(type, bytes);
}

ArchiveMetadata read_archive_title_and_icon(const std::filesystem::path& path, std::string_view category) {
  const bool pack = category == "resourcepacks" || category == "shaderpacks";
  const auto fixed_name = [&](std::string_view name) {
    return (pack && name == "pack.png") || name == "fabric.mod.json" || is_assets_icon(name) ||
           std::find(root_icons.begin(), root_icons.end(), name) != root_icons.end();
  };
  auto entries = zip::read_named_entries(path, fixed_name);
  if (!entries) return {};
  if (pack && present(*entries, "pack.png")) return icon_only(*entries, "pack.png");

  std::optional<std::string> title;
  std::optional<std::string> icon_path;
  if (auto doc = fabric_metadata(*entries); doc && doc->is_object()) {
    if (auto name = doc->find("name"); name != doc->end() && name->is_string()) {
      if (const std::string_view t = text::trim(name->get_ref<const std::string&>()); !t.empty()) title = std::string(t);
    }
    if (auto icon = doc->find("icon"); icon != doc->end() && icon->is_string()) {
      icon_path = icon->get<std::string>();
      std::replace(icon_path->begin(), icon_path->end(), '\\', '/');
    }
  }
  // The icon that fabric.mod.json names is mostly an assets icon, read already; any other takes a
  // second pass.
  zip::NamedEntries named;
  if (icon_path && !fixed_name(*icon_path)) {
    if (auto again = zip::read_named_entries(path, [&](std::string_view name) { return name == *icon_path; }))
      named = std::move(*again);
  }
  const zip::NamedEntries& second = fixed_name(icon_path.value_or("")) ? *entries : named;
  if (icon_path && present(second, *icon_path)) return icon_only(second, *icon_path, std::move(title));
  std::vector<std::string> assets_icons;
  for (const auto& name : entries->names)
    if (is_assets_icon(name)) assets_icons.push_back(name);
  if (title) {
    for (const auto& name : assets_icons)
      if (present(*entries, name)) return icon_only(*entries, name, std::move(title));
  }
  for (std::string_view name : root_icons)
    if (present(*entries, name)) return icon_only(*entries, name);
  for (const auto& name : assets_icons)
    if (present(*entries, name)) return icon_only(*entries, name);
  return {};
}

std::map<std::string, ArchiveMetadata> read_archives_metadata(
    const std::vector<std::pair<std::string, std::filesystem::path>>& files, std::string_view category) {
  std::map<std::string, ArchiveMetadata> out;
  for (const auto& [name, path] : files) {
    ArchiveMetadata found = read_archive_title_and_icon(path, category);
    if (found.title || found.icon_data_uri) out.insert_or_assign(name, std::move(found));
  }
  return out;
}

}  // namespace tarnwick::modrinth
