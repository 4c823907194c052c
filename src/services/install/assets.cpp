/*
 * Brings a version's asset index and objects onto disk. The index is read or fetched first, then a
 * walk over its objects decides for each whether the file on disk will do or a download task goes
 * into the group. One byte counter is shared by the walk and the tasks, so sizes found present and
 * bytes received add up to one progress figure. The walk can also feed a group owned by a caller,
 * which then has to wait for that group itself; the full download makes its own group and waits at
 * the end.
 */
#include "services/install/assets.hpp"

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "core/fs.hpp"
#include "core/hashing.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "services/install/hash_cache.hpp"

namespace tarnwick::install {

namespace stdfs = std::filesystem;

namespace {

// The placeholder takes the exception's text. The same wording goes to the group made in
// download_assets and to the handler inside each task, so a crash reads alike whichever of them
// reports it.
constexpr std::string_view kAssetTaskCrashText = "Ошибка задачи загрузки ассетов: {}";

bool usable_hash(std::string_view h) {
  // Two characters are the least that give a full folder name, and letters and digits alone keep
  // separators and dots out of the path. "ab12" passes; "a" and "../x" do not. The length is not
  // held to 40 here.
  return h.size() >= 2 && std::all_of(h.begin(), h.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

}  // namespace

std::string asset_object_url(std::string_view origin, std::string_view hash) {
  // For the hash "ab12cd" this gives <origin>/ab/ab12cd. The hash is not checked here, so
  // submit_asset_objects calls it only after asset_object_file has accepted the same hash.
  return str_cat(origin, "/", hash.substr(0, 2), "/", hash);
}

std::optional<stdfs::path> asset_object_file(const stdfs::path& objects, std::string_view hash) {
  if (!usable_hash(hash)) return std::nullopt;
  // The layout mirrors the store's address: "ab12cd" becomes objects/ab/ab12cd. The letters keep
  // their case, so the name on disk is exactly the one the index gives.
  return objects / std::string(hash.substr(0, 2)) / std::string(hash);
}

std::expected<AssetIndexFiles, std::string> read_asset_index(const InstallContext& ctx, const downloads::Cancel& cancel,
                                                             const versions::AssetIndexRef& index,
                                                             const stdfs::path& game_dir) {
  // The id becomes a file name below, so it is checked before any folder is made or request sent.
  if (auto ok = check_plain_id(index.id, "индекса ассетов"); !ok) return std::unexpected(std::move(ok.error()));
  const stdfs::path assets = game_dir / "assets";
  const stdfs::path indexes = assets / "indexes";
  const stdfs::path objects = assets / "objects";
  std::error_code ec;
  // Folders that already exist are no error for create_directories, so a repeated install passes
  // through here unchanged.
  stdfs::create_directories(indexes, ec);
  if (ec) return std::unexpected(str_cat("Не удалось создать папку indexes: ", ec.message()));
  stdfs::create_directories(objects, ec);
  if (ec) return std::unexpected(str_cat("Не удалось создать папку objects: ", ec.message()));

  const stdfs::path index_file = indexes / (index.id + ".json");
  std::string text;
  // A kept index that is not the one the description names (cut short, changed) is fetched again.
  bool kept = stdfs::exists(index_file, ec);
  // Only a SHA-1 of full length can reject the kept file. When the description gives none, or one
  // of another length, an existing index is used as it is.
  if (kept && index.sha1 && index.sha1->size() == 40) {
    auto have = hashing::compute_file_sha1(index_file);
    // The computed digest is in lower case, so the expected one is lowered before comparing. A
    // file that cannot be hashed also counts as not kept and is fetched again.
    kept = have && *have == text::ascii_lower(*index.sha1);
  }
  if (kept) {
    auto read = fs::read_whole_file(index_file);
    if (!read) return std::unexpected(str_cat("Ошибка чтения индекса: ", error_text(read.error())));
    text = std::move(*read);
  } else {
    // A cancel is looked at only before going to the network. With a kept index the function still
    // succeeds, and the walk over the objects notices the cancel.
    if (cancel.cancelled()) return std::unexpected(std::string(kCancelledText));
    auto fetched = http::http_get_text(ctx.client, index.url, kMaxAttempts, ctx.sleep);
    if (!fetched) return std::unexpected(std::move(fetched.error()));
    text = std::move(*fetched);
    if (auto w = replace_file_text(index_file, text); !w)
      return std::unexpected(str_cat("Не удалось сохранить индекс: ", w.error()));
  }
  auto parsed = json::from_text<AssetIndexJson>(text);
  if (!parsed) return std::unexpected(str_cat("Ошибка разбора индекса ассетов: ", parsed.error()));
  return AssetIndexFiles{std::move(*parsed), objects};
}

std::expected<void, std::string> submit_asset_objects(TaskGroup& group, const InstallContext& ctx,
                                                      const downloads::DownloadEnv& env, const AssetIndexFiles& files,
                                                      std::string_view progress_id, std::uint64_t job_total,
                                                      const downloads::ByteCounter& counter) {
  std::error_code ec;
  std::unordered_set<std::string> requested;
  // Read only: what a files check found is remembered there, by path, size and time.
  const auto hashes = FileHashCache::open(ctx.folders);
  // True only when the cache holds a digest for the file's present size and time and that digest
  // differs. A file the cache does not know gives false and is taken as present, which spares
  // hashing thousands of objects on each install.
  auto known_damaged = [&hashes](const stdfs::path& target, const std::string& hash) {
    const auto known = hashes->known_sha1(target);
    return known && *known != text::ascii_lower(hash);
  };
  for (const auto& [name, object] : files.index.objects) {
    // A failed group ends the walk without an error from here; download_assets then returns what
    // group.wait() reports.
    if (group.failed()) break;
    if (env.cancel.token.cancelled()) return std::unexpected(std::string(kCancelledText));
    auto file = asset_object_file(files.objects, object.hash);
    // An entry whose hash cannot name a file is passed over: nothing is fetched for it and its
    // size is not counted.
    if (!file) continue;
    stdfs::path target = std::move(*file);
    // One object named twice is fetched once; the second name counts as present. A present
    // object known to differ from its name goes to the download, which replaces it.
    if (requested.contains(object.hash) || (stdfs::exists(target, ec) && !known_damaged(target, object.hash))) {
      // Adding the size lets progress move on for objects that need no transfer. With a start of
      // 100 and a present object of 50, the counter stands at 150 before a byte of it is received.
      counter->fetch_add(object.size);
      continue;
    }
    // Noted before the task runs, because the file may not exist yet when a second name with the
    // same hash comes up in the walk.
    requested.insert(object.hash);
    // The task copies the environment, counter, address and hash, but holds ctx by reference and
    // progress_id as a view. Both must stay alive until the group's tasks have ended.
    group.submit(
        [&ctx, env, counter, progress_id, job_total, url = asset_object_url(ctx.assets_origin, object.hash),
         target = std::move(target), hash = object.hash]() -> std::expected<void, std::string> {
          // In a group shared with the jars, a crash still names the asset step.
          try {
            std::error_code dir_ec;
            // Several tasks may need the same two-character folder at once; finding it already
            // made is no error.
            stdfs::create_directories(target.parent_path(), dir_ec);
            if (dir_ec) return std::unexpected(str_cat("Не удалось создать папку: ", dir_ec.message()));
            // The object's name doubles as its expected SHA-1, so the hash is handed to the
            // download along with the address.
            auto r = downloads::download_file(env, ctx.client,
                                              {.url = url, .target = target, .progress_id = progress_id,
                                               .job_total = job_total, .policy = http::RequestPolicy::files(kMaxAttempts),
                                               .counter = counter, .sha1 = hash});
            if (!r) return std::unexpected(std::move(r.error()));
            return {};
          } catch (const std::exception& e) {
            return std::unexpected(text::fill(kAssetTaskCrashText, e.what()));
          }
        },
        object.size);
  }
  return {};
}

std::expected<void, std::string> download_assets(const InstallContext& ctx, const downloads::Cancel& cancel,
                                                 const versions::AssetIndexRef& index, const stdfs::path& game_dir,
                                                 std::string_view progress_id, std::uint64_t job_total,
                                                 std::uint64_t start_count) {
  // The index is settled before the group exists, so a bad id or a failed fetch ends the step with
  // no task started.
  auto files = read_asset_index(ctx, cancel, index, game_dir);
  if (!files) return std::unexpected(std::move(files.error()));
  const downloads::ByteCounter counter = downloads::new_byte_counter(start_count);
  TaskGroup group(kParallelTransfers, std::string(kAssetTaskCrashText));
  // Built after the group because it takes the group's abort bit. Together with the caller's
  // token, this lets a download see a stop from either side.
  const downloads::DownloadEnv env{ctx.events, ctx.sleep, {cancel.token, group.abort_bit()}};
  // A cancelled walk returns its own text at once. A walk that finished, or broke off on a failed
  // group, gets its result from wait().
  if (auto walked = submit_asset_objects(group, ctx, env, *files, progress_id, job_total, counter); !walked) return walked;
  return group.wait();
}

}  // namespace tarnwick::install
