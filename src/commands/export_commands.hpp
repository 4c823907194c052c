#pragma once
// Exporting a profile: its file tree, the dry run and the archive.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/row.hpp"
#include "commands/seams.hpp"  // the injected time of a call
#include "services/export/archive.hpp"
#include "services/export/selection.hpp"

namespace tarnwick::commands::export_group {

inline constexpr std::string_view export_progress_event = "export-progress";
inline constexpr std::string_view export_finished_event = "export-finished";

std::expected<exporting::ExportPreview, std::string> preview_export(const Folders& folders, std::string_view build_id,
                                                                    std::vector<std::string> selected,
                                                                    std::vector<std::string> ignores,
                                                                    std::optional<std::string> format);

// Writes the archive in the task that runs it, sending "export-progress" while it plans and copies
// and "export-finished" with the result at its successful end.
std::expected<exporting::ExportResult, std::string> export_build(Env& env, std::string_view build_id,
                                                                 std::vector<std::string> selected,
                                                                 std::vector<std::string> ignores,
                                                                 std::string_view format,
                                                                 std::optional<std::string> out_path,
                                                                 std::chrono::system_clock::time_point now);

inline constexpr CommandDef commands[] = {
    row<"list_build_files", Kind::sync, &exporting::list_build_files, "buildId">(),
    row<"preview_export", Kind::async, &preview_export, "buildId", "selected", "ignores", "format?">(),
    row<"export_build", Kind::async, &export_build, "buildId", "selected", "ignores", "format", "outPath?">(),
};

}  // namespace tarnwick::commands::export_group
