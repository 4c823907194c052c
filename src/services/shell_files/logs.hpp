#pragma once
// The launcher log for diagnostics: "launcher.log" in the process's current folder, read as it is.
#include <filesystem>
#include <string>

namespace tarnwick::shell_files {

inline const std::filesystem::path launcher_log_file = "launcher.log";

// The log's text; "Логи пусты или файл не найден" when it is missing, unreadable or not UTF-8.
std::string launcher_logs_file_text(const std::filesystem::path& log);
// The same, with "Логи пусты" as the fallback.
std::string launcher_logs_text(const std::filesystem::path& log);

// The commands: the same for `launcher_log_file`.
std::string get_launcher_logs_file();
std::string get_launcher_logs();

}  // namespace tarnwick::shell_files
