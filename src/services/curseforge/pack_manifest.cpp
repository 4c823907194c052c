#include "services/curseforge/pack_manifest.hpp"

#include <algorithm>

#include "core/cancel.hpp"
#include "core/safe_path.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "core/zip.hpp"
#include "services/modpacks/override_writer.hpp"

namespace tarnwick::curseforge {

namespace stdfs = std::filesystem;

namespace {

std::expected<zip::Reader, std::string> open_pack(const stdfs::path& archive) {
  auto reader = zip::Reader::open(archive);
  if (reader) return std::move(*reader);
  const bool file = reader.error().kind == zip::OpenFailure::file;
  return std::unexpected(
      str_cat(file ? "Не удалось открыть архив CurseForge: " : "Ошибка чтения ZIP CurseForge: ", reader.error().message));
}

// The next entry, an entry that cannot be read (an encrypted one) counting as a failure.
std::expected<std::optional<zip::Entry>, std::string> next_entry(zip::Reader& reader) {
  auto entry = reader.next();
  if (!entry) return std::unexpected(str_cat("Ошибка чтения entry ZIP: ", entry.error()));
  if (*entry && (*entry)->encrypted) {
    return std::unexpected(str_cat("Ошибка чтения entry ZIP: ", (*entry)->name, ": зашифрованная запись"));
  }
  return entry;
}

std::string slashed(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

}  // namespace

std::expected<FoundManifest, std::string> find_cf_manifest(const stdfs::path& archive) {
  auto reader = open_pack(archive);
  if (!reader) return std::unexpected(std::move(reader.error()));
  for (;;) {
    auto entry = next_entry(*reader);
    if (!entry) return std::unexpected(std::move(entry.error()));
    if (!*entry) return std::unexpected(std::string("В архиве CurseForge нет manifest.json"));
    const std::string name = slashed((*entry)->name);
    constexpr std::string_view file = "manifest.json";
    const bool at_root = name == file;
    if (!at_root && !name.ends_with(str_cat("/", file))) continue;

    auto read = reader->read_whole();
    if (!read) return std::unexpected(str_cat("Ошибка чтения manifest.json: ", read.error()));
    const std::string& text = *read;
    if (!text::is_valid_utf8(text)) {
      return std::unexpected(std::string("Ошибка чтения manifest.json: stream did not contain valid UTF-8"));
    }
    auto manifest = json::from_text<Manifest>(text);
    if (!manifest) return std::unexpected(str_cat("Ошибка разбора manifest.json: ", manifest.error()));
    return FoundManifest{std::move(*manifest), name.substr(0, name.size() - file.size())};
  }
}

std::expected<Manifest, std::string> read_cf_manifest(const stdfs::path& archive) {
  auto found = find_cf_manifest(archive);
  if (!found) return std::unexpected(std::move(found.error()));
  return std::move(found->manifest);
}

CfLoaderChoice cf_primary_loader(const Manifest& manifest) {
  const auto& loaders = manifest.minecraft.modLoaders;
  if (loaders.empty()) return CfLoaderChoice{"vanilla", std::nullopt, std::nullopt};
  auto chosen = std::find_if(loaders.begin(), loaders.end(), [](const ManifestModLoader& l) { return l.primary; });
  if (chosen == loaders.end()) chosen = loaders.begin();
  const std::string lower = text::to_lower(chosen->id);
  for (std::string_view loader : {"neoforge", "fabric", "quilt", "forge"}) {
    const std::string prefix = str_cat(loader, "-");
    if (!lower.starts_with(prefix)) continue;
    const std::string_view rest = text::trim(std::string_view(lower).substr(prefix.size()));
    return CfLoaderChoice{std::string(loader), rest.empty() ? std::nullopt : std::optional<std::string>(rest), chosen->id};
  }
  return CfLoaderChoice{lower, std::nullopt, chosen->id};
}

std::expected<std::uint32_t, std::string> extract_cf_overrides(const stdfs::path& archive, std::string_view overrides,
                                                               const stdfs::path& target,
                                                               std::string_view manifest_folder,
                                                               const CancelToken& cancel) {
  auto reader = open_pack(archive);
  if (!reader) return std::unexpected(std::move(reader.error()));
  std::string_view bare = overrides;
  while (!bare.empty() && bare.front() == '/') bare.remove_prefix(1);
  while (!bare.empty() && bare.back() == '/') bare.remove_suffix(1);
  const std::string prefix = str_cat(bare, "/");
  // A pack zipped with its folder keeps its overrides beside its manifest.
  const std::string beside = manifest_folder.empty() ? std::string() : str_cat(manifest_folder, prefix);

  std::uint32_t count = 0;
  for (;;) {
    if (cancel.cancelled()) return std::unexpected(std::string(kCancelledText));
    auto entry = next_entry(*reader);
    if (!entry) return std::unexpected(std::move(entry.error()));
    if (!*entry) break;
    const std::string name = slashed((*entry)->name);
    std::string_view relative;
    if (!beside.empty() && name.starts_with(beside)) relative = std::string_view(name).substr(beside.size());
    else if (name.starts_with(prefix)) relative = std::string_view(name).substr(prefix.size());
    else continue;
    if (name.ends_with('/') || relative.empty()) continue;
    auto safe = fs::make_safe_relative(relative);
    if (!safe) continue;  // would leave the target folder
    auto written = modpacks::write_override_entry(*reader, target, *safe, (*entry)->name);
    if (!written) return std::unexpected(std::move(written.error()));
    if (*written == modpacks::OverrideWrite::skipped) continue;
    if (count != UINT32_MAX) ++count;
  }
  return count;
}

}  // namespace tarnwick::curseforge
