/*
 * Serialises access to each config file inside the process and falls back to a backup copy when
 * the main file can't be used. A lock object finds or creates a shared, counted entry for its
 * path, then waits on that entry's own mutex. The plain read and write functions take this lock
 * and hand over to the `_locked` forms, which do the file work and take no lock themselves. An
 * update holds one lock across its read, change and write.
 */
#include "services/profiles/config_store.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "core/fs.hpp"
#include "core/json.hpp"
#include "core/record_file.hpp"
#include "core/text.hpp"
#include "services/settings/files.hpp"

namespace tarnwick::profiles {
namespace stdfs = std::filesystem;

// ---- the lock table ------------------------------------------------------------------------------

struct ConfigLock::Entry {
  std::mutex mutex;
  std::size_t users = 0;  // holders and waiters; guarded by the table mutex
};

namespace {

std::mutex& table_mutex() {
  static std::mutex m;
  return m;
}

std::unordered_map<std::string, std::unique_ptr<ConfigLock::Entry>>& table() {
  static std::unordered_map<std::string, std::unique_ptr<ConfigLock::Entry>> t;
  return t;
}

// Normalisation is purely lexical, so the file need not exist: "/p/x/../config.json" and
// "/p/config.json" give one key. If no absolute path can be formed, the path as given is
// normalised instead.
std::string lock_key(const stdfs::path& path) {
  std::error_code ec;
  const stdfs::path abs = stdfs::absolute(path, ec);
  return (ec ? path : abs).lexically_normal().native();
}

}  // namespace

ConfigLock::ConfigLock(const stdfs::path& config_path) : key_(lock_key(config_path)) {
  {
    std::lock_guard guard(table_mutex());
    auto& slot = table()[key_];
    if (!slot) slot = std::make_unique<Entry>();
    entry_ = slot.get();
    // Counted before waiting, so the entry can't be erased while this thread is blocked on it.
    ++entry_->users;
  }
  // Waits outside the table mutex; otherwise one long-held config would stall the locks of all
  // others. The mutex is not recursive: a thread must not lock the same config twice.
  entry_->mutex.lock();
}

ConfigLock::~ConfigLock() {
  entry_->mutex.unlock();
  std::lock_guard guard(table_mutex());
  // With a holder and one waiter the count is 2; the first to leave makes it 1 and the entry
  // stays, the second makes it 0 and frees it.
  if (--entry_->users == 0) table().erase(key_);
}

// ---- reading and writing -------------------------------------------------------------------------

std::expected<InstanceConfig, std::string> read_instance_config_locked(const stdfs::path& config_path) {
  const std::optional<std::string> main_text = [&]() -> std::optional<std::string> {
    auto t = fs::read_utf8_file(config_path);
    if (t) return std::move(*t);
    return std::nullopt;
  }();
  // Stays true when parsing fails below, and so picks the error text if the backup can't be read
  // either.
  const bool main_usable = main_text && !text::is_blank(*main_text);
  if (main_usable) {
    if (auto rec = json::from_text<InstanceConfig>(*main_text)) return rec;
  }

  const stdfs::path backup = settings::backup_path_of(config_path);
  auto backup_text = fs::read_utf8_file(backup);
  if (!backup_text) {
    if (main_usable)
      return std::unexpected(text::fill("Ошибка разбора config.json {}: невалидный JSON (backup: {})",
                                        fs::display(config_path), backup_text.error()));
    return std::unexpected(text::fill("Не удалось прочитать config.json {}: отсутствует файл и backup ({})",
                                      fs::display(config_path), backup_text.error()));
  }
  auto rec = json::from_text<InstanceConfig>(*backup_text);
  if (!rec)
    return std::unexpected(
        text::fill("Ошибка разбора config.json backup {}: {}", fs::display(backup), rec.error()));
  (void)write_instance_config_locked(config_path, *rec);
  return rec;
}

std::expected<void, std::string> write_instance_config_locked(const stdfs::path& config_path,
                                                              const InstanceConfig& config) {
  return fs::AtomicFile(config_path).write(config);
}

std::expected<InstanceConfig, std::string> read_instance_config(const stdfs::path& config_path) {
  ConfigLock lock(config_path);
  return read_instance_config_locked(config_path);
}

std::expected<void, std::string> write_instance_config(const stdfs::path& config_path, const InstanceConfig& config) {
  ConfigLock lock(config_path);
  return write_instance_config_locked(config_path, config);
}

std::expected<InstanceConfig, std::string> read_profile_config(const stdfs::path& profile_dir) {
  return read_instance_config(profile_dir / "config.json");
}

std::expected<InstanceConfig, std::string> update_profile_config(const stdfs::path& profile_dir,
                                                                 const std::function<void(InstanceConfig&)>& change) {
  const stdfs::path path = profile_dir / "config.json";
  ConfigLock lock(path);
  auto config = read_instance_config_locked(path);
  if (!config) return config;
  // Runs with the lock held, so the callback must not call the locking functions for this same
  // config.
  change(*config);
  if (auto written = write_instance_config_locked(path, *config); !written) return std::unexpected(written.error());
  return config;
}

bool has_profile_config(const stdfs::path& profile_dir) {
  std::error_code ec;
  const stdfs::path config = profile_dir / "config.json";
  // The link itself is examined, so a dangling symlink still counts as present.
  if (stdfs::exists(stdfs::symlink_status(config, ec))) return true;
  return stdfs::exists(stdfs::symlink_status(settings::backup_path_of(config), ec));
}

}  // namespace tarnwick::profiles
