#pragma once
// The launcher's streaming ZIP writer (backups, exports): deflate entries streamed straight into one
// file, every entry with the same DOS time (UTC) and mode 0644 made by Unix, no directory entries.
// ZIP64 only where 32 bits do not hold a value: an entry begun with an expected size that may not
// fit gets 64-bit sizes; an entry past 4 GiB into the archive, a central directory past it and more
// than 65534 entries get their ZIP64 records. An archive without any of these is written exactly as
// a plain ZIP. An entry begun as small whose data then grows past 4 GiB less one byte fails with
// "Large file option has not been set". `finish` flushes the file to stable storage.
//
// Failures come in two kinds. One entry's own limit (its data past 4 GiB less one byte) spoils only
// that entry: `discard_entry` cuts the archive back to where the entry began and the writer goes on.
// Everything else (a failed write to the file, the archive itself past its limit) leaves the writer
// unusable; `last_system_error` then tells a full disk from other errors.
#include <cstdint>
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace tarnwick::zip {

inline constexpr std::string_view zip_large_file_error = "Large file option has not been set";

// Which entries carry the UTF-8 name flag: all of them (backups), or only those whose name holds a
// byte outside ASCII.
enum class Utf8Flag { always, non_ascii };

class StreamWriter {
 public:
  // Creates the file exclusively (it must not exist); the error is the system's.
  static std::expected<StreamWriter, std::error_code> create(const std::filesystem::path& path, int level,
                                                             std::chrono::system_clock::time_point mtime,
                                                             Utf8Flag utf8 = Utf8Flag::always);
  StreamWriter(StreamWriter&&) noexcept;
  StreamWriter& operator=(StreamWriter&&) noexcept;
  // Closes the file without finishing it; the caller removes what is left.
  ~StreamWriter();

  // The text of each failure is the system's or the writer's.
  // `expected_size`: the bytes the caller means to write (0 when unknown and small).
  std::expected<void, std::string> begin_entry(std::string_view name, std::uint64_t expected_size = 0);
  std::expected<void, std::string> write(std::string_view data);
  std::expected<void, std::string> end_entry();
  // Drops the entry begun last and not yet ended, as if it had never been begun. Fails (with the
  // text of the failure that spoilt it) when the writer is no longer usable.
  std::expected<void, std::string> discard_entry();
  // True once a failure other than one entry's own limit has happened.
  bool broken() const noexcept;
  // The system's error of the failed write, empty when the failure was the writer's own.
  std::error_code last_system_error() const noexcept;
  // Writes the central directory and closes the file.
  std::expected<void, std::string> finish();

  // The DOS date (high 16 bits) and time (low 16 bits) of a moment in UTC; 1980-01-01 00:00:00
  // outside the DOS range.
  static std::uint32_t dos_date_time(std::chrono::system_clock::time_point t);

 private:
  struct State;
  explicit StreamWriter(std::unique_ptr<State> s);
  std::unique_ptr<State> state_;
};

}  // namespace tarnwick::zip
