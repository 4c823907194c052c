/*
 * Loads ".env" files into the process environment and guards that environment with one shared
 * mutex. load_file opens a file, checks who can change it, reads it whole and hands the text to
 * Parser, which applies each assignment through set_env and records its name. child_environment
 * later uses the recorded names to keep those variables from started programs. The search
 * functions choose the files and their order; they load with override on, so a later file wins
 * over an earlier one. The mutex is not recursive, so no function here may call get_env or set_env
 * while holding it.
 */
#include "core/dotenv.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <vector>
#include <system_error>

#include "core/dotenv_search.hpp"

#ifndef TARNWICK_BUILD_PROJECT_DIR
#define TARNWICK_BUILD_PROJECT_DIR ""
#endif

extern char** environ;

namespace tarnwick::dotenv {
namespace {

namespace stdfs = std::filesystem;

// getenv and setenv are not safe against each other; every access in the launcher goes through here.
std::shared_mutex& env_mutex() {
  static std::shared_mutex m;
  return m;
}

// The names a ".env" file has set, under env_mutex().
std::set<std::string>& loaded_names() {
  static std::set<std::string> names;
  return names;
}

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}
// An assigned name may contain a dot but a reference may not: "$A.B" expands A and keeps ".B" as
// text, while "${A.B}" fails the parse.
bool is_sub_name_char(char c) { return is_name_char(c) && c != '.'; }
bool is_space(char c) { return c == ' ' || c == '\t'; }

// Reads one ".env" text line by line; every assignment is applied before the next line is read, so a
// reference to a name set earlier in the file sees its value.
class Parser {
 public:
  // Keeps only a view of the text, so the caller's string must outlive the parser.
  Parser(std::string_view text, bool override_existing) : s_(text), override_(override_existing) {}

