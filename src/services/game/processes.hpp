#pragma once
// The system's process list as the running-game checks read it, and the tests on it: whether a
// process id is alive and whether some Java process runs a game client. Every check takes a fresh
// snapshot; nothing is cached.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::game {

struct ProcessEntry {
  std::uint32_t pid = 0;
  std::string name;          // the executable's name
  std::string command_line;  // the arguments joined with one blank, ill-formed UTF-8 replaced
};

// Takes one snapshot of every process.
using ProcessSnapshot = std::function<std::vector<ProcessEntry>()>;

// The processes under `proc_root` (a /proc tree): each numeric folder's "comm" and "cmdline". A
// process whose files cannot be read keeps what could be read (an empty command line).
std::vector<ProcessEntry> read_process_list(const std::filesystem::path& proc_root);
// The snapshot of this system's /proc.
ProcessSnapshot system_processes();

// The executable name is "java" or "javaw", or contains "java.exe" or "javaw.exe" (ASCII letters
// compared without case).
bool is_java_process_name(std::string_view name);
// The command line carries a client marker, or "main" and "minecraft" with "natives" or
// "--accesstoken" (without case).
bool looks_like_minecraft_client(std::string_view command_line);

bool process_exists(const std::vector<ProcessEntry>& snapshot, std::uint64_t pid);
// A Java process other than `skip` (0: none skipped) that runs a game client.
bool find_running_minecraft_client(const std::vector<ProcessEntry>& snapshot, std::uint64_t skip);

}  // namespace tarnwick::game
