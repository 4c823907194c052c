/*
 * Turns a profile folder into either a tree for choosing or a flat list of files to export. Both
 * walks start at the root, look at each entry without following links, and name what they find
 * through normalize_export_path, so their paths agree. They treat trouble differently: the tree
 * stops at the first entry it cannot examine, while the flat walk passes over it. Ignore patterns
 * affect the flat list alone, and collect_export_files applies just the patterns it is given,
 * without adding defaults.
 */
#include "services/export/selection.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "core/gitignore.hpp"
#include "core/text.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::exporting {
namespace stdfs = std::filesystem;

namespace {

// Byte order, a shorter text first when it begins the other: std::string's own order.
struct NamedNode {
  // The lower-cased name, worked out once per entry instead of at each comparison of the sort.
  std::string key;
  BuildFileNode node;
};

// lstat looks at the link itself. A path that does not exist is not a link, so a missing entry
// passes here and is dropped later by the status check in collect_export_files.
bool is_link(const stdfs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The candidate of one selected entry, or nothing when it selects nothing.
std::optional<stdfs::path> selected_candidate(const stdfs::path& root, std::string_view entry) {
  entry = text::trim(entry);
  // A blank entry selects nothing, unlike "/", which selects the whole folder; hence this test
  // comes before the slashes are stripped.
  if (entry.empty()) return std::nullopt;
  while (!entry.empty() && entry.front() == '/') entry.remove_prefix(1);
  if (entry.empty() || entry == ".") return root;  // "/" and "///" name the whole folder too
  // It must stay inside the profile folder: no ".." part, and no link on the way to it.
  stdfs::path at = root;
  std::size_t start = 0;
  // The bound includes the size so that the step past the last part ends the loop. "mods//a.jar"
  // has 11 characters: the parts are "mods", an empty one that is skipped, and "a.jar", after
  // which start is 12.
  while (start <= entry.size()) {
    const std::size_t slash = std::min(entry.find('/', start), entry.size());
    const std::string_view part = entry.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    at /= stdfs::path(std::string(part));
    // Tested after each part is added, so a link in the middle of the path is caught as well as
    // one at its end. The root itself is not tested.
    if (is_link(at)) return std::nullopt;
  }
  return at;
}

}  // namespace

// Compares whole path components without touching the disk, so "/p/ab" does not count as lying
// below "/p/a".
std::expected<std::string, std::string> normalize_export_path(const stdfs::path& root, const stdfs::path& path) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty() && std::next(r) == root.end()) break;  // a trailing separator of the root
    if (p == path.end() || *p != *r) return std::unexpected(std::string("Bad prefix"));
  }
  std::string rel;
  for (; p != path.end(); ++p) {
    if (p->empty()) continue;
    if (!rel.empty()) rel.push_back('/');
    rel += p->native();
  }
  if (!text::is_valid_utf8(rel)) return std::unexpected(std::string("Invalid UTF-8"));
  std::replace(rel.begin(), rel.end(), '\\', '/');
  std::string_view rest(rel);
  while (rest.starts_with("./")) rest.remove_prefix(2);
  // Nothing is left when `path` is the root.
  if (rest.empty()) return std::string(".");
  return std::string(rest);
}

std::expected<std::vector<BuildFileNode>, std::string> list_build_tree(const stdfs::path& root,
                                                                      const stdfs::path& folder) {
  std::error_code ec;
  stdfs::directory_iterator it(folder, ec);
  if (ec) return std::unexpected(ec.message());
  std::vector<NamedNode> nodes;
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(ec.message());
    const stdfs::directory_entry& entry = *it;
    // The entry's own status, not its target's: a link to a parent folder would otherwise make the
    // recursion endless.
    const stdfs::file_status st = entry.symlink_status(ec);
    if (ec) return std::unexpected(ec.message());
    if (stdfs::is_symlink(st)) continue;
    BuildFileNode node;
    const std::string raw_name = entry.path().filename().native();
    node.name = text::decode_utf8_lossy(raw_name);
    auto rel = normalize_export_path(root, entry.path());
    if (!rel) return std::unexpected(rel.error());
    node.path = std::move(*rel);
    if (stdfs::is_directory(st)) {
      auto children = list_build_tree(root, entry.path());
      if (!children) return std::unexpected(children.error());
      node.is_dir = true;
      // Each child folder already carries its own total, so adding one level is enough. This has
      // to happen before the children are moved.
      for (const BuildFileNode& c : *children) node.size += c.size;
      node.children = std::move(*children);
    } else {
      const std::uintmax_t size = entry.file_size(ec);
      // A size that cannot be read counts as 0 and does not fail the listing.
      node.size = ec ? 0 : size;
      ec.clear();
    }
    // Braces evaluate from left to right, so the key is taken from the name before the node is
    // moved.
    nodes.push_back({text::to_lower(node.name), std::move(node)});
  }
  // A failed increment turns the iterator into the end iterator and leaves the loop, so the error
  // has to be picked up here.
  if (ec) return std::unexpected(ec.message());
  // Names that differ only in case, such as "Mods" and "mods", have equal keys and keep the order
  // in which the folder gave them.
  std::stable_sort(nodes.begin(), nodes.end(), [](const NamedNode& a, const NamedNode& b) { return a.key < b.key; });
  std::vector<BuildFileNode> out;
  out.reserve(nodes.size());
  for (NamedNode& n : nodes) out.push_back(std::move(n.node));
  return out;
}

