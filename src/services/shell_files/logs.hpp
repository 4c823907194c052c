#pragma once
// The launcher log for diagnostics: "launcher.log" in the process's current folder, read as it is.
#include <filesystem>
#include <string>

namespace tarnwick::shell_files {

inline const std::filesystem::path launcher_log_file = "launcher.log";

// The log's text; "Логи пусты или файл не найден" when it is missing, unreadable or not UTF-8.
std::string get_launcher_logs_file(const std::filesystem::path& log = launcher_log_file);
// The same, with "Логи пусты" as the fallback.
std::string get_launcher_logs(const std::filesystem::path& log = launcher_log_file);

}  // namespace tarnwick::shell_files
