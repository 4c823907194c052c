/*
 * Starts the jar up to twice, a help probe and then the real run, and turns a non-zero exit into
 * one error text. The probe's output decides the arguments of the second start, and each start
 * comes right after a hash check of the jar, so a changed file ends the call early. An installer
 * that ran and failed still counts as a result here: its exit code is judged only when the caller
 * hands the output to the result check, which adds the end of the log in the game folder.
 */
#include "services/loaders/forge_installer_run.hpp"

#include <cstdio>
#include <deque>

#include "core/fs.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "services/install/console_line.hpp"
#include "services/install/context.hpp"

namespace tarnwick::loaders {

std::expected<process::Output, std::string> run_forge_installer(const InstallerRunSpec& spec,
                                                                const CheckedInstaller& jar) {
  // The installer runs in the game folder and is also handed that folder: a relative path would be
  // resolved twice, once from the launcher's folder and again from inside the game folder. So the
  // game folder, the jar and Java (unless it is a bare name for the search path) go absolute.
  const auto absolute = [](const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::path out = std::filesystem::absolute(p, ec);
    // If the path cannot be made absolute it is used as given. The normal form is worked out on
    // the text alone, so "a/./b/../c" becomes "a/c" without a look at the disk or at links.
    return ec ? p : out.lexically_normal();
  };
  const std::filesystem::path game_dir = absolute(spec.game_dir);
  const std::filesystem::path java = spec.java.has_parent_path() ? absolute(spec.java) : spec.java;
  const std::string jar_text = absolute(jar.path()).string();
  // The probe runs the jar's code too.
  if (auto same = jar.still_same(); !same) return std::unexpected(std::move(same.error()));
  const auto probe = spec.runner.run(
      {.program = java, .args = {"-jar", jar_text, "--help"}, .environment = spec.environment});
  std::string help;
  // Both streams are searched and the probe's exit code is not looked at, so help printed to
  // stderr or with an error code still counts. A probe that fails to start leaves `help` empty,
  // all three flags false and the client fallback chosen.
  if (probe) help = text::decode_utf8_lossy(probe->out) + text::decode_utf8_lossy(probe->err);
  const bool client = help.find("--installClient") != std::string::npos;
  const bool server = help.find("--installServer") != std::string::npos;
  const bool mirror = help.find("--mirror") != std::string::npos;
  const std::string game_text = text::decode_utf8_lossy(game_dir.string());

  if (mirror) install::emit_console_line(spec.events, str_cat("[Forge] Installer mirror: ", spec.mirror));
  std::vector<std::string> args{"-jar", jar_text};
  if (client) {
    install::emit_console_line(spec.events, "[Forge] Installer mode: --installClient");
    args.insert(args.end(), {"--installClient", game_text});
  } else if (server) {
    install::emit_console_line(spec.events, "[Forge] Installer mode: --installServer (cwd=game_dir)");
    args.push_back("--installServer");
  } else {
    install::emit_console_line(spec.events, "[Forge] Installer mode: fallback --installClient");
    args.insert(args.end(), {"--installClient", game_text});
  }
  if (mirror) args.insert(args.end(), {"--mirror", spec.mirror});

  // The probe takes time and runs foreign code, so the first check no longer vouches for the file
  // by now.
  if (auto same = jar.still_same(); !same) return std::unexpected(std::move(same.error()));
  auto run = spec.runner.run(
      {.program = java, .args = std::move(args), .working_dir = game_dir, .environment = spec.environment});
  if (!run) return std::unexpected(str_cat("Ошибка запуска Forge installer: ", run.error()));
  return run;
}

std::string installer_status_text(std::uint32_t code) {
  // An exit code of -1073741819 arrives here as 3221225477, has the top bit set and reads "exit
  // code: 0xc0000005"; 1 reads "exit code: 1". The longest text, "0x" and eight digits, fits the
  // buffer with its terminator.
  if (code & 0x80000000u) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", code);
    return str_cat("exit code: ", hex);
  }
  return str_cat("exit code: ", code);
}

std::string log_tail(std::string_view log, std::size_t count) {
  std::deque<std::string_view> lines;
  while (!log.empty()) {
    const std::size_t lf = log.find('\n');
    std::string_view line = log.substr(0, lf);
    // A last line without a line feed keeps its carriage return.
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // At most `count` views are held between lines, however long the log: with 2, "a\nb\nc\n"
    // leaves "b" and "c". The views point into `log`, so they are joined into an own string before
    // returning.
    if (lines.size() > count) lines.pop_front();
    log = lf == std::string_view::npos ? std::string_view{} : log.substr(lf + 1);
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

std::expected<void, std::string> check_installer_result(const process::Output& run,
                                                        const std::filesystem::path& game_dir) {
  const int code = run.exit_code();
  if (code == 0) return {};
  std::string tail;
  // A log that cannot be used only leaves the tail empty, so the installer's own failure is still
  // reported.
  if (auto log = fs::read_whole_file(game_dir / kInstallerLogFile); log && text::is_valid_utf8(*log))
    tail = log_tail(*log, kLogTailLines);
  return std::unexpected(str_cat("Forge installer завершился ошибкой (", installer_status_text(static_cast<std::uint32_t>(code)),
                                 "). stdout: ", text::decode_utf8_lossy(run.out), "\nstderr: ",
                                 text::decode_utf8_lossy(run.err), "\ninstaller.jar.log (последние строки):\n", tail));
}

}  // namespace tarnwick::loaders
