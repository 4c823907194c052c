#pragma once
// The vanilla install: from a version description, the client jar (<game>/<id>.jar), the libraries
// and natives jars (at most 12 transfers at a time, natives unpacked), the assets, and last the
// description itself, verbatim, as versions/<id>/<id>.json: the file that makes the version count
// as installed. Steps report themselves as "[Vanilla]" console lines, bytes as "download-progress"
// under the version id.
//
// Each install clears the process-wide cancel flag for itself and holds a cancel token of its own,
// so a cancel stops every install running at that moment and an install started later does not
// revive them.
#include <expected>
#include <string>
#include <string_view>

#include "services/downloads/download_file.hpp"
#include "services/install/context.hpp"

namespace tarnwick::install {

// The command bodies.
std::expected<void, std::string> install_version(const InstallContext& ctx, std::string_view version_id,
                                                 std::string_view version_url);
std::expected<void, std::string> install_local_version(const InstallContext& ctx, std::string_view version_id);

// Fetches the description (6 attempts) and installs it; also used for a loader's base version.
std::expected<void, std::string> install_version_from_url(const InstallContext& ctx, std::string_view version_id,
                                                          std::string_view version_url);

// Installs from the description text; the cancel flag is not touched here.
std::expected<void, std::string> install_version_files(const InstallContext& ctx, const downloads::Cancel& cancel,
                                                       std::string_view version_id, std::string_view description);

}  // namespace tarnwick::install
