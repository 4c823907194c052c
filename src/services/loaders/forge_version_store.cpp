/*
 * Finds the version description an installer run left behind and writes it under the requested id.
 * A snapshot taken before the run is the yardstick: the search afterwards asks it about each
 * candidate and passes over files that have not changed. The search tries exact folder names first
 * and then scans the versions folder, and whichever rule finds a file ends it, even when the copy
 * fails. The copy swaps the id inside the text and leaves the other bytes alone.
 */
#include "services/loaders/forge_version_store.hpp"

#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "core/fs.hpp"
#include "core/json.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "services/install/context.hpp"

namespace tarnwick::loaders {

namespace stdfs = std::filesystem;

namespace {

bool is_json_extension(const stdfs::path& p) {
  return text::ascii_iequals(p.extension().string(), ".json");
}

// The error-code form makes an unreadable path count as no file instead of throwing.
bool is_regular(const stdfs::path& p) {
  std::error_code ec;
  return stdfs::is_regular_file(p, ec);
}

// The JSON files directly inside `folder` whose names are valid Unicode.
std::vector<stdfs::path> json_files_in(const stdfs::path& folder) {
  std::vector<stdfs::path> out;
  std::error_code ec;
  // A missing folder gives an empty list, and a listing that breaks off keeps the files found so
  // far.
  for (stdfs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!text::is_valid_utf8(it->path().filename().string())) continue;
    if (is_json_extension(it->path()) && is_regular(it->path())) out.push_back(it->path());
  }
  return out;
}

// Copies one description to the target, renaming only its id. Texts: the read error's prefix as given.
std::expected<void, std::string> copy_as(const stdfs::path& source, const stdfs::path& target_dir,
                                         const stdfs::path& target, std::string_view version_id,
                                         std::string_view read_error) {
  std::error_code ec;
  // A folder that already exists is no error here, so a second attempt can reuse it.
  stdfs::create_directories(target_dir, ec);
  if (ec) return std::unexpected(str_cat("Не удалось создать папку версии: ", ec.message()));
  auto text = fs::read_whole_file(source);
  if (!text) return std::unexpected(str_cat(read_error, install::error_text(text.error())));
  if (auto w = install::replace_file_text(target, with_version_id(*text, version_id)); !w)
    return std::unexpected(str_cat("Не удалось записать JSON версии: ", w.error()));
  return {};
}

}  // namespace

// Paths are compared as written, so the snapshot and the store request need the same spelling of
// the versions folder; under another one every file looks new. A file unknown to the snapshot is
// fresh without a look at the disk, which is why callers first make sure it exists.
bool VersionSnapshot::fresh(const stdfs::path& file) const {
  auto it = files.find(file);
  if (it == files.end()) return true;
  std::error_code ec;
  const auto now = stdfs::last_write_time(file, ec);
  // Any difference counts, an earlier time too, since a file may be written with an old date. A
  // time that cannot be read now means not fresh.
  return !ec && now != it->second;
}

VersionSnapshot snapshot_versions(const stdfs::path& versions_dir) {
  VersionSnapshot out;
  std::error_code ec;
  for (stdfs::directory_iterator it(versions_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_directory(type_ec)) continue;
    for (const auto& file : json_files_in(it->path())) {
      std::error_code time_ec;
      const auto t = stdfs::last_write_time(file, time_ec);
      if (!time_ec) out.files.emplace(file, t);
    }
  }
  return out;
}

// The text is scanned once for the places to change and then spliced, not parsed and written anew,
// so key order, spacing and number forms survive.
std::string with_version_id(std::string_view description, std::string_view id) {
  json::Reader r(description);
  if (r.peek_ws() != '{' || r.enter()) return std::string(description);
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // the byte ranges of the id texts
  bool first = true;
  for (;;) {
    bool has = false;
    std::string_view key;
    if (r.next_key(first, has, key)) return std::string(description);
    if (!has) break;
    const bool is_id = key == "id";
    if (r.colon()) return std::string(description);
    const int ahead = r.peek_ws();
    const std::size_t start = r.offset();
    // Skipping the whole value keeps an "id" inside a nested object, such as a library entry, out
    // of the list.
    if (r.skip()) return std::string(description);
    if (is_id && ahead == '"') spans.emplace_back(start, r.offset());
  }
  // Nothing is replaced until the whole document has been read, so a break near its end also gives
  // the text back unchanged.
  if (r.end_map() || r.finish() || spans.empty()) return std::string(description);
  json::Writer w;
  w.string(id);
  std::string out;
  std::size_t at = 0;
  // The ranges include the quotes and rise in reading order. In {"id":"old"} the range is 6 to 11:
  // bytes 0 to 5 are copied, the new quoted id follows, then the rest from 11.
  for (const auto& [from, to] : spans) {
    out.append(description.substr(at, from - at));
    out.append(w.out);
    at = to;
  }
  out.append(description.substr(at));
  return out;
}

std::expected<void, std::string> store_installed_version(const StoreRequest& request, const VersionSnapshot& before) {
  const stdfs::path target_dir = request.versions_dir / request.version_id;
  const stdfs::path target = target_dir / (request.version_id + ".json");
  std::error_code ec;
  // An existing target is accepted as it stands, without asking `before` about it.
  if (stdfs::exists(target, ec)) return {};

  // The installer's own name for the version: copied, then its folder goes.
  auto named = [&](const std::string& name, std::string_view read_error) -> std::optional<std::expected<void, std::string>> {
    const stdfs::path file = request.versions_dir / name / (name + ".json");
    if (!is_regular(file) || !before.fresh(file)) return std::nullopt;
    auto copied = copy_as(file, target_dir, target, request.version_id, read_error);
    // The source folder goes only after a successful copy, and never when it is the target's own
    // folder. A failed removal is ignored, as the description is already stored.
    if (copied && name != request.version_id) {
      std::error_code rm;
      stdfs::remove_all(request.versions_dir / name, rm);
    }
    return copied;
  };
  // Game "1.20.1" and loader "47.2.0" look for 1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json.
  if (auto r = named(str_cat(request.game, "-forge-", request.loader), "Не удалось прочитать JSON Forge: ")) return *r;
  if (request.neoforge)
    if (auto r = named(str_cat("neoforge-", request.loader), "Не удалось прочитать JSON NeoForge: ")) return *r;

  const std::string_view family = request.neoforge ? "neoforge" : "forge";
  for (stdfs::directory_iterator it(request.versions_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_directory(type_ec)) continue;
    const std::string name = it->path().filename().string();
    if (!text::is_valid_utf8(name)) continue;
    if (text::to_lower(name).find(family) == std::string::npos || name.find(request.loader) == std::string::npos)
      continue;
    std::optional<stdfs::path> candidate;
    // The file named like its folder wins; without it a lone JSON file will do, while two or more
    // leave the choice open and the folder is passed over.
    if (const stdfs::path own = it->path() / (name + ".json"); is_regular(own)) {
      candidate = own;
    } else if (auto files = json_files_in(it->path()); files.size() == 1) {
      candidate = files.front();
    }
    if (!candidate || !before.fresh(*candidate)) continue;
    return copy_as(*candidate, target_dir, target, request.version_id, "Не удалось прочитать JSON установленной версии: ");
  }
  return std::unexpected(str_cat("После установки Forge не найден файл версии: ", fs::display(target)));
}

}  // namespace tarnwick::loaders
