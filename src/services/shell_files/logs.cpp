/*
 * Reads the launcher log whole and turns a failure of any kind into a fixed text, so the callers
 * have no error to handle.
 */
#include "services/shell_files/logs.hpp"

#include <iterator>
#include <optional>

#include "core/fs.hpp"
#include "core/text.hpp"

namespace tarnwick::shell_files {

namespace {

std::optional<std::string> read_utf8(const std::filesystem::path& p) {
  std::error_code ec;
  // Tested before opening: a folder has no text to give, and opening a named pipe could block
  // until someone writes to it.
  if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
  auto data = tarnwick::fs::read_utf8_file(p);
  if (!data) return std::nullopt;
  return std::move(*data);
}

}  // namespace

std::string launcher_logs_file_text(const std::filesystem::path& log) {
  return read_utf8(log).value_or("Логи пусты или файл не найден");
}

std::string launcher_logs_text(const std::filesystem::path& log) { return read_utf8(log).value_or("Логи пусты"); }

std::string get_launcher_logs_file() { return launcher_logs_file_text(launcher_log_file); }

std::string get_launcher_logs() { return launcher_logs_text(launcher_log_file); }

}  // namespace tarnwick::shell_files
