#pragma once
// Opening folders and files with the desktop's default handler.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick::platform {

// The file manager that Windows opens folders with, and the program used here instead.
inline constexpr std::string_view windows_file_manager = "explorer";
inline constexpr std::string_view desktop_opener_program = "xdg-open";

struct Opener {
  virtual ~Opener() = default;
  // Starts the handler for `target` and returns without waiting for it; the error is the system's
  // text when the handler cannot be started.
  virtual std::expected<void, std::string> open(const std::filesystem::path& target) const = 0;
};

// Starts `xdg-open` (found on PATH) with the path as its only argument. The child is reaped in the
// background; its exit status is never read.
const Opener& system_opener();

}  // namespace tarnwick::platform
