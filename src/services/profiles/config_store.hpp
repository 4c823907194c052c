#pragma once
// A profile's config.json: the reader that repairs it from its ".bak" copy, the atomic writer, and
// one lock per config file so that the play-time flush, a read-repair and the main thread's edits of
// the same config.json never interleave (no update is lost, and a repair never puts an older record
// back over a newer one).
//
// Every reader and writer of config.json in this process goes through these functions.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "services/profiles/records.hpp"

namespace tarnwick::profiles {

// Holds the lock of one config.json (keyed by its absolute, normalised path) while it lives. The
// functions below take it themselves; hold one only to keep a config steady across other file work
// (a folder rename), and then call the `_locked` forms, which assume the lock is held.
class ConfigLock {
public:
  explicit ConfigLock(const std::filesystem::path& config_path);
  ConfigLock(const ConfigLock&) = delete;
  ConfigLock& operator=(const ConfigLock&) = delete;
  ~ConfigLock();

  struct Entry;

private:
  std::string key_;
  Entry* entry_ = nullptr;
};

// Reads the config.json at `config_path`. An unusable main file (missing, unreadable, blank, not
// parsing) falls back to "<path>.bak"; a record read from the copy is written back to the main path
// (a failure of that repair is silent). Errors:
//   "Ошибка разбора config.json {}: невалидный JSON (backup: {})"    the main file did not parse, no copy
//   "Не удалось прочитать config.json {}: отсутствует файл и backup ({})"   neither file could be read
//   "Ошибка разбора config.json backup {}: {}"                     the copy did not parse
std::expected<InstanceConfig, std::string> read_instance_config(const std::filesystem::path& config_path);
std::expected<InstanceConfig, std::string> read_instance_config_locked(const std::filesystem::path& config_path);

// Writes the record's file form atomically (the old file becomes "config.json.bak"); the atomic
// writer's error text unchanged.
std::expected<void, std::string> write_instance_config(const std::filesystem::path& config_path,
                                                       const InstanceConfig& config);
std::expected<void, std::string> write_instance_config_locked(const std::filesystem::path& config_path,
                                                              const InstanceConfig& config);

// <profile_dir>/config.json read as read_instance_config does, under the profile's lock.
std::expected<InstanceConfig, std::string> read_profile_config(const std::filesystem::path& profile_dir);

// Reads <profile_dir>/config.json, applies `change` and writes the result, all under the profile's
// lock; answers the record written. A read or write error is answered unchanged.
std::expected<InstanceConfig, std::string> update_profile_config(const std::filesystem::path& profile_dir,
                                                                 const std::function<void(InstanceConfig&)>& change);

// True when an entry named config.json or config.json.bak, of any kind, exists in `profile_dir`.
bool has_profile_config(const std::filesystem::path& profile_dir);

}  // namespace tarnwick::profiles
