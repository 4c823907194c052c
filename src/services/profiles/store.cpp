/*
 * Finds the profiles in the instances folder, builds their summaries and keeps the selected
 * profile's id. get_profiles reads each folder's config.json, moves folders with id-like names to
 * readable ones, and only then measures the contents, so summaries carry the final paths. The
 * selection is a separate small file that stores just an id; it is not checked when written, so
 * readers resolve it again and handle an id that matches nothing. The helpers for names, work
 * folders and renames keep half-made folders out of the list and existing ones from being
 * overwritten.
 */
#include "services/profiles/store.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <limits>
#include <set>
#include <system_error>
#include <thread>

#include "core/fs.hpp"
#include "core/ids.hpp"
#include "core/record_file.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "services/profiles/config_store.hpp"
#include "services/profiles/icons.hpp"
#include "services/settings/cache.hpp"
#include "services/settings/files.hpp"
#include "services/settings/folders.hpp"
#include "services/settings/java.hpp"

namespace tarnwick::profiles {
namespace stdfs = std::filesystem;

namespace {

bool valid_text(const stdfs::path& p) { return text::is_valid_utf8(p.native()); }

// Tests only the shape of a folder name, not whether it equals the id in the config. The c < 0x80
// test keeps out letters that isalnum might accept in some locales.
bool is_legacy_id_name(std::string_view name) {
  return name.size() == profile_id_length &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) != 0 && c < 0x80; });
}

