/*
 * Imports an .mrpack archive into a new or an existing profile, or downloads one first and then
 * imports it as a new profile. The archive is read entry by entry: override files go to the
 * profile folder, and the index is parsed and turned into a checked plan of files. A group of
 * parallel tasks fetches the plan, yet transfers start, report progress and write repeated paths
 * in index order. One cancel token, made by the public call, is checked between steps. A new
 * profile is deleted when its overrides or downloads fail; an existing one keeps what was already
 * written.
 */
#include "services/modpacks/mrpack_import.hpp"

#include <chrono>
#include <condition_variable>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <vector>

#include "core/cancel.hpp"
#include "core/file_url.hpp"
#include "core/fs.hpp"
#include "core/safe_path.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "core/zip.hpp"
#include "services/install/task_group.hpp"
#include "services/modpacks/override_writer.hpp"
#include "services/profiles/icons.hpp"
#include "services/profiles/lifecycle.hpp"
#include "services/settings/cache.hpp"
#include "services/settings/folders.hpp"
#include "services/settings/records.hpp"

namespace tarnwick::modpacks {
namespace stdfs = std::filesystem;

namespace {

using Result = std::expected<void, std::string>;

// Converts to the error of any `expected` with a string error, so functions with different results
// can return it directly. The exact text matters: download_files compares a task's error with it
// to tell a cancel from a failure.
std::unexpected<std::string> cancelled_text() { return std::unexpected(std::string(kCancelledText)); }

// ---- events --------------------------------------------------------------------------------------

void send_progress(const MrpackContext& ctx, std::string phase, std::optional<std::uint32_t> current = std::nullopt,
                   std::optional<std::uint32_t> total = std::nullopt, std::optional<std::string> message = std::nullopt) {
  // Without a sink there is nothing to send, and the payload is not even built.
  if (!ctx.events) return;
  try {
    ctx.events(kProgressEvent,
               json::to_compact(settings::ImportProgressPayload{std::move(phase), current, total, std::move(message)}));
  } catch (...) {
    // A failure to send an event never ends an import.
  }
}

// ---- the pack file -------------------------------------------------------------------------------

bool anything_at(const stdfs::path& path) {
  // Takes a folder as well as a file and follows links, so a link to nothing counts as absent. The
  // error code overload keeps a failed query from throwing.
  std::error_code ec;
  return stdfs::exists(stdfs::status(path, ec));
}

// The pack's path from the argument, or "Файл .mrpack не найден".
std::expected<stdfs::path, std::string> existing_pack(std::string_view argument) {
  // The argument may be a file URL or a plain path; the download command passes the latter. An
  // argument that cannot be turned into a path gives the same text as a path with nothing there.
  auto path = path_from_file_url(argument);
  if (!path || path->empty() || !anything_at(*path)) return std::unexpected(std::string(kPackNotFoundText));
  return *path;
}

// The failure's kind picks the prefix: a file that could not be opened reads differently from one
// that is no zip archive. A caller that needs a second pass opens the pack again, since a reader
// moves only forward here.
std::expected<zip::Reader, std::string> open_pack(const stdfs::path& path) {
  auto reader = zip::Reader::open(path);
  if (!reader) {
    const auto& e = reader.error();
    return std::unexpected(str_cat(e.kind == zip::OpenFailure::file ? kOpenFailedText : kNotZipText, e.message));
  }
  return std::move(*reader);
}

// Has three outcomes that callers must tell apart: an error when the archive cannot be read on, an
// empty optional after the last entry, and an entry otherwise. That is why the loops test the
// result first and then the optional inside it.
std::expected<std::optional<zip::Entry>, std::string> next_entry(zip::Reader& reader) {
  auto entry = reader.next();
  if (!entry) return std::unexpected(str_cat(kEntryFailedText, entry.error()));
  return std::move(*entry);
}

// The current entry read whole as UTF-8 text.
std::expected<std::string, std::string> read_index_text(zip::Reader& reader) {
  // Reads from the reader's position, so it has to run before next_entry moves on. Text that is
  // not UTF-8 is refused here and never reaches the JSON parser.
  auto text = reader.read_whole();
  if (!text) return std::unexpected(str_cat(kIndexReadText, text.error()));
  if (!text::is_valid_utf8(*text)) return std::unexpected(str_cat(kIndexReadText, "stream did not contain valid UTF-8"));
  return text;
}

// ---- overrides -----------------------------------------------------------------------------------

struct OverrideName {
  bool client = false;  // from "client-overrides/"
  fs::SafeRelativePath path;
};

// The override that an entry name stands for: a file (not a folder) below "overrides/" or
// "client-overrides/" (exact prefixes, forward slash) whose rest stays inside the profile folder.
std::optional<OverrideName> override_name(const zip::Entry& entry) {
  // "overrides/config/a.toml" gives `config/a.toml` with client false, and
  // "client-overrides/config/a.toml" gives the same path with client true. The second name does
  // not begin with "overrides/", so the order of the two tests does not matter.
  static constexpr std::string_view common = "overrides/";
  static constexpr std::string_view client = "client-overrides/";
  const std::string_view name = entry.name;
  if (entry.is_directory || name.empty() || name.back() == '/') return std::nullopt;
  bool is_client = false;
  std::string_view rest;
  if (name.starts_with(common)) rest = name.substr(common.size());
  else if (name.starts_with(client)) rest = name.substr(client.size()), is_client = true;
  else return std::nullopt;
  auto safe = fs::make_safe_relative(rest);
  // An unsafe override path is passed over like any unrelated entry, whereas an unsafe path in the
  // index fails the import in plan_files.
  if (!safe) return std::nullopt;
  return OverrideName{is_client, std::move(*safe)};
}

// The overrides of one pass over the archive. A "client-overrides/" file wins over the
// "overrides/" file of the same path whatever their order in the archive.
struct OverridePass {
  stdfs::path profile;
  // Profile paths already taken by "client-overrides/" entries. It must live for the whole pass,
  // so one OverridePass serves all entries of an archive.
  std::set<std::string> from_client;

