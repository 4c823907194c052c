/*
 * Writes a Desktop Entry file that starts the launcher with one profile.
 * create_profile_desktop_shortcut finds the profile by id, asks the ShortcutHost for the desktop
 * folder and the executable, picks a file name and writes the text from desktop_entry_text. The
 * command passes through two layers in a fixed order: desktop_exec_argument quotes each argument,
 * then escape_value escapes the finished line, because a reader undoes them in reverse.
 */
#include "services/profiles/shortcut.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/fs.hpp"
#include "core/text.hpp"
#include "platform/known_folders.hpp"
#include "services/profiles/store.hpp"

namespace tarnwick::profiles {
namespace stdfs = std::filesystem;

namespace {

// lstat looks at the entry itself, so a link whose target is missing still counts as taken.
bool entry_taken(const stdfs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// "\s", "\n", "\t", "\r" and "\\" as the Desktop Entry rules write them in a value.
std::string escape_value(std::string_view v) {
  std::string out;
  for (char c : v) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

struct SystemShortcutHost : ShortcutHost {
  std::optional<stdfs::path> desktop_dir() const override { return platform::desktop_dir(); }
  std::expected<stdfs::path, std::string> executable() const override {
    std::error_code ec;
    // On Linux this link names the running executable, so the result depends on neither argv[0]
    // nor the current folder.
    auto p = stdfs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected(ec.message());
    return p;
  }
};

}  // namespace

// The host is built on the first call and lives until the program ends, so callers may keep the
// reference.
const ShortcutHost& system_shortcut_host() {
  static const SystemShortcutHost host;
  return host;
}

std::string sanitize_shortcut_name(std::string_view name) {
  // Invalid bytes are replaced first, so the loop below can take 0xC2 as the start of a two-byte
  // character. "a/b:c" becomes "a_b_c", while letters outside ASCII are copied byte by byte
  // unchanged.
  const std::string valid = text::is_valid_utf8(name) ? std::string(name) : text::decode_utf8_lossy(name);
  std::string out;
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const auto c = static_cast<unsigned char>(valid[i]);
    if (c < 0x20 || c == 0x7f || std::string_view("\"*/:<>?\\|").find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back('_');
    } else if (c == 0xc2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(valid[i + 1]) <= 0x9f) {
      out.push_back('_');  // U+0080 to U+009F
      // Skips the second byte too, so the pair gives one "_" and no stray continuation byte stays
      // in the name.
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string desktop_exec_argument(std::string_view arg) {
  std::string body;
  for (char c : arg) {
    // A single "%" starts a field code in an Exec line. "100%" becomes "100%%" and needs no
    // quotes.
    if (c == '%') body += "%%";
    else body.push_back(c);
  }
  // An empty argument is quoted as well, since without the quotes it would vanish from the command
  // line.
  const bool reserved = body.empty() || body.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
  if (!reserved) return body;
  std::string quoted = "\"";
  for (char c : body) {
    // These four keep a special meaning inside double quotes, so "a$b" is written as "a\$b", with
    // the quotes included.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::string desktop_entry_text(std::string_view display_name, const stdfs::path& executable,
                               std::string_view profile_id, const std::optional<std::string>& icon) {
  const std::string exec = desktop_exec_argument(text::decode_utf8_lossy(executable.native())) + " " +
                           desktop_exec_argument("--launch-profile") + " " + desktop_exec_argument(profile_id);
  std::string out = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  out += "Name=" + escape_value(display_name) + "\n";
  // Quoting turns "$" in a path into "\$", and escape_value doubles that backslash, so the file
  // holds "\\$". Swapping the two steps would leave the quoting backslashes unescaped.
  out += "Exec=" + escape_value(exec) + "\n";
  out += "Path=" + escape_value(text::decode_utf8_lossy(executable.parent_path().native())) + "\n";
  if (icon) out += "Icon=" + escape_value(*icon) + "\n";
  out += "Terminal=false\nCategories=Game;\n";
  return out;
}

std::expected<std::string, std::string> create_profile_desktop_shortcut(const Folders& folders,
                                                                        std::string_view profile_id,
                                                                        const ShortcutHost& host) {
  // Surrounding blanks are dropped before the lookup, and an id of blanks alone is refused.
  const std::string_view id = text::trim(profile_id);
  if (id.empty()) return std::unexpected(std::string("Не указан идентификатор сборки"));
  auto profiles = get_profiles(folders);
  if (!profiles) return std::unexpected(profiles.error());
  // Points into the profiles vector, which must stay alive and unchanged until the text is built.
  // The list is sorted by creation time, so with duplicate ids the oldest profile wins.
  const ProfileSummary* profile = nullptr;
  for (const auto& p : *profiles)
    if (p.id == id) {
      profile = &p;
      break;
    }
  if (!profile) return std::unexpected(std::string("Сборка не найдена"));

  auto desktop = host.desktop_dir();
  if (!desktop) return std::unexpected(std::string("Не удалось определить папку рабочего стола"));
  std::error_code ec;
  stdfs::create_directories(*desktop, ec);
  if (ec) return std::unexpected("Не удалось создать папку рабочего стола: " + ec.message());
  auto exe = host.executable();
  if (!exe) return std::unexpected("Не удалось определить путь к лаунчеру: " + exe.error());
  if (!exe->has_parent_path()) return std::unexpected(std::string("Не удалось определить рабочую папку лаунчера"));

  // Only the file name is sanitized; the Name entry keeps the display name, with characters such
  // as "/" intact.
  const std::string base = sanitize_shortcut_name(profile->name) + " - Tarnwick";
  stdfs::path file = *desktop / (base + ".desktop");
  if (entry_taken(file)) {
    bool found = false;
    // The name without a number counts as the first, so the next shortcut for the same name gets "
    // (2)".
    for (int n = 2; n <= 99 && !found; ++n) {
      const stdfs::path numbered = *desktop / (base + " (" + std::to_string(n) + ").desktop");
      if (!entry_taken(numbered)) {
        file = numbered;
        found = true;
      }
    }
  }

  const std::string body = desktop_entry_text(profile->name + " - Tarnwick", *exe, profile->id, profile->icon_path);
  // A link standing at the name is replaced, never written through.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0755);
  if (fd < 0) return std::unexpected(std::generic_category().message(errno));
  int error = fs::write_all(fd, body);
  // The mode given to open is reduced by the umask and ignored for an existing file, so the
  // executable bits are set explicitly here.
  if (!error && ::fchmod(fd, 0755) != 0) error = errno;
  // close can be the first call to report a failed write. It runs even after an earlier error, and
  // the earlier error is the one kept.
  if (::close(fd) != 0 && !error) error = errno;
  if (error) return std::unexpected(std::generic_category().message(error));
  if (!text::is_valid_utf8(file.native())) return std::unexpected(std::string("Путь к ярлыку не в UTF-8"));
  return file.native();
}

}  // namespace tarnwick::profiles