  bool run() {
    // Skips a UTF-8 byte order mark, which would otherwise make the first line fail as a bad name.
    if (s_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    while (pos_ < s_.size()) {
      if (!line()) return false;
    }
    return true;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
  bool override_;

  bool at_end() const { return pos_ >= s_.size(); }
  char peek() const { return at_end() ? '\0' : s_[pos_]; }
  void skip_blanks() {
    while (!at_end() && is_space(s_[pos_])) ++pos_;
  }
  // A carriage return ends the line only before a newline or at the end of the text; elsewhere it
  // is an ordinary character.
  bool at_line_end() const { return at_end() || s_[pos_] == '\n' || (s_[pos_] == '\r' && (pos_ + 1 >= s_.size() || s_[pos_ + 1] == '\n')); }
  void skip_line_end() {
    if (!at_end() && s_[pos_] == '\r') ++pos_;
    if (!at_end() && s_[pos_] == '\n') ++pos_;
  }
  void skip_rest_of_line() {
    while (!at_end() && s_[pos_] != '\n') ++pos_;
    if (!at_end()) ++pos_;
  }
  // After a closing quote only blanks and a comment may follow.
  bool finish_line() {
    skip_blanks();
    if (peek() == '#') {
      skip_rest_of_line();
      return true;
    }
    if (!at_line_end()) return false;
    skip_line_end();
    return true;
  }

  // Handles one assignment, comment or blank line and leaves pos_ at the start of the next. A
  // false result ends the whole run. A quoted value may spread over several lines of the file.
  bool line() {
    skip_blanks();
    if (at_line_end()) {
      skip_line_end();
      return true;
    }
    if (peek() == '#') {
      skip_rest_of_line();
      return true;
    }
    // "export" is a prefix only when a blank follows it, so "exported=1" and "export=1" set
    // variables of those names.
    if (s_.substr(pos_).starts_with("export") && pos_ + 6 < s_.size() && is_space(s_[pos_ + 6])) {
      pos_ += 6;
      skip_blanks();
    }
    std::size_t start = pos_;
    while (!at_end() && is_name_char(s_[pos_])) ++pos_;
    if (pos_ == start) return false;
    std::string name(s_.substr(start, pos_ - start));
    // Blanks on either side of "=" are dropped: "A = b" sets A to "b".
    skip_blanks();
    if (peek() != '=') return false;
    ++pos_;
    skip_blanks();
    std::string value;
    if (peek() == '\'') {
      ++pos_;
      // Single quotes take everything literally up to the next quote, newlines included, with no
      // escapes or references.
      std::size_t close = s_.find('\'', pos_);
      if (close == std::string_view::npos) return false;
      value = std::string(s_.substr(pos_, close - pos_));
      pos_ = close + 1;
      if (!finish_line()) return false;
    } else if (peek() == '"') {
      ++pos_;
      if (!double_quoted(value)) return false;
      if (!finish_line()) return false;
    } else {
      if (!unquoted(value)) return false;
    }
    // Reached only once the line has parsed to its end, so a faulty line sets nothing itself.
    assign(name, value);
    return true;
  }

  // $NAME or ${NAME}; pos_ is just past the '$'. An unknown name expands to nothing; a lone '$' stays.
  bool substitution(std::string& out) {
    if (peek() == '{') {
      std::size_t close = s_.find('}', pos_);
      if (close == std::string_view::npos) return false;
      std::string_view name = s_.substr(pos_ + 1, close - pos_ - 1);
      for (char c : name) {
        // This also stops a brace left open on one line from pairing with one further down, since
        // a newline is no name character.
        if (!is_sub_name_char(c)) return false;
      }
      out += get_env(name).value_or("");
      pos_ = close + 1;
      return true;
    }
    std::size_t start = pos_;
    while (!at_end() && is_sub_name_char(s_[pos_])) ++pos_;
    if (pos_ == start) {
      out += '$';
      return true;
    }
    out += get_env(s_.substr(start, pos_ - start)).value_or("");
    return true;
  }

  // Starts just past the opening quote and stops just past the closing one. Raw newlines stay in
  // the value.
  bool double_quoted(std::string& out) {
    while (!at_end()) {
      char c = s_[pos_++];
      if (c == '"') return true;
      if (c == '\\') {
        if (at_end()) return false;
        char e = s_[pos_++];
        switch (e) {
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case '\\': out += '\\'; break;
          case '"': out += '"'; break;
          case '\'': out += '\''; break;
          case '$': out += '$'; break;
          case '\n': break;  // a backslash at the end of a line joins the lines
          default:
            // An unknown escape keeps its backslash, so "\d" stays as two characters.
            out += '\\';
            out += e;
        }
        continue;
      }
      if (c == '$') {
        if (!substitution(out)) return false;
        continue;
      }
      out += c;
    }
    return false;  // no closing quote
  }

  bool unquoted(std::string& out) {
    while (!at_line_end()) {
      char c = s_[pos_];
      // "#" opens a comment only at the start of the value or after a blank: "a#b" stays whole,
      // while "a #b" becomes "a" once the trailing blank is trimmed.
      if (c == '#' && (out.empty() || is_space(out.back()))) {
        while (!at_end() && s_[pos_] != '\n') ++pos_;
        break;
      }
      ++pos_;
      // A backslash takes the next character as it is, so "\#" and "\$" lose their special
      // meaning. At the end of a line it has nothing to escape and stays in the value.
      if (c == '\\' && !at_line_end()) {
        out += s_[pos_++];
        continue;
      }
      if (c == '$') {
        if (!substitution(out)) return false;
        continue;
      }
      out += c;
    }
    while (!out.empty() && is_space(out.back())) out.pop_back();
    skip_line_end();
    return true;
  }

  void assign(const std::string& name, const std::string& value) {
    // A variable kept here is not recorded as coming from a file, so this load does not hide it
    // from child programs.
    if (!override_ && get_env(name).has_value()) return;
    set_env(name, value);
    // Taken only after set_env has returned, because set_env locks the same mutex.
    std::unique_lock lock(env_mutex());
    loaded_names().insert(name);
  }
};

std::string errno_text(int err) { return std::error_code(err, std::system_category()).message(); }

// Why an entry is not the player's alone: owned by another account (root aside), or writable by
// its group or by anyone. Nothing when only the player (or root) can change it.
std::optional<std::string> foreign_entry(const struct stat& st) {
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return "owned by uid " + std::to_string(st.st_uid);
  // Mode 0644 passes and 0664 does not. A folder open to everyone, such as one with mode 1777, is
  // turned down as well.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return std::string("writable by others");
  return std::nullopt;
}

// Why the opened ".env" might be another account's words: the file itself, the folder it was
// found in, and the folder it really lies in (when reached through a link). Nothing when neither
// can be changed by anyone but the player or root.
std::optional<std::string> untrusted_reason(int fd, const stdfs::path& file) {
  struct stat st {};
  // Asks about the open descriptor rather than the path, so the answer concerns the very file that
  // will be read, even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) return errno_text(errno);
  // The non-blocking open in load_file returns at once on a named pipe instead of waiting for a
  // writer; the pipe is then refused here, as is a folder.
  if (!S_ISREG(st.st_mode)) return std::string("not a regular file");
  if (auto why = foreign_entry(st)) return *why;
  // A bare file name has no parent path, and stat on an empty path would fail, so "." takes its
  // place.
  std::vector<stdfs::path> folders{file.has_parent_path() ? file.parent_path() : stdfs::path(".")};
  std::error_code ec;
  if (const stdfs::path real = stdfs::canonical(file, ec); !ec) folders.push_back(real.parent_path());
  for (const stdfs::path& folder : folders) {
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) return "its folder " + folder.string() + ": " + errno_text(errno);
    if (auto why = foreign_entry(dir)) return "its folder " + folder.string() + " is " + *why;
  }
  return std::nullopt;
}

bool is_regular_entry(const stdfs::path& p) {
  std::error_code ec;
  return stdfs::is_regular_file(p, ec);
}
// Also true for a link whose target is gone, because symlink_status looks at the link itself.
bool entry_exists(const stdfs::path& p) {
  std::error_code ec;
  return stdfs::exists(stdfs::symlink_status(p, ec)) || stdfs::exists(p, ec);
}

// Passes over missing and non-regular entries silently, before load_file could print a line about
// them.
void load_if_regular(const stdfs::path& p) {
  if (is_regular_entry(p)) load_file(p, true);
}

// Goes from the current folder to its parent and then to the source folder, so the source folder's
// values win. Without a current folder there is nothing to resolve these against.
void fixed_relative_files(const SearchRoots& roots) {
  if (!roots.current_dir) return;
  const stdfs::path& cur = *roots.current_dir;
  load_if_regular(cur / ".env");
  load_if_regular(cur / ".." / ".env");
  load_if_regular(cur / roots.source_folder / ".env");
}

// The executable's side is searched second, so its values replace those found from the current
// folder.
void both_upward_searches(const SearchRoots& roots) {
  if (roots.current_dir) find_dotenv_upwards(*roots.current_dir);
  if (roots.exe_dir) find_dotenv_upwards(*roots.exe_dir);
}

}  // namespace

std::optional<std::string> get_env(std::string_view name) {
  // getenv needs a closing NUL, which a string_view does not promise.
  std::string key(name);
  std::shared_lock lock(env_mutex());
  const char* v = std::getenv(key.c_str());
  if (v == nullptr) return std::nullopt;
  // Copied while the lock is held, since a later setenv may invalidate the pointer.
  return std::string(v);
}

void set_env(std::string_view name, std::string_view value) {
  std::string key(name);
  std::string val(value);
  std::unique_lock lock(env_mutex());
  ::setenv(key.c_str(), val.c_str(), 1);
}

void set_helper_env(std::string_view name, std::string_view value) {
  set_env(name, value);
  std::unique_lock lock(env_mutex());
  loaded_names().insert(std::string(name));
}

std::vector<std::string> names_from_env_files() {
  std::shared_lock lock(env_mutex());
  return {loaded_names().begin(), loaded_names().end()};
}

std::vector<std::string> environment_entries() {
  std::shared_lock lock(env_mutex());
  std::vector<std::string> out;
  // environ itself can be null, for instance after clearenv, hence the first test.
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
  return out;
}

std::vector<std::string> child_environment(const std::vector<std::string>& entries,
                                           const std::vector<std::string>& names_from_env_files) {
  constexpr std::string_view private_prefix = "TARNWICK_";
  constexpr std::string_view secret_names[] = {"MS_CLIENT_SECRET"};
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const auto& e : entries) {
    // "PATH=/bin" gives "PATH"; an entry without "=" counts as a name in full, because substr
    // accepts npos as a length.
    const std::string_view name = std::string_view(e).substr(0, e.find('='));
    if (name.starts_with(private_prefix)) continue;
    if (std::ranges::find(secret_names, name) != std::end(secret_names)) continue;
    // A recorded name is dropped altogether, even if the process had inherited the variable: the
    // file's value replaced the inherited one, which is not kept.
    if (std::ranges::find(names_from_env_files, name) != names_from_env_files.end()) continue;
    out.push_back(e);
  }
  return out;
}

