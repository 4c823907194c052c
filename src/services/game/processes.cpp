/*
 * Turns a /proc tree into plain entries and answers questions about such a list. The tests work on
 * a snapshot the caller has already taken, so they share no state and one reading can serve
 * several of them. A game client is recognised by two tests together: the executable's name, then
 * the markers in its command line.
 */
#include "services/game/processes.hpp"

#include <charconv>
#include <iterator>
#include <system_error>

#include "core/fs.hpp"
#include "core/text.hpp"

namespace tarnwick::game {
namespace {

namespace fsys = std::filesystem;

// Kept in lower case, because they are searched for in a lowered command line; a capital letter
// here would never match.
constexpr std::string_view kClientMarkers[] = {
    "net.minecraft.client.main.main", "--gamedir",   "cpw.mods.bootstraplauncher",
    "fabric-loader",                  "org.quiltmc.loader", "minecraft.client.main",
};

// Process ids are compared as 32-bit values.
std::uint32_t low32(std::uint64_t pid) { return static_cast<std::uint32_t>(pid & 0xFFFFFFFFu); }

}  // namespace

std::vector<ProcessEntry> read_process_list(const fsys::path& proc_root) {
  std::vector<ProcessEntry> out;
  std::error_code ec;
  for (fsys::directory_iterator it(proc_root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::uint32_t pid = 0;
    // The whole folder name must be a number: "4120" is taken, while "self", "12ab" and "0" are
    // skipped.
    const auto [ptr, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (err != std::errc{} || ptr != name.data() + name.size() || pid == 0) continue;
    ProcessEntry e;
    e.pid = pid;
    std::string comm = fs::read_whole_file(it->path() / "comm").value_or("");
    if (comm.ends_with('\n')) comm.pop_back();
    e.name = text::decode_utf8_lossy(comm);
    // The arguments are separated by NUL bytes. Those at the end go first, so "java\0-jar\0"
    // becomes "java -jar" without a trailing blank.
    std::string args = fs::read_whole_file(it->path() / "cmdline").value_or("");
    while (!args.empty() && args.back() == '\0') args.pop_back();
    for (char& c : args)
      if (c == '\0') c = ' ';
    e.command_line = text::decode_utf8_lossy(args);
    out.push_back(std::move(e));
  }
  return out;
}

ProcessSnapshot system_processes() {
  return [] { return read_process_list("/proc"); };
}

bool is_java_process_name(std::string_view name) {
  const std::string n = text::ascii_lower(name);
  return n.find("javaw.exe") != std::string::npos || n.find("java.exe") != std::string::npos || n == "javaw" ||
         n == "java";
}

bool looks_like_minecraft_client(std::string_view command_line) {
  const std::string l = text::ascii_lower(command_line);
  for (auto m : kClientMarkers)
    if (l.find(m) != std::string::npos) return true;
  auto has = [&](std::string_view w) { return l.find(w) != std::string::npos; };
  return has("main") && has("minecraft") && (has("natives") || has("--accesstoken"));
}

bool process_exists(const std::vector<ProcessEntry>& snapshot, std::uint64_t pid) {
  if (pid == 0) return false;
  for (const auto& p : snapshot)
    if (p.pid == low32(pid)) return true;
  return false;
}

bool find_running_minecraft_client(const std::vector<ProcessEntry>& snapshot, std::uint64_t skip) {
  for (const auto& p : snapshot) {
    // Skipping is by id alone, so children of the skipped process are still tested.
    if (skip != 0 && p.pid == low32(skip)) continue;
    if (is_java_process_name(p.name) && looks_like_minecraft_client(p.command_line)) return true;
  }
  return false;
}

}  // namespace tarnwick::game
