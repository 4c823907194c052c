#pragma once
// The ZIP writer of profile backups: deflate entries streamed straight into one file, every entry
// with the same DOS time (UTC) and mode 0644, no directory entries, no ZIP64 entries. An entry or an
// archive offset past 4 GiB less one byte fails with "Large file option has not been set"; only the
// entry count may grow past 65535 (a ZIP64 end record is then written).
#include <cstdint>
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace tarnwick::profiles {

inline constexpr std::string_view zip_large_file_error = "Large file option has not been set";

class BackupZipWriter {
 public:
  // Creates the file exclusively (it must not exist); the error is the system's.
  static std::expected<BackupZipWriter, std::error_code> create(const std::filesystem::path& path, int level,
                                                                std::chrono::system_clock::time_point mtime);
  BackupZipWriter(BackupZipWriter&&) noexcept;
  BackupZipWriter& operator=(BackupZipWriter&&) noexcept;
  // Closes the file without finishing it; the caller removes what is left.
  ~BackupZipWriter();

  // Each failure below leaves the writer unusable; the text is the system's or the writer's.
  std::expected<void, std::string> begin_entry(std::string_view name);
  std::expected<void, std::string> write(std::string_view data);
  std::expected<void, std::string> end_entry();
  // Writes the central directory and closes the file.
  std::expected<void, std::string> finish();

  // The DOS date (high 16 bits) and time (low 16 bits) of a moment in UTC; 1980-01-01 00:00:00
  // outside the DOS range.
  static std::uint32_t dos_date_time(std::chrono::system_clock::time_point t);

 private:
  struct State;
  explicit BackupZipWriter(std::unique_ptr<State> s);
  std::unique_ptr<State> state_;
};

}  // namespace tarnwick::profiles
