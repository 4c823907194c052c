/*
 * Turns a name from outside into a list of plain components, or refuses it with an error text. The
 * checks on the start of the name run first, then one pass splits it, and the joined form is built
 * from the accepted components, so both forms agree.
 */
#include "core/safe_path.hpp"


#include "core/str_cat.hpp"

namespace tarnwick::fs {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::unexpected<std::string> refuse(std::string_view name) {
  return std::unexpected(str_cat("Недопустимый путь: '", name, "'"));
}

}  // namespace

std::filesystem::path SafeRelativePath::under(const std::filesystem::path& root) const {
  std::filesystem::path p = root;
  for (const auto& c : components_) p /= c;
  return p;
}

std::expected<SafeRelativePath, std::string> make_safe_relative(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return refuse(name);
  if (is_separator(name.front())) return refuse(name);  // a root, or a UNC prefix
  if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') return refuse(name);  // a drive

  SafeRelativePath out;
  std::size_t start = 0;
  // After a last component `start` becomes size + 1 and ends the loop; after a trailing separator
  // it equals the size and gives one empty part, which is dropped. "a//.\b" gives "a" and "b".
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    std::string_view part = name.substr(start, end - start);
    if (part == "..") return refuse(name);
    if (!part.empty() && part != ".") out.components_.emplace_back(part);
    start = end + 1;
  }
  if (out.components_.empty()) return refuse(name);
  for (const auto& c : out.components_) {
    if (!out.generic_.empty()) out.generic_ += '/';
    out.generic_ += c;
  }
  return out;
}

}  // namespace tarnwick::fs