  // `entry` has to be the reader's current entry, because its content is read from the reader.
  // Entries that are no override, or that lose to a client one, count as success with nothing
  // written.
  Result apply(zip::Reader& reader, const zip::Entry& entry) {
    auto name = override_name(entry);
    if (!name) return {};
    // Covers a client file that came first: the later common one is dropped. In the other order
    // the common file is written and the client file then goes to the same path.
    if (!name->client && from_client.contains(name->path.generic())) return {};
    if (name->client) from_client.insert(name->path.generic());
    auto written = write_override_entry(reader, profile, name->path, entry.name);
    if (!written) return std::unexpected(std::move(written.error()));
    return {};
  }
};

// ---- the files of the index ----------------------------------------------------------------------

struct PlannedFile {
  // Points into the index's `files`, so the parsed index must outlive the plan and stay unchanged
  // until the downloads have ended. Both import functions keep it as a local for that reason.
  const MrpackFileEntry* entry = nullptr;
  std::string url;
  fs::SafeRelativePath path;
};

// Every file the import fetches, its path checked before anything is created or fetched.
std::expected<std::vector<std::optional<PlannedFile>>, std::string> plan_files(const MrpackIndex& index) {
  // One slot per index entry, empty for an entry that is not fetched. The empty slots keep the
  // index order and length, so download_files can check for a cancel at skipped entries too.
  std::vector<std::optional<PlannedFile>> out;
  out.reserve(index.files.size());
  for (const auto& entry : index.files) {
    // Tested before the path, so a bad path in an entry that is not installed does not fail the
    // import. It also has to come before `*download_url(entry)` below, which is dereferenced
    // without a check of its own.
    if (!is_installed(entry)) {
      out.emplace_back();
      continue;
    }
    auto safe = fs::make_safe_relative(entry.path);
    // One bad path ends the whole import instead of dropping that file.
    if (!safe) return std::unexpected(str_cat(kBadFilePathText, entry.path));
    if (skip_launcher_owned(*safe, entry.path)) {
      out.emplace_back();
      continue;
    }
    out.push_back(PlannedFile{&entry, std::string(*download_url(entry)), std::move(*safe)});
  }
  return out;
}

// Gives the total shown in the progress events. Transfers are numbered from 1 to this count with
// empty slots left out, so slots {file, empty, file} give total 2 and numbers 1 and 2.
std::uint32_t count_planned(const std::vector<std::optional<PlannedFile>>& planned) {
  std::uint32_t n = 0;
  for (const auto& p : planned)
    if (p) ++n;
  return n;
}

// Adds the pack's own wording to the fault's detail. A cancel must map to exactly kCancelledText,
// since download_files recognises it by that text; hash and other faults keep the downloader's
// full text.
std::string pack_file_error(const downloads::DownloadError& e, std::string_view url) {
  using downloads::DownloadFault;
  switch (e.fault) {
    case DownloadFault::cancelled: return std::string(kCancelledText);
    case DownloadFault::folder: return str_cat("Не удалось создать папку для файла сборки: ", e.detail);
    case DownloadFault::write: return str_cat("Не удалось сохранить файл сборки: ", e.detail);
    case DownloadFault::no_answer: return str_cat("Ошибка скачивания файла из Modrinth: ", e.detail);
    case DownloadFault::status: return str_cat("Modrinth вернул ошибку ", e.detail, " при скачивании ", url);
    case DownloadFault::body: return str_cat("Ошибка чтения тела ответа Modrinth: ", e.detail);
    case DownloadFault::hash:
    case DownloadFault::other: break;
  }
  return e.text;
}

// The order in which transfers begin: the transfer with number n takes its cancel check and starts
// only after number n - 1 has started, so the entries pass the check in index order. Tasks start in
// submission order, so the one waited for has always started.
class StartOrder {
 public:
  void wait_turn(std::uint32_t n) {
    std::unique_lock lock(mu_);
    // Transfer 1 passes at once, as 0 + 1 >= 1. Transfer 3 waits until started_ is at least 2.
    // Each number has to be reported through started() exactly when its check is over, or all
    // later ones stay blocked.
    cv_.wait(lock, [&] { return started_ + 1 >= n; });
  }
  void started(std::uint32_t n) {
    {
      std::lock_guard lock(mu_);
      // The maximum keeps the value from ever going back.
      started_ = std::max(started_, n);
    }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::uint32_t started_ = 0;
};

// Transfers that have ended, so a later entry of the same path is written after the earlier one.
class Finished {
 public:
  void wait_for(std::uint32_t n) {
    std::unique_lock lock(mu_);
    // The set holds single numbers and no high mark, because transfers end in any order: 5 may be
    // done while 2 still runs.
    cv_.wait(lock, [&] { return done_.contains(n); });
  }
  void mark(std::uint32_t n) {
    {
      std::lock_guard lock(mu_);
      done_.insert(n);
    }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::set<std::uint32_t> done_;
};

// The "files" events count the transfers that have ended, in index order: event n goes out once
// transfers 1 to n have all written their files, so the shown count never runs ahead of the files
// on disk however many transfers run at once.
class FinishedCount {
 public:
  FinishedCount(const MrpackContext& ctx, std::uint32_t total) : ctx_(ctx), total_(total) {}
  void ended(std::uint32_t n, std::string label) {
    // The lock is held while the events are sent, so two transfers ending together cannot send
    // their counts out of order. The event sink therefore runs with this mutex locked and must not
    // lead back into ended().
    std::lock_guard lock(mu_);
    ended_.emplace(n, std::move(label));
    // If 2 and 3 end before 1, their labels wait in the map and nothing is sent. When 1 ends, the
    // loop sends 1, 2 and 3 in a row. A failed transfer never calls ended(), so the count stops
    // just before its number.
    for (auto it = ended_.find(reported_ + 1); it != ended_.end(); it = ended_.find(reported_ + 1)) {
      ++reported_;
      send_progress(ctx_, "files", reported_, total_, std::move(it->second));
      ended_.erase(it);
    }
  }