// Length of the UTF-8 sequence that starts with `lead` (1 for a byte that starts none).
std::size_t sequence_length(unsigned char lead) {
  // Continuation bytes, 0x80 to 0xBF, also land here and are stepped over one at a time.
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Decodes the code point at `i` of valid UTF-8.
char32_t code_point_at(std::string_view s, std::size_t i) {
  // Reads up to three bytes past `i` without a bounds check, so the text must be valid UTF-8;
  // instance_folder_name makes it so before the sanitizer gets here.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  switch (sequence_length(b(0))) {
    case 1: return b(0);
    // For "é", bytes C3 A9, this gives (0x03 << 6) | 0x29 = 0xE9.
    case 2: return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
    case 3: return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    default: return ((b(0) & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu);
  }
}

std::string sanitize_instance_folder_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t len = std::min(sequence_length(static_cast<unsigned char>(name[i])), name.size() - i);
    const char32_t c = code_point_at(name, i);
    // The punctuation test needs len == 1, because the cast to char would otherwise cut a larger
    // code point down to one that matches: U+012F would turn into "/". Control characters U+0080
    // to U+009F take two bytes and are caught by the range test.
    const bool bad = c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (len == 1 && std::string_view("\"*/:<>?\\|").find(
                                                                                 static_cast<char>(c)) !=
                                                                                 std::string_view::npos);
    // One "_" replaces a whole character, however many bytes it had; "A/B" becomes "A_B".
    if (bad) out += '_';
    else out.append(name.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace

// Does not follow links, so a dangling link counts as an entry and its name as occupied. A status
// that cannot be read counts as absent, and nothing is thrown.
bool entry_exists(const stdfs::path& path) {
  std::error_code ec;
  return stdfs::exists(stdfs::symlink_status(path, ec));
}

// A clock set before 1970 gives 0 instead of wrapping to a huge unsigned value.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point time) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

std::string new_profile_id() { return ids::random_alphanumeric(profile_id_length); }

// Only makes up a path; creating the folder is left to the caller. The process id in the name lets
// remove_dead_work_folders tell leftovers from work in progress, and the random tail keeps two
// jobs of one process apart. The shared prefix hides the folder from get_profiles.
stdfs::path new_work_folder(const stdfs::path& instances, std::string_view what) {
  return instances / (std::string(work_folder_prefix) + std::string(what) + "-" + std::to_string(::getpid()) + "-" +
                      ids::random_alphanumeric(8));
}

// Clears leftovers of one kind of work, chosen by `what`. If the instances folder cannot be
// opened, ec is set at once and the loop does not run.
void remove_dead_work_folders(const stdfs::path& instances, std::string_view what) {
  const std::string prefix = std::string(work_folder_prefix) + std::string(what) + "-";
  std::error_code ec;
  for (stdfs::directory_iterator it(instances, ec), end; !ec && it != end; it.increment(ec)) {
    if (!fs::named_by_dead_writer(it->path().filename().native(), prefix)) continue;
    // Has its own error code, so one folder that cannot be removed does not end the walk through
    // ec.
    std::error_code rm;
    stdfs::remove_all(it->path(), rm);
  }
}

// The kernel tests and renames in one step, so no other process can slip an entry in between. A
// plain rename could replace an empty folder at `to`; here an existing entry gives EEXIST.
std::error_code rename_no_replace(const stdfs::path& from, const stdfs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  return std::error_code(errno, std::generic_category());
}

std::string instance_folder_name(std::string_view name) {
  // Names from the front end are UTF-8; anything else is first made so.
  const std::string valid = text::is_valid_utf8(name) ? std::string(name) : text::decode_utf8_lossy(name);
  // Replacing comes before trimming, so a tab at the edge has already become "_" and stays in the
  // name.
  const std::string sanitized = sanitize_instance_folder_name(valid);
  std::string_view s = text::trim(sanitized);
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // Reached by names such as "..." or blanks alone, which leave nothing once trimmed; a folder
  // needs some name.
  if (s.empty()) return "Build";
  if (s.size() <= folder_name_max_bytes) return std::string(s);
  // The limit counts bytes, not characters. If the byte at the cut continues a character, the cut
  // moves back to that character's first byte, so the character is dropped whole and the name
  // stays valid UTF-8.
  std::size_t cut = folder_name_max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return std::string(s.substr(0, cut));
}

// The caller decides the icon; config.icon_path is not used here. Walking the three content
// folders makes this the costly part of a listing.
std::expected<ProfileSummary, std::string> summary_with_icon(const InstanceConfig& config, const stdfs::path& folder,
                                                             std::optional<std::string> icon_path) {
  const settings::DirSize mods = settings::measure_dir_size(folder / "mods");
  const settings::DirSize packs = settings::measure_dir_size(folder / "resourcepacks");
  const settings::DirSize shaders = settings::measure_dir_size(folder / "shaderpacks");
  // The directory goes to the front end as JSON text, so a folder with other bytes in its path
  // cannot be described and gives an error.
  if (!valid_text(folder)) return std::unexpected(std::string("Путь к папке сборки не в UTF-8"));
  ProfileSummary s;
  s.id = config.id;
  s.name = config.name;
  s.icon_path = std::move(icon_path);
  s.game_version = config.game_version;
  s.loader = config.loader;
  s.loader_version = config.loader_version;
  s.created_at = config.created_at;
  s.play_time_seconds = config.play_time_seconds;
  s.last_played_at = config.last_played_at;
  s.mods_count = mods.files;
  s.resourcepacks_count = packs.files;
  s.shaderpacks_count = shaders.files;
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t total = mods.bytes;
  // The sum stops at the maximum instead of wrapping. With total at max - 5 and a part of 10, 10 >
  // 5 holds and the result is max; testing after the addition would be too late.
  for (std::uint64_t part : {packs.bytes, shaders.bytes}) total = part > max - total ? max : total + part;
  s.total_size_bytes = total;
  s.directory = folder.native();
  return s;
}

// An icon found in the folder wins over the path in the config, which may still name the place
// where the folder stood before a rename.
std::expected<ProfileSummary, std::string> build_profile_summary(const InstanceConfig& config,
                                                                 const stdfs::path& folder) {
  std::optional<std::string> icon = find_icon_png(folder);
  return summary_with_icon(config, folder, icon ? std::move(icon) : config.icon_path);
}

namespace {

struct Listed {
  InstanceConfig config;
  stdfs::path folder;
};

// Renames the kept profiles whose folders still carry their id to folders named after their
// display names.
void rename_legacy_folders(const stdfs::path& instances, std::vector<Listed>& kept) {
  // Holds the names of the kept profiles only, and is updated after each rename so that two
  // profiles with the same display name get different folders.
  std::set<std::string> taken;
  for (const Listed& p : kept)
    if (valid_text(p.folder.filename())) taken.insert(p.folder.filename().native());
  for (Listed& p : kept) {
    const std::string current = p.folder.filename().native();
    if (!is_legacy_id_name(current)) continue;
    const std::string base = instance_folder_name(p.config.name);
    // A display name can itself look like an id: "Survival2024" has 12 letters and digits. Its
    // folder already has the right name and is left alone.
    if (base == current) continue;
    const std::string candidate = first_free_folder_name(base, [&](const std::string& c) { return taken.contains(c); });
    const stdfs::path target = instances / candidate;
    // Catches what `taken` does not know, such as a skipped profile's folder or a plain file. The
    // profile then keeps its old folder name, and a later listing tries again.
    if (entry_exists(target)) continue;
    // A flush of play time or a repair must not write into the folder while it moves.
    ConfigLock old_lock(p.folder / "config.json");
    ConfigLock new_lock(target / "config.json");
    std::error_code ec;
    stdfs::rename(p.folder, target, ec);
    // A failed rename is not an error for the listing: p.folder still names the old place, which
    // remains valid.
    if (ec) continue;
    taken.erase(current);
    taken.insert(candidate);
    // The summaries are built from this path afterwards; without the update they would look into a
    // folder that has moved.
    p.folder = target;
  }
}

// The summaries of the kept profiles in their order, those whose folder is not UTF-8 left out. Each
// one walks its profile's content folders and searches the folder for its icon; the profiles are
// spread over a few threads, as these walks wait on the file system far more than they compute.
std::vector<ProfileSummary> summaries_of(const std::vector<Listed>& kept) {
  // One slot per profile, sized before the threads start, so the threads write to separate
  // elements without a lock and the order of `kept` survives.
  std::vector<std::optional<ProfileSummary>> built(kept.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    // fetch_add hands out each index once, so a thread that finishes early simply takes the next
    // profile.
    for (std::size_t i; (i = next.fetch_add(1)) < kept.size();) {
      auto summary = build_profile_summary(kept[i].config, kept[i].folder);
      if (summary) built[i] = std::move(*summary);
    }
  };
  // hardware_concurrency may answer 0, which the clamp raises to 1. With 3 profiles on 16 cores
  // this is min(3, 8) = 3: two helpers and the calling thread.
  const std::size_t workers = std::min<std::size_t>(kept.size(), std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  {
    // The jthread destructors join at the end of this block, so all slots are filled before they
    // are read below.
    std::vector<std::jthread> helpers;
    for (std::size_t k = 1; k < workers; ++k) helpers.emplace_back(work);
    work();
  }
  std::vector<ProfileSummary> out;
  out.reserve(kept.size());
  for (auto& s : built)
    if (s) out.push_back(std::move(*s));
  return out;
}

}  // namespace

// Besides reading, this may rename folders, so a profile path kept from before the call can be out
// of date after it.
std::expected<std::vector<ProfileSummary>, std::string> get_profiles(const Folders& folders) {
  auto instances = settings::instances_dir(folders);
  if (!instances) return std::unexpected(instances.error());
  std::error_code ec;
  (void)stdfs::status(*instances, ec);
  // A missing instances folder is the normal state before the first profile and means an empty
  // list; a folder that is there but cannot be opened is an error.
  if (ec) return std::vector<ProfileSummary>{};

  std::vector<Listed> kept;
  stdfs::directory_iterator it(*instances, ec);
  if (ec) return std::unexpected("Ошибка чтения папки instances: " + ec.message());
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_directory(type_ec)) continue;
    const stdfs::path folder = it->path();
    if (folder.filename().native().starts_with(work_folder_prefix)) continue;
    if (!has_profile_config(folder)) continue;
    auto config = read_instance_config(folder / "config.json");
    // One unreadable config costs only that profile: it is logged and left out, and the others are
    // still listed.
    if (!config) {
      const stdfs::path name = folder.filename();
      std::fprintf(stderr, "[Profiles] skip instance %s: %s\n", valid_text(name) ? name.c_str() : "<unknown>",
                   config.error().c_str());
      continue;
    }
    kept.push_back({std::move(*config), folder});
  }
  // A failed increment turns the iterator into the end iterator, so the loop just stops; without
  // this check a partial list would pass for a full one.
  if (ec) return std::unexpected("Ошибка чтения entry: " + ec.message());

  // Renaming waits until the walk is over, so that moved folders cannot turn up twice or be missed
  // by the iterator.
  if (!kept.empty()) rename_legacy_folders(*instances, kept);

  std::vector<ProfileSummary> out = summaries_of(kept);
  // Directory order is arbitrary, so the list is put in creation order, oldest first; profiles
  // made in the same second keep the order they were found in.
  std::stable_sort(out.begin(), out.end(),
                   [](const ProfileSummary& a, const ProfileSummary& b) { return a.created_at < b.created_at; });
  return out;
}

// ---- the selection -------------------------------------------------------------------------------

namespace {

std::expected<stdfs::path, std::string> selection_file(const Folders& folders) {
  auto data = settings::launcher_data_dir(folders);
  if (!data) return std::unexpected(data.error());
  return *data / "selected_profile.json";
}

}  // namespace

// No id, or a blank one, clears the selection by removing the file. Any other id is stored exactly
// as given, without checking that such a profile exists.
std::expected<void, std::string> set_selected_profile(const Folders& folders, std::optional<std::string_view> id) {
  auto file = selection_file(folders);
  if (!file) return std::unexpected(file.error());
  std::error_code ec;
  if (id && !text::is_blank(*id)) {
    stdfs::create_directories(file->parent_path(), ec);
    if (ec) return std::unexpected("Не удалось создать папку для selected_profile.json: " + ec.message());
    auto written = fs::AtomicFile(*file).write(SelectedProfileFile{std::string(*id)});
    if (!written) return std::unexpected("Не удалось записать selected_profile.json: " + written.error());
    return {};
  }
  if (auto removed = fs::AtomicFile(*file).remove(); !removed)
    return std::unexpected("Не удалось удалить selected_profile.json: " + removed.error());
  return {};
}

// A missing, unreadable or malformed file and a blank id all read as no selection, so a damaged
// file does not block the callers.
std::optional<std::string> read_selected_profile_id(const Folders& folders) {
  auto file = selection_file(folders);
  if (!file) return std::nullopt;
  auto text = fs::AtomicFile(*file).read_text();
  if (!text || !*text) return std::nullopt;
  auto rec = json::from_text<SelectedProfileFile>(**text);
  if (!rec || text::is_blank(rec->id)) return std::nullopt;
  return std::move(rec->id);
}

// An id that no listed profile has gives an empty answer, and the selection file is left as it is.
// Only a failed listing is an error.
std::expected<std::optional<ProfileSummary>, std::string> get_selected_profile(const Folders& folders) {
  const auto id = read_selected_profile_id(folders);
  if (!id) return std::optional<ProfileSummary>{};
  auto all = get_profiles(folders);
  if (!all) return std::unexpected(all.error());
  for (ProfileSummary& p : *all)
    if (p.id == *id) return std::optional<ProfileSummary>(std::move(p));
  return std::optional<ProfileSummary>{};
}

// Resolves the folder without listing all profiles, so no contents are measured. The existence
// check turns a stale selection into nothing.
std::optional<stdfs::path> selected_profile_dir(const Folders& folders) {
  const auto id = read_selected_profile_id(folders);
  if (!id) return std::nullopt;
  auto dir = settings::resolve_profile_dir(folders, *id);
  if (!dir || !entry_exists(*dir)) return std::nullopt;
  return *dir;
}

// Three outcomes must be kept apart: nothing when no profile is selected, the id with its
// settings, or an error when the settings exist but cannot be read or parsed. An error keeps a
// damaged file from passing for default settings.
std::expected<std::optional<std::pair<std::string, settings::InstanceSettings>>, std::string>
read_selected_profile_settings(const Folders& folders) {
  using Answer = std::optional<std::pair<std::string, settings::InstanceSettings>>;
  auto id = read_selected_profile_id(folders);
  if (!id) return Answer{};
  auto dir = settings::resolve_profile_dir(folders, *id);
  if (!dir) return std::unexpected(dir.error());
  auto text = settings::profile_settings_file(*dir).read_text();
  if (!text) return std::unexpected("Ошибка чтения настроек сборки: " + text.error());
  // A profile without a settings file has changed nothing yet, so it answers with default
  // settings, not with an empty result.
  if (!*text) return Answer(std::pair{std::move(*id), settings::InstanceSettings{}});
  auto rec = json::from_text<settings::InstanceSettings>(**text);
  if (!rec) return std::unexpected("Ошибка разбора настроек сборки: " + rec.error());
  return Answer(std::pair{std::move(*id), std::move(*rec)});
}

}  // namespace tarnwick::profiles
