#pragma once
// A location given as a path or as a "file:" URL.
#include <filesystem>
#include <string_view>

namespace tarnwick {

// "file:///a/b%20c.zip" and "file://localhost/a/b.zip" give the decoded path; any other text is
// taken as a path as it stands.
std::filesystem::path path_from_file_url(std::string_view text);

}  // namespace tarnwick