std::expected<std::vector<BuildFileNode>, std::string> list_build_files(const Folders& folders,
                                                                       std::string_view build_id) {
  auto dir = settings::resolve_profile_dir(folders, build_id);
  if (!dir) return std::unexpected(dir.error());
  std::error_code ec;
  const stdfs::file_status st = stdfs::status(*dir, ec);
  if (ec || !stdfs::exists(st)) return std::unexpected(std::string(folder_not_found_error));
  return list_build_tree(*dir, *dir);
}

std::vector<std::string> export_ignore_patterns(const std::vector<std::string>& user_patterns, ExportFormat format) {
  std::vector<std::string> out;
  if (format == ExportFormat::mrpack)
    for (std::string_view d : default_mrpack_ignores) out.emplace_back(d);
  for (const std::string& p : user_patterns) {
    const std::string_view t = text::trim(p);
    // Compared as exact text, so a user's "*.log" adds nothing to a ".mrpack" list that already
    // has it.
    if (t.empty() || std::find(out.begin(), out.end(), t) != out.end()) continue;
    out.emplace_back(t);
  }
  return out;
}

std::expected<std::vector<ExportFile>, std::string> collect_export_files(const stdfs::path& root,
                                                                        const std::vector<std::string>& selected,
                                                                        const std::vector<std::string>& ignores) {
  gitignore::Matcher matcher;
  for (const std::string& p : ignores) {
    const std::string_view t = text::trim(p);
    if (!t.empty()) matcher.add(t);
  }
  auto ignored = [&](const stdfs::path& p, bool is_dir) {
    // A path that cannot be normalized is reported as not ignored; the callers then meet the same
    // error when they build the relative path.
    auto rel = normalize_export_path(root, p);
    return rel && matcher.ignored(*rel, is_dir);
  };

  std::vector<ExportFile> out;
  for (const std::string& entry : selected) {
    const std::optional<stdfs::path> candidate = selected_candidate(root, entry);
    if (!candidate) continue;
    std::error_code ec;
    const stdfs::file_status st = stdfs::status(*candidate, ec);
    if (ec) continue;
    if (stdfs::is_regular_file(st)) {
      if (ignored(*candidate, false)) continue;
      const std::uintmax_t size = stdfs::file_size(*candidate, ec);
      auto rel = normalize_export_path(root, *candidate);
      // A file chosen directly ends the whole call if its path is not valid UTF-8; the folder walk
      // below skips such a file.
      if (!rel) return std::unexpected(rel.error());
      out.push_back({*candidate, std::move(*rel), ec ? 0 : size});
      continue;
    }
    if (!stdfs::is_directory(st)) continue;
    // An explicit stack replaces recursion. The order of the visit does not matter, because the
    // list is sorted at the end.
    std::vector<stdfs::path> stack{*candidate};
    while (!stack.empty()) {
      const stdfs::path dir = std::move(stack.back());
      stack.pop_back();
      // Needed for the chosen folder itself, which no parent has tested: selecting "logs" under
      // the pattern "logs/" yields nothing.
      if (ignored(dir, true)) continue;
      stdfs::directory_iterator it(dir, ec);
      if (ec) continue;
      for (; it != stdfs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const stdfs::directory_entry& e = *it;
        std::error_code kind_ec;
        const stdfs::file_status own = e.symlink_status(kind_ec);
        if (kind_ec || stdfs::is_symlink(own)) continue;
        const bool is_dir = stdfs::is_directory(own);
        if (ignored(e.path(), is_dir)) continue;
        if (is_dir) {
          stack.push_back(e.path());
          continue;
        }
        if (!stdfs::is_regular_file(own)) continue;  // a pipe or device would stall the copy
        auto rel = normalize_export_path(root, e.path());
        if (!rel) continue;
        std::error_code size_ec;
        const std::uintmax_t size = e.file_size(size_ec);
        out.push_back({e.path(), std::move(*rel), size_ec ? 0 : size});
      }
    }
  }
  // unique removes only neighbours, so sorting has to come first. Selecting both "mods" and
  // "mods/a.jar" finds that file twice, and one copy remains.
  std::stable_sort(out.begin(), out.end(), [](const ExportFile& a, const ExportFile& b) { return a.relative < b.relative; });
  out.erase(std::unique(out.begin(), out.end(),
                        [](const ExportFile& a, const ExportFile& b) { return a.relative == b.relative; }),
            out.end());
  return out;
}

}  // namespace tarnwick::exporting
