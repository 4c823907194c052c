/*
 * Turns start at login on or off by creating or removing a desktop entry in the autostart folder.
 * sync_autostart finds the running executable and calls sync, which asks is_enabled for the
 * present state, lets plan choose a step and carries it out through enable or disable. Nothing is
 * cached: the entry's presence on disk is the state.
 */
#include "platform/autostart.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include <unistd.h>

#include "core/fs.hpp"
#include "core/text.hpp"

namespace tarnwick::platform::autostart {

namespace fs = std::filesystem;

namespace {

// One argument of an Exec key: quoted, with the characters that stay special inside quotes escaped.
std::string quote_exec_argument(std::string_view arg) {
  // A path /opt/a$b becomes "/opt/a\$b", with the quotes included.
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// A desktop-file string value: "%" is a field code prefix in Exec, and backslashes are escapes of the
// value itself.
std::string escape_value(std::string_view v) {
  // Runs after quote_exec_argument, because a reader undoes the value's escapes before the
  // quoting. The backslash added there is therefore doubled here: $ becomes \$ and then \\$.
  std::string out;
  for (char c : v) {
    if (c == '%') out += "%%";
    else if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else out.push_back(c);
  }
  return out;
}

std::string error_text(const std::error_code& ec) { return ec.message(); }

}  // namespace

fs::path autostart_dir(const Folders& folders) {
  // With no usable home folder the entry goes under the root's ".config", as it always has.
  return (folders.config.empty() ? fs::path("/.config") : folders.config) / "autostart";
}

fs::path entry_path(const fs::path& dir) { return dir / (std::string(entry_name) + ".desktop"); }

std::string desktop_entry(const fs::path& exe) {
  std::string out;
  out += "[Desktop Entry]\n";
  out += "Type=Application\n";
  out += "Version=1.0\n";
  out += "Name=" + std::string(entry_name) + "\n";
  out += "Comment=" + std::string(entry_name) + " startup script\n";
  out += "Exec=" + escape_value(quote_exec_argument(exe.native())) + "\n";
  out += "StartupNotify=false\n";
  out += "Terminal=false\n";
  return out;
}

// Looks at the entry itself without following a link, so a dangling symbolic link counts as
// enabled. A missing entry or folder is a plain false, not an error.
std::expected<bool, std::string> is_enabled(const fs::path& dir) {
  std::error_code ec;
  const auto st = fs::symlink_status(entry_path(dir), ec);
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
    return std::unexpected(text::fill("{}: {}", tarnwick::fs::display(entry_path(dir)), error_text(ec)));
  return fs::exists(st);
}

// Writes a temporary file and renames it over the entry, so a half-written entry never appears
// under the final name. The temporary file sits in the same folder because rename cannot cross
// file systems.
std::expected<void, std::string> enable(const fs::path& dir, const fs::path& exe) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(text::fill("{}: {}", tarnwick::fs::display(dir), error_text(ec)));
  const fs::path target = entry_path(dir);
  fs::path temp = dir / ("." + target.filename().native() + ".tmp-" + std::to_string(::getpid()));
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << desktop_entry(exe);
    out.flush();
    if (!out) {
      // Saved first, since removing the file may overwrite errno.
      const int e = errno;
      fs::remove(temp, ec);
      return std::unexpected(text::fill("{}: {}", tarnwick::fs::display(temp), std::strerror(e)));
    }
  }
  fs::rename(temp, target, ec);
  if (ec) {
    // A separate code keeps the rename's error for the message below.
    std::error_code ignored;
    fs::remove(temp, ignored);
    return std::unexpected(text::fill("{}: {}", tarnwick::fs::display(target), error_text(ec)));
  }
  return {};
}

// Removing an entry that is not there succeeds.
std::expected<void, std::string> disable(const fs::path& dir) {
  std::error_code ec;
  fs::remove(entry_path(dir), ec);
  if (ec && ec != std::errc::no_such_file_or_directory)
    return std::unexpected(text::fill("{}: {}", tarnwick::fs::display(entry_path(dir)), error_text(ec)));
  return {};
}

// When the present state could not be read, a wanted entry is still created, while an unwanted one
// is left alone.
Step plan(const std::expected<bool, std::string>& present, bool wanted) {
  if (!present) return wanted ? Step::create : Step::none;
  if (*present == wanted) return Step::none;
  return wanted ? Step::create : Step::remove;
}

// Returns the step taken, or the error of the step that failed. An entry already present is not
// rewritten when wanted, whatever path its Exec line holds.
std::expected<Step, std::string> sync(const fs::path& dir, const fs::path& exe, bool wanted) {
  const Step step = plan(is_enabled(dir), wanted);
  if (step == Step::create) {
    if (auto r = enable(dir, exe); !r) return std::unexpected(r.error());
  } else if (step == Step::remove) {
    if (auto r = disable(dir); !r) return std::unexpected(r.error());
  }
  return step;
}

void sync_autostart(const Folders& folders, bool autostart_enabled) {
  std::error_code ec;
  // On Linux this link names the running binary, however it was started.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    std::fprintf(stderr, "%s\n", text::fill(sync_failed_line, error_text(ec)).c_str());
    return;
  }
  if (auto r = sync(autostart_dir(folders), exe, autostart_enabled); !r)
    std::fprintf(stderr, "%s\n", text::fill(sync_failed_line, r.error()).c_str());
}

}  // namespace tarnwick::platform::autostart