 private:
  const MrpackContext& ctx_;
  const std::uint32_t total_;
  std::mutex mu_;
  std::map<std::uint32_t, std::string> ended_;
  std::uint32_t reported_ = 0;
};

// Keeps a cancel apart from a real failure, so that the caller need not compare texts.
struct DownloadFailure {
  std::string text;
  bool cancelled = false;
};

// Fetches the planned files into `profile`, at most `ctx.parallel` at once. Every entry of the
// index passes the cancel check in order; the first failure stops the running transfers.
std::expected<void, DownloadFailure> download_files(const MrpackContext& ctx, const CancelToken& token,
                                                    const stdfs::path& profile,
                                                    const std::vector<std::optional<PlannedFile>>& planned) {
  // The first event, 0 of the total, goes out even when there is nothing to fetch.
  const std::uint32_t total = count_planned(planned);
  send_progress(ctx, "files", 0, total);
  if (total == 0) {
    // Entries without an address still pass the cancel check.
    if (!planned.empty() && token.cancelled()) return std::unexpected(DownloadFailure{std::string(kCancelledText), true});
    return {};
  }

  auto order = std::make_shared<StartOrder>();
  auto finished = std::make_shared<Finished>();
  auto counted = std::make_shared<FinishedCount>(ctx, total);
  // The latest transfer number for each target path, used to chain entries that write the same
  // file.
  std::map<std::string, std::uint32_t> last_of_path;
  bool stopped = false;
  std::expected<void, std::string> outcome;
  {
    // Raises a limit of 0 to 1, since at least one task must be able to run. The inner block
    // matters too: tasks hold references to `ctx`, `profile` and the slots of `planned`, so the
    // group has to end before this function returns.
    install::TaskGroup group(std::max<std::size_t>(ctx.parallel, 1), "Ошибка задачи загрузки файла сборки: {}");
    // Joins the user's token with the group's abort bit, so a running transfer stops for a cancel
    // as well as for the failure of another transfer.
    const downloads::DownloadEnv env{{}, {}, downloads::Cancel{token, group.abort_bit()}};
    std::uint32_t current = 0;
    for (const auto& p : planned) {
      // Stands before the test for an empty slot, so that entries with nothing to fetch are
      // checked as well.
      if (token.cancelled()) {
        stopped = true;
        break;
      }
      if (!p) continue;
      // Once a transfer has failed no more are submitted; group.wait() below then delivers the
      // error.
      if (group.failed()) break;
      const std::uint32_t n = ++current;
      std::optional<std::uint32_t> before;
      // If transfers 1 and 3 both target mods/a.jar, 3 gets `before` = 1 and a transfer 4 for that
      // path would get 3. The lookup must come before the map is updated, or a transfer would wait
      // for itself.
      if (auto it = last_of_path.find(p->path.generic()); it != last_of_path.end()) before = it->second;
      last_of_path[p->path.generic()] = n;
      group.submit([&ctx, env, &profile, &p, n, before, order, finished, counted]() -> Result {
        // Marks the transfer as ended on every way out, including errors and exceptions. Without
        // it a later entry of the same path would wait forever after a failure.
        struct Mark {
          Finished& f;
          std::uint32_t n;
          ~Mark() { f.mark(n); }
        } mark{*finished, n};
        order->wait_turn(n);
        if (env.cancel.cancelled()) {
          // A cancelled transfer must report its start too, or the transfer after it would never
          // get its turn.
          order->started(n);
          return cancelled_text();
        }
        order->started(n);
        // Waits only after started(n), so a repeated path holds up its own transfer and not the
        // start of later ones. It cannot deadlock, because the awaited number is lower and has
        // therefore started already.
        if (before) finished->wait_for(*before);

        const stdfs::path target = p->path.under(profile);
        std::error_code ec;
        stdfs::create_directories(target.parent_path(), ec);
        if (ec) return std::unexpected(str_cat("Не удалось создать папку для файла сборки: ", ec.message()));
        const auto& hashes = p->entry->hashes;
        auto fetched = downloads::fetch_file(env, ctx.client,
                                             {.url = p->url,
                                              .target = target,
                                              .policy = http::RequestPolicy::once(),
                                              .sha1 = usable_sha1(hashes),
                                              .sha512 = usable_sha512(hashes),
                                              .existing = downloads::ExistingTarget::replace,
                                              .progress_events = false,
                                              .display_name = p->entry->path});
        if (!fetched) return std::unexpected(pack_file_error(fetched.error(), p->url));
        // Reached only after the file is in place. The label goes out with this transfer's own
        // number, even if the event is sent later by another transfer's call.
        counted->ended(n, std::string(entry_label(p->entry->path)));
        return {};
      });
    }
    // After a cancel the outcome is not needed, since the cancel text is returned whatever the
    // tasks gave.
    if (!stopped) outcome = group.wait();
  }
  // The group has ended here: no transfer of this import runs any more.
  if (stopped || (!outcome && outcome.error() == kCancelledText))
    return std::unexpected(DownloadFailure{std::string(kCancelledText), true});
  if (!outcome) return std::unexpected(DownloadFailure{std::move(outcome.error()), false});
  return {};
}

// ---- the new profile -----------------------------------------------------------------------------

void fetch_icon(const MrpackContext& ctx, std::string_view profile_id, std::string_view icon_url) {
  // The icon is optional: a blank address, a failed request, an empty body or a failed write
  // returns silently, and the import goes on.
  const std::string_view url = text::trim(icon_url);
  if (url.empty()) return;
  auto dir = settings::resolve_profile_dir(ctx.folders, profile_id);
  if (!dir) return;
  auto resp = http::send(ctx.client, http::get(std::string(url)));
  if (!resp || !resp->success() || resp->body_error || resp->body.empty()) return;
  const stdfs::path icon = *dir / "icon.png";
  if (!fs::write_file_atomic(icon, std::move(resp->body))) return;
  std::optional<std::string> text;
  // The stored icon path is text, so a path that is not UTF-8 is handed over as none.
  if (text::is_valid_utf8(icon.native())) text = icon.native();
  (void)profiles::set_instance_icon_path(ctx.folders, profile_id, std::move(text));
}

std::expected<profiles::ProfileSummary, std::string> finish_summary(profiles::ProfileSummary summary,
                                                                    const stdfs::path& dir) {
  const auto mods = settings::measure_dir_size(dir / "mods");
  const auto packs = settings::measure_dir_size(dir / "resourcepacks");
  const auto shaders = settings::measure_dir_size(dir / "shaderpacks");
  // The summary carries the folder and icon paths as text, so they have to be valid UTF-8.
  if (!text::is_valid_utf8(dir.native())) return std::unexpected(std::string("Путь к папке сборки не в UTF-8"));
  std::error_code ec;
  const stdfs::path icon = dir / "icon.png";
  // Looks on disk instead of relying on fetch_icon, so an icon that came with the pack is reported
  // as well.
  if (stdfs::exists(icon, ec)) summary.icon_path = icon.native();
  summary.mods_count = mods.files;
  summary.resourcepacks_count = packs.files;
  summary.shaderpacks_count = shaders.files;
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t total = mods.bytes;
  // Adds with a ceiling. `max - total` is the room left and cannot wrap: with total at max - 5, a
  // part of 10 exceeds the room of 5 and gives max, while a part of 3 gives max - 2.
  for (std::uint64_t part : {packs.bytes, shaders.bytes}) total = part > max - total ? max : total + part;
  summary.total_size_bytes = total;
  summary.directory = dir.native();
  return summary;
}

std::expected<profiles::ProfileSummary, std::string> import_into_new_profile(const MrpackContext& ctx,
                                                                             const CancelToken& token,
                                                                             std::string_view mrpack_path,
                                                                             std::optional<std::string_view> icon_url) {
  send_progress(ctx, "start");
  auto pack = existing_pack(mrpack_path);
  if (!pack) return std::unexpected(pack.error());

  // The index: the first entry of that name.
  std::optional<std::string> index_text;
  {
    // The first pass only looks for the index. Parsing and planning it before create_profile means
    // a broken pack fails without leaving a profile to remove.
    auto reader = open_pack(*pack);
    if (!reader) return std::unexpected(reader.error());
    for (;;) {
      if (token.cancelled()) return cancelled_text();
      auto entry = next_entry(*reader);
      if (!entry) return std::unexpected(entry.error());
      if (!*entry) break;
      if ((*entry)->name != kIndexName) continue;
      auto text = read_index_text(*reader);
      if (!text) return std::unexpected(text.error());
      index_text = std::move(*text);
      break;
    }
  }
  if (!index_text) return std::unexpected(std::string("В .mrpack нет modrinth.index.json"));
  auto index = parse_mrpack_index(*index_text);
  if (!index) return std::unexpected(index.error());
  auto planned = plan_files(*index);
  if (!planned) return std::unexpected(planned.error());

  const auto [game_version, loader, loader_version] = mrpack_game_and_loader(index->dependencies);
  auto created = profiles::create_profile(ctx.folders, mrpack_profile_name(index->name, *pack), game_version, loader,
                                          loader_version, std::nullopt, std::nullopt, std::chrono::system_clock::now());
  if (!created) return std::unexpected(created.error());
  // From here on an early failure has to go through remove_and_fail or remove_and_cancel; a plain
  // return would leave the profile behind.
  const std::string id = created->id;
  // An import that does not end whole takes its profile away, whatever stopped it: a half pack
  // would not start, and the next try would make a second profile beside it.
  const auto remove_and_fail = [&](std::string text) -> std::unexpected<std::string> {
    (void)profiles::delete_profile(ctx.folders, id);
    return std::unexpected(std::move(text));
  };
  const auto remove_and_cancel = [&]() -> std::unexpected<std::string> { return remove_and_fail(cancelled_text().error()); };
  auto dir = settings::resolve_profile_dir(ctx.folders, id);
  if (!dir) return remove_and_fail(dir.error());

  send_progress(ctx, "overrides");
  {
    // Opened afresh because the first pass stopped at the index, which may lie anywhere in the
    // archive; entries before it would otherwise be missed.
    auto reader = open_pack(*pack);
    if (!reader) return remove_and_fail(reader.error());
    OverridePass overrides{*dir, {}};
    for (;;) {
      if (token.cancelled()) return remove_and_cancel();
      auto entry = next_entry(*reader);
      if (!entry) return remove_and_fail(entry.error());
      if (!*entry) break;
      if (auto applied = overrides.apply(*reader, **entry); !applied) return remove_and_fail(applied.error());
    }
  }

  // Runs after the overrides, so an index file with the same path as an override replaces it.
  if (auto fetched = download_files(ctx, token, *dir, *planned); !fetched) {
    if (fetched.error().cancelled) return remove_and_cancel();
    return remove_and_fail(std::move(fetched.error().text));
  }

  std::error_code ec;
  // An icon.png brought by the pack itself wins over the given address, which is why this waits
  // until overrides and downloads are done.
  if (icon_url && !stdfs::exists(*dir / "icon.png", ec)) fetch_icon(ctx, id, *icon_url);
  return finish_summary(std::move(*created), *dir);
}

// One generator per thread, so concurrent calls need no lock.
std::uint64_t random_u64() {
  thread_local std::mt19937_64 gen{std::random_device{}()};
  return gen();
}

// A published hash as it is compared: without blanks around it; a blank one is none.
std::optional<std::string_view> trimmed_pack_hash(std::optional<std::string_view> hash) {
  if (!hash || text::trim(*hash).empty()) return std::nullopt;
  return text::trim(*hash);
}

}  // namespace

MrpackContext default_mrpack_context(const Folders& folders, downloads::EventSink events) {
  return MrpackContext{folders, http::shared_http_client(), std::move(events), kParallelDownloads};
}

std::expected<profiles::ProfileSummary, std::string> import_mrpack_as_new_profile(
    const MrpackContext& ctx, std::string_view mrpack_path, std::optional<std::string_view> icon_url) {
  return import_into_new_profile(ctx, CancelToken::make(), mrpack_path, icon_url);
}

// Works on a profile that must already exist, so nothing is rolled back: after an error or a
// cancel, the files written up to then stay.
std::expected<void, std::string> import_mrpack(const MrpackContext& ctx, std::string_view profile_id,
                                               std::string_view mrpack_path) {
  const CancelToken token = CancelToken::make();
  send_progress(ctx, "start");
  auto dir = settings::resolve_profile_dir(ctx.folders, profile_id);
  if (!dir) return std::unexpected(dir.error());
  if (!anything_at(*dir)) return std::unexpected(std::string(settings::profile_not_found_error));
  auto pack = existing_pack(mrpack_path);
  if (!pack) return std::unexpected(pack.error());
  auto reader = open_pack(*pack);
  if (!reader) return std::unexpected(reader.error());

  send_progress(ctx, "overrides");
  // One pass: the overrides are written and the index (the last entry of that name) is kept.
  std::optional<std::string> index_text;
  OverridePass overrides{*dir, {}};
  for (;;) {
    if (token.cancelled()) return cancelled_text();
    auto entry = next_entry(*reader);
    if (!entry) return std::unexpected(entry.error());
    if (!*entry) break;
    if ((*entry)->name == kIndexName) {
      auto text = read_index_text(*reader);
      if (!text) return std::unexpected(text.error());
      index_text = std::move(*text);
      continue;
    }
    if (auto applied = overrides.apply(*reader, **entry); !applied) return applied;
  }
  // A pack without an index is no error here: its overrides have been applied and there is nothing
  // to fetch. An import into a new profile refuses such a pack.
  if (!index_text) return {};
  auto index = parse_mrpack_index(*index_text);
  if (!index) return std::unexpected(index.error());
  auto planned = plan_files(*index);
  if (!planned) return std::unexpected(planned.error());
  if (auto fetched = download_files(ctx, token, *dir, *planned); !fetched)
    return std::unexpected(std::move(fetched.error().text));
  return {};
}

// Reduces a name to its last path part, so the archive stays directly in the temporary folder.
// With random 7, "C:\packs\a.mrpack" loses its drive and gives "7-a.mrpack"; "a/.." and an empty
// name give "7-pack.mrpack".
std::string downloaded_pack_name(std::string_view filename, std::uint64_t random) {
  std::string_view rest = filename;
  if (rest.size() >= 2 && ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')) && rest[1] == ':')
    rest.remove_prefix(2);
  std::string_view last;
  std::size_t start = 0;
  // The bound includes the size itself, so an empty name still gets one round. The last round sets
  // `start` past the end, which ends the loop.
  while (start <= rest.size()) {
    std::size_t end = rest.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view part = rest.substr(start, end - start);
    // Empty and "." parts are passed over, so "a.mrpack/./" still gives a.mrpack. A ".." is kept
    // as the last part and replaced by the default name below.
    if (!part.empty() && part != ".") last = part;
    start = end + 1;
  }
  const std::string_view name = last.empty() || last == ".." ? std::string_view("pack.mrpack") : last;
  return str_cat(random, "-", name);
}

std::expected<profiles::ProfileSummary, std::string> download_modrinth_modpack_and_import(
    const MrpackContext& ctx, std::string_view url, std::string_view filename, std::optional<std::string_view> icon_url,
    std::optional<std::string_view> sha1, std::optional<std::string_view> sha512) {
  // The same token goes on to the import, so one cancel covers the download and everything after
  // it.
  const CancelToken token = CancelToken::make();
  auto temp = settings::launcher_temp_dir(ctx.folders);
  if (!temp) return std::unexpected(temp.error());
  const stdfs::path folder = *temp / "modrinth_modpacks";
  std::error_code ec;
  stdfs::create_directories(folder, ec);
  if (ec) return std::unexpected(str_cat("Не удалось создать temp-папку: ", ec.message()));
  // The random prefix keeps two downloads with the same file name from sharing one path.
  const stdfs::path pack = folder / downloaded_pack_name(filename, random_u64());
  // The archive goes however the command ends: an import that failed removed its profile, and a
  // kept archive would only fill the temporary folder.
  const fs::RemovedAtEnd archive{pack};
  if (token.cancelled()) return cancelled_text();

  // This is a single transfer outside any task group, so there is no abort bit and only the token
  // can stop it.
  const downloads::DownloadEnv env{{}, {}, downloads::Cancel{token, nullptr}};
  auto fetched = downloads::fetch_file(env, ctx.client,
                                       {.url = url,
                                        .target = pack,
                                        .policy = http::RequestPolicy::once(),
                                        // The stronger published hash decides, as for any Modrinth file.
                                        .sha1 = sha512 ? std::nullopt : trimmed_pack_hash(sha1),
                                        .sha512 = trimmed_pack_hash(sha512),
                                        .existing = downloads::ExistingTarget::replace,
                                        .progress_events = false,
                                        .display_name = filename});
  if (!fetched) {
    using downloads::DownloadFault;
    const auto& e = fetched.error();
    switch (e.fault) {
      case DownloadFault::cancelled: return cancelled_text();
      case DownloadFault::no_answer: return std::unexpected(str_cat("Ошибка загрузки Modrinth .mrpack: ", e.detail));
      case DownloadFault::status:
        return std::unexpected(str_cat("Modrinth вернул ошибку ", e.detail, " при скачивании .mrpack"));
      case DownloadFault::body: return std::unexpected(str_cat("Ошибка чтения тела ответа Modrinth: ", e.detail));
      case DownloadFault::folder:
      case DownloadFault::write:
        return std::unexpected(str_cat("Не удалось сохранить .mrpack во временный файл: ", e.detail));
      case DownloadFault::hash:
      case DownloadFault::other: return std::unexpected(e.text);
    }
  }
  // The import takes the pack's path as text, so one that is not UTF-8 is refused before it is
  // handed on.
  if (!text::is_valid_utf8(pack.native())) return std::unexpected(std::string("Путь к временной .mrpack не в UTF-8"));
  return import_into_new_profile(ctx, token, pack.native(), icon_url);
}

}  // namespace tarnwick::modpacks