std::vector<std::string> child_environment() { return child_environment(environment_entries(), names_from_env_files()); }

void unset_env(std::string_view name) {
  std::string key(name);
  std::unique_lock lock(env_mutex());
  ::unsetenv(key.c_str());
}

bool load_file(const stdfs::path& file, bool override_existing) {
  // Plain POSIX reads: a folder or an unreadable entry simply fails the load.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // A ".env" steers where the launcher sends the player's passwords and tokens and what its
  // children run: one that another account wrote, or could have, is never loaded.
  if (auto why = untrusted_reason(fd, file)) {
    ::close(fd);
    const std::string line = "[Tarnwick] .env skipped: " + file.string() + " (" + *why + ")\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return false;
  }
  std::string text;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A signal may interrupt the read before any data arrives; that is no failure, so the read
      // is tried again.
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // The whole file is in memory before the first assignment, so a read error changes no variable,
  // while a parse error leaves the earlier lines applied.
  return Parser(text, override_existing).run();
}

void find_dotenv_upwards(const stdfs::path& folder) {
  stdfs::path dir = folder;
  for (int tried = 0; tried < 16; ++tried) {
    stdfs::path candidate = dir / ".env";
    if (is_regular_entry(candidate)) {
      load_file(candidate, true);
      // The search ends at the first regular ".env" even when load_file refuses it or cannot parse
      // it; no parent is tried in its place.
      return;
    }
    stdfs::path parent = dir.parent_path();
    // The root folder is its own parent, and a relative path such as "a" has an empty one; either
    // ends the climb.
    if (parent.empty() || parent == dir) return;
    dir = parent;
  }
}

