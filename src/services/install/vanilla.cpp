#include "services/install/vanilla.hpp"

#include <limits>
#include <optional>

#include "core/cancel.hpp"
#include "core/fs.hpp"
#include "core/safe_path.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "core/zip.hpp"
#include "services/install/assets.hpp"
#include "services/install/console_line.hpp"
#include "services/install/library_jobs.hpp"
#include "services/install/library_select.hpp"
#include "services/install/task_group.hpp"
#include "services/settings/folders.hpp"
#include "services/versions/version_detail.hpp"

namespace tarnwick::install {

namespace stdfs = std::filesystem;

namespace {

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::unexpected<std::string> cancelled() { return std::unexpected(std::string(kCancelledText)); }

// The bytes the whole install expects: the client, each allowed library's artifact and its one
// natives classifier of this system, and the asset index's total.
std::uint64_t total_size(const versions::VersionDetail& d, std::string_view os) {
  std::uint64_t total = d.downloads->client.size;
  const std::string key = natives_classifier_key(os);
  for (const auto& lib : d.libraries) {
    if (!library_rules_allow(lib, os)) continue;
    if (lib.downloads.artifact) total = add_saturating(total, lib.downloads.artifact->size);
    if (lib.downloads.classifiers && !lib.downloads.classifiers->empty()) {
      auto it = lib.downloads.classifiers->find(key);
      if (it != lib.downloads.classifiers->end()) total = add_saturating(total, it->second.size);
    }
  }
  if (d.assetIndex && d.assetIndex->totalSize) total = add_saturating(total, *d.assetIndex->totalSize);
  return total;
}

}  // namespace

std::expected<void, std::string> install_version_files(const InstallContext& ctx, const downloads::Cancel& cancel,
                                                       std::string_view version_id, std::string_view description) {
  auto detail = versions::parse_version_detail(description);
  if (!detail) return std::unexpected(str_cat("Ошибка разбора описания версии: ", detail.error()));
  if (!detail->downloads) return std::unexpected(std::string("Описание версии не содержит downloads (не ванильная версия)"));
  if (auto ok = check_plain_id(version_id, "версии"); !ok) return ok;
  const std::string os = ctx.os;

  auto game = settings::game_dir(ctx.folders);
  if (!game) return std::unexpected(std::move(game.error()));
  const stdfs::path libraries = *game / "libraries";
  const stdfs::path versions_dir = *game / "versions";
  std::error_code ec;
  if (stdfs::create_directories(*game, ec); ec) return std::unexpected(str_cat("Не удалось создать папку игры: ", ec.message()));
  if (stdfs::create_directories(libraries, ec); ec)
    return std::unexpected(str_cat("Не удалось создать папку библиотек: ", ec.message()));
  if (stdfs::create_directories(versions_dir, ec); ec)
    return std::unexpected(str_cat("Не удалось создать папку версий: ", ec.message()));
  sweep_dead_partials(*game, {version_id});

  JarFetcher run{&ctx, {ctx.events, ctx.sleep, cancel}, std::string(version_id), total_size(*detail, os),
                 downloads::new_byte_counter(), false, FileHashCache::open(ctx.folders)};
  emit_console_line(ctx.events, text::fill("[Vanilla] Итоговый размер загрузки (jar+lib+natives+assets): {} байт",
                                           std::to_string(run.total)));

  // One queue for the whole install, the largest files first: the client jar, the libraries and
  // natives, and the asset objects (queued as soon as the index is read, which happens while the
  // jars arrive), at most 12 transfers at once. The steps' lines keep their order.
  TaskGroup group(kParallelTransfers, "Ошибка задачи загрузки библиотек: {}");
  const JarFetcher tasks = in_group(run, group);
  const auto& client_info = detail->downloads->client;
  const stdfs::path client_jar = *game / (run.progress_id + ".jar");
  emit_console_line(ctx.events, text::fill("[Vanilla] Загрузка клиентского JAR в {}", fs::display(client_jar)));
  group.submit(
      [tasks, &client_info, client_jar]() -> std::expected<void, std::string> {
        auto jar = downloads::download_file(
            tasks.env, tasks.ctx->client,
            {.url = client_info.url, .target = client_jar, .progress_id = tasks.progress_id, .job_total = tasks.total,
             .policy = http::RequestPolicy::files(kMaxAttempts), .counter = tasks.counter,
             .sha1 = client_info.sha1 ? std::optional<std::string_view>(*client_info.sha1) : std::nullopt});
        if (!jar) return std::unexpected(std::move(jar.error()));
        return {};
      },
      client_info.size);
  // What was hashed stays known, also when the install failed; a cache that cannot be written
  // costs speed only.
  auto finish = [&]() {
    auto done = group.wait();
    (void)run.hashes->save();
    return done;
  };

  const stdfs::path natives_root = versions_dir / run.progress_id / "natives";
  // An early stop drops the group, which stops the transfers under way.
  if (stdfs::create_directories(natives_root, ec); ec)
    return std::unexpected(str_cat("Не удалось создать папку natives: ", ec.message()));

  emit_console_line(ctx.events, "[Vanilla] Загрузка библиотек и natives (параллельно)");
  submit_game_libraries(group, tasks, *detail, libraries, natives_root, version_id, os);

  if (detail->assetIndex) {
    emit_console_line(ctx.events, text::fill("[Vanilla] Загрузка ассетов из {}", detail->assetIndex->url));
    auto index = read_asset_index(ctx, cancel, *detail->assetIndex, *game);
    // A jar that failed meanwhile tells what went wrong first.
    if (!index) {
      if (group.failed()) return finish();
      return std::unexpected(std::move(index.error()));
    }
    if (auto walked = submit_asset_objects(group, ctx, tasks.env, *index, version_id, run.total, run.counter); !walked) {
      if (group.failed()) return finish();
      return walked;
    }
  }
  if (auto done = finish(); !done) return done;

  emit_console_line(ctx.events, "[Vanilla] Сохранение json-описания версии и финализация установки");
  // A cancel that came after the last download still leaves the version uninstalled.
  if (cancel.cancelled()) return cancelled();
  const stdfs::path version_dir = versions_dir / run.progress_id;
  stdfs::create_directories(version_dir, ec);
  if (auto w = replace_file_text(version_dir / (run.progress_id + ".json"), description); !w)
    return std::unexpected(str_cat("Не удалось сохранить описание версии: ", w.error()));
  return {};
}

std::expected<void, std::string> install_version_from_url(const InstallContext& ctx, std::string_view version_id,
                                                          std::string_view version_url) {
  const downloads::Cancel cancel{CancelToken::for_job(ctx.asked_at), nullptr};
  if (auto ok = check_plain_id(version_id, "версии"); !ok) return ok;
  emit_console_line(ctx.events, text::fill("[Vanilla] Начало установки версии {}\nURL манифеста: {}", version_id, version_url));
  if (cancel.cancelled()) return cancelled();
  auto text = http::http_get_text(ctx.client, version_url, kMaxAttempts, ctx.sleep);
  if (!text) return std::unexpected(std::move(text.error()));
  return install_version_files(ctx, cancel, version_id, *text);
}

std::expected<void, std::string> install_version(const InstallContext& ctx, std::string_view version_id,
                                                 std::string_view version_url) {
  return install_version_from_url(ctx, version_id, version_url);
}

std::expected<void, std::string> install_local_version(const InstallContext& ctx, std::string_view version_id) {
  const downloads::Cancel cancel{CancelToken::for_job(ctx.asked_at), nullptr};
  if (auto ok = check_plain_id(version_id, "версии"); !ok) return ok;
  auto versions_dir = settings::game_versions_dir(ctx.folders);
  if (!versions_dir) return std::unexpected(std::move(versions_dir.error()));
  const stdfs::path file = *versions_dir / version_id / (std::string(version_id) + ".json");
  auto text = fs::read_whole_file(file);
  if (!text)
    return std::unexpected(text::fill("Не найден {}: {}. Импортируйте кастомную версию или установите из списка.",
                                      fs::display(file), error_text(text.error())));
  emit_console_line(ctx.events, text::fill("[Vanilla] Установка локальной версии {}", version_id));
  return install_version_files(ctx, cancel, version_id, *text);
}

}  // namespace tarnwick::install
