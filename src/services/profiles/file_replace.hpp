#pragma once
// Reading a file whole, and replacing a file in a profile folder whole: the new bytes go to a temporary file in the same
// folder, reach stable storage and are renamed over the target, so the target holds either its old
// or its new content at every moment, also when the process dies half-way.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tarnwick::profiles {

// The whole content of a file.
std::expected<std::string, std::error_code> read_file_bytes(const std::filesystem::path& path);

// Replaces (or creates) `target` with `bytes`. An existing target keeps its permission bits.
std::error_code replace_file_contents(const std::filesystem::path& target, std::string_view bytes);

// The same for a file that may be a symbolic link (an options.txt shared between builds): the link
// stays and its final target is replaced, atomically, beside itself. A link chain that does not end
// (a loop) fails with "too many levels of symbolic links".
std::error_code replace_file_contents_through_links(const std::filesystem::path& target, std::string_view bytes);

// Removes the temporary files that replacements of `target` by processes no longer running left
// beside it (a writer killed before its rename). Those of running processes stay.
void remove_stale_temporaries(const std::filesystem::path& target);

// Copies the regular file `from` over `to` the same way; a source that is a folder fails with
// "is a directory", and copying a file onto itself leaves it as it is.
std::error_code copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tarnwick::profiles