void load_dotenv_walking_up(const stdfs::path& folder) { find_dotenv_upwards(folder); }

// A folder that cannot be found leaves its field unset, and the searches then skip it.
SearchRoots process_roots() {
  SearchRoots roots;
  std::error_code ec;
  stdfs::path cur = stdfs::current_path(ec);
  if (!ec && !cur.empty()) roots.current_dir = cur;
  stdfs::path exe = stdfs::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) roots.exe_dir = exe.parent_path();
  roots.build_project_dir = stdfs::path(TARNWICK_BUILD_PROJECT_DIR);
  return roots;
}

// A ".env" in the current folder is usually read twice: the second pass puts its values back over
// those found from the executable's folder.
void load_entry_env_files(const SearchRoots& roots) {
  both_upward_searches(roots);
  fixed_relative_files(roots);
}

void load_env_files(const SearchRoots& roots) {
  both_upward_searches(roots);
  fixed_relative_files(roots);
  // The build folders come last and so win. An empty path must be skipped, because joining it with
  // ".env" would name the current folder's file.
  if (!roots.build_project_dir.empty()) {
    load_if_regular(roots.build_project_dir / ".env");
    load_if_regular(roots.build_project_dir.parent_path() / ".env");
  }
}

// Here the current folder comes last and wins. Testing for mere existence lets a folder named
// ".env" reach load_file, which reports it as skipped, where load_if_regular would say nothing.
void load_build_dir_files(const SearchRoots& roots) {
  auto load_if_exists = [](const stdfs::path& p) {
    if (entry_exists(p)) load_file(p, true);
  };
  if (!roots.build_project_dir.empty()) {
    load_if_exists(roots.build_project_dir / ".env");
    load_if_exists(roots.build_project_dir.parent_path() / ".env");
  }
  if (roots.current_dir) load_if_exists(*roots.current_dir / ".env");
}

void load_env_files() { load_env_files(process_roots()); }

void load_build_dir_dotenv() {
  static std::once_flag once;
  // Threads that arrive during the first load wait for it to finish, so on return the variables
  // are in place.
  std::call_once(once, [] { load_build_dir_files(process_roots()); });
}

}  // namespace tarnwick::dotenv
