#pragma once
// Running a Forge or NeoForge installer: a "--help" probe tells which options it understands, the
// mode follows from them, and the installer runs with the managed Java against the game folder.
// Both starts go through the injected process runner with the game's environment, so none of the
// launcher's secrets reaches downloaded code. A finished run becomes the install's error text here
// when the installer did not succeed.
//
//   auto run = run_forge_installer(spec, jar);
//   if (!run) return run.error();
//   if (auto ok = check_installer_result(*run, game_dir); !ok) return ok.error();
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/process.hpp"
#include "services/downloads/download_file.hpp"
#include "services/loaders/forge_installer_jar.hpp"

namespace tarnwick::loaders {

inline constexpr std::string_view kInstallerLogFile = "installer.jar.log";
inline constexpr std::size_t kLogTailLines = 30;

struct InstallerRunSpec {
  const process::Runner& runner;
  std::filesystem::path java;  // the runtime's bin/java (javaw.exe on Windows has no meaning here)
  std::filesystem::path game_dir;
  std::string mirror;                    // the Forge mirror address, passed after "--mirror" as it stands
  std::vector<std::string> environment;  // "NAME=value" entries of both starts
  downloads::EventSink events;           // "[Forge]" console lines
};

// Probes the installer (in the launcher's own folder; a probe that cannot start counts as printing
// nothing), chooses the mode and runs it in the game folder:
//   java -jar <jar> --installClient <game>   when the help names "--installClient", or names neither
//   java -jar <jar> --installServer          when it names only "--installServer"
// followed by "--mirror" and the mirror address when the help names "--mirror". Every path the
// installer gets (the game folder, the jar, Java) is absolute, a relative custom game folder
// included. The jar's SHA-1 is checked once more right before the run. Errors: "Ошибка запуска
// Forge installer: {}" when the installer cannot start, and the changed-jar refusal of
// CheckedInstaller.
std::expected<process::Output, std::string> run_forge_installer(const InstallerRunSpec& spec,
                                                                const CheckedInstaller& jar);

// Success for exit code 0. Otherwise "Forge installer завершился ошибкой (exit code: N). stdout: …\n
// stderr: …\ninstaller.jar.log (последние строки):\n…" with both outputs whole and the last 30
// lines of <game>/installer.jar.log (empty when it is missing, unreadable or not UTF-8).
std::expected<void, std::string> check_installer_result(const process::Output& run,
                                                        const std::filesystem::path& game_dir);

// "exit code: " and the code in decimal, or in lower-case hexadecimal after "0x" when its highest
// bit is set (Windows status codes); a signal death is 128 plus the signal.
std::string installer_status_text(std::uint32_t code);

// The last `count` lines of a log text (line feeds split, a carriage return before one dropped, no
// empty line after a final one), joined with line feeds.
std::string log_tail(std::string_view log, std::size_t count);

}  // namespace tarnwick::loaders
