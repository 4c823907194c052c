/*
 * Checks how a verified installer jar is started and how its outcome is reported, without running
 * any Java. The fixture writes a jar, publishes its hash on a fake server and obtains the checked
 * handle that a run requires; a scripted runner then answers the help probe and the installation
 * and keeps both commands for inspection. Further tests cover which kept jars may be reused and
 * how the error text is put together from the output, the exit code and the installer's log.
 */
#include "services/loaders/forge_installer_run.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_server.hpp"
#include "services/install/install_support.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::loaders {
namespace {

using testing::TempDir;
using testing::write_file;

// Answers the "--help" probe and the run as scripted, recording every command.
struct ScriptedRunner final : process::Runner {
  // Prints nothing, so a test that does not script the probe gets the fallback mode,
  // --installClient.
  std::expected<process::Output, std::string> probe = process::Output{.exited = true};
  std::expected<process::Output, std::string> install = process::Output{.exited = true};
  // Mutable because run() is const in the interface, yet has to record what it was given.
  mutable std::vector<process::Command> seen;

  std::expected<process::Output, std::string> run(const process::Command& c) const override {
    seen.push_back(c);
    // The probe is recognised by its last argument; any other command, even one without arguments,
    // gets the installation's answer.
    return !c.args.empty() && c.args.back() == "--help" ? probe : install;
  }
};

// Prepares one checked jar for each test. The handle and the file at `jar_path` are separate
// things: a test may rewrite the file afterwards and see whether the handle is still accepted.
class InstallerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(jar_path, "PK" + testing::bytes_of(5000));
    // The hash is taken from the file as it lies on disk, so the check below compares it with
    // exactly these bytes.
    server.route("/installer.jar.sha1", {.body = hashing::sha1_hex(*testing::read_file(jar_path))});
    auto kept = reuse_kept_installer(client, server.url("/installer.jar"), jar_path, {});
    ASSERT_TRUE(kept);
    // `jar` is empty until here, since a handle comes only from a passed check; run() dereferences
    // it and so depends on this step.
    jar.emplace(std::move(*kept));
  }
  std::expected<process::Output, std::string> run() {
    // Neither the java path nor the mirror has to exist, because the runner only records them.
    return run_forge_installer({runner, "/rt/bin/java", game, "https://mirror.example/maven", env, events.sink()}, *jar);
  }

  fakes::FakeServer server;
  http::Client client{http::shared_client_config()};
  TempDir dir{"run"};
  std::filesystem::path jar_path = dir / "forge_installers" / "1.20.1-forge-47.2.0" / "installer.jar";
  std::filesystem::path game = dir / "game";
  std::optional<CheckedInstaller> jar;
  std::vector<std::string> env{"PATH=/usr/bin", "HOME=/home/p"};
  ScriptedRunner runner;
  testing::EventLog events;
};

process::Output printed(std::string out, std::string err = "") {
  return {.out = std::move(out), .err = std::move(err), .exited = true, .code = 0};
}

// The mode is looked up in standard output and standard error joined together, with letter case
// respected. --installClient wins over --installServer, and with neither found it is used as the
// fallback. The server mode gets no folder argument and depends on the working directory instead;
// --mirror is added only if the help text names it.
TEST_F(InstallerRun, TheHelpTextChoosesTheMode) {
  const std::string j = jar_path.string(), g = game.string();
  const std::string mirror = "https://mirror.example/maven";
  struct Case {
    const char* name;
    std::expected<process::Output, std::string> probe;
    std::vector<std::string> args;
    std::vector<std::string> lines;
    bool in_game_dir_only = true;
  } cases[] = {
      {"client and server named", printed("  --installClient <dir>\n  --installServer [dir]\n"),
       {"-jar", j, "--installClient", g}, {"[Forge] Installer mode: --installClient"}},
      {"server only", printed("--installServer\n--help\n"),
       {"-jar", j, "--installServer"}, {"[Forge] Installer mode: --installServer (cwd=game_dir)"}},
      {"mirror with client", printed("--installClient --mirror <url>"),
       {"-jar", j, "--installClient", g, "--mirror", mirror},
       {"[Forge] Installer mirror: " + mirror, "[Forge] Installer mode: --installClient"}},
      {"help on stderr only", printed("", "Option --installServer\n--mirror\n"),
       {"-jar", j, "--installServer", "--mirror", mirror},
       {"[Forge] Installer mirror: " + mirror, "[Forge] Installer mode: --installServer (cwd=game_dir)"}},
      {"the two outputs joined without a separator", printed("--install", "Client"),
       {"-jar", j, "--installClient", g}, {"[Forge] Installer mode: --installClient"}},
      {"names in another letter case", printed("--installclient --MIRROR"),
       {"-jar", j, "--installClient", g}, {"[Forge] Installer mode: fallback --installClient"}},
      {"the probe prints nothing", printed(""),
       {"-jar", j, "--installClient", g}, {"[Forge] Installer mode: fallback --installClient"}},
      {"the probe cannot start", std::unexpected(std::string("Permission denied")),
       {"-jar", j, "--installClient", g}, {"[Forge] Installer mode: fallback --installClient"}},
  };
  // Commands and events are emptied for each case, so index 0 is this case's probe and index 1 its
  // installation.
  for (auto& c : cases) {
    runner.seen.clear();
    events.seen.clear();
    runner.probe = c.probe;
    ASSERT_TRUE(run()) << c.name;
    // Two commands are expected even where the probe could not start: its failure only leads to
    // the fallback mode.
    ASSERT_EQ(runner.seen.size(), 2u) << c.name;
    const auto& probe = runner.seen[0];
    EXPECT_EQ(probe.program, "/rt/bin/java") << c.name;
    EXPECT_EQ(probe.args, (std::vector<std::string>{"-jar", j, "--help"})) << c.name;
    EXPECT_EQ(probe.working_dir, std::nullopt) << c.name << ": the probe runs in the launcher's folder";
    const auto& install = runner.seen[1];
    EXPECT_EQ(install.program, "/rt/bin/java") << c.name;
    EXPECT_EQ(install.args, c.args) << c.name;
    EXPECT_EQ(install.working_dir, game) << c.name;
    EXPECT_EQ(probe.environment, env) << c.name;
    EXPECT_EQ(install.environment, env) << c.name;
    EXPECT_EQ(events.console_lines(), c.lines) << c.name;
  }
}

// A custom game folder given relative (so is everything below it) reaches the installer absolute:
// the installer runs inside that folder and would otherwise resolve it a second time from there.
TEST_F(InstallerRun, RelativeFoldersAreHandedOverAbsolute) {
  const auto cwd = std::filesystem::current_path();
  const std::filesystem::path relative_game = std::filesystem::relative(game, cwd);
  const std::filesystem::path relative_jar = std::filesystem::relative(jar_path, cwd);
  ASSERT_TRUE(relative_game.is_relative());
  auto kept = reuse_kept_installer(client, server.url("/installer.jar"), relative_jar, {});
  ASSERT_TRUE(kept);
  runner.probe = printed("--installClient");
  // The java path lies below the game folder here, so it is relative as well and has to be made
  // absolute along with the others.
  ASSERT_TRUE(run_forge_installer({runner, relative_game / "runtimes" / "bin" / "java", relative_game, "", env, events.sink()},
                                  *kept));
  ASSERT_EQ(runner.seen.size(), 2u);
  for (const auto& started : runner.seen) {
    EXPECT_EQ(started.program, game / "runtimes" / "bin" / "java");
    // Argument 1 follows "-jar", and argument 3 below follows "--installClient".
    EXPECT_EQ(started.args.at(1), jar_path.string());
  }
  EXPECT_EQ(runner.seen[1].args.at(3), game.string());
  EXPECT_EQ(runner.seen[1].working_dir, game);
}

TEST_F(InstallerRun, RefusalsBeforeAndAtTheStart) {
  // Only the installation fails to start; the probe still gets its default answer, so the message
  // belongs to the second command.
  runner.install = std::unexpected(std::string("No such file or directory"));
  EXPECT_EQ(run().error(), "Ошибка запуска Forge installer: No such file or directory");

  // The jar changed after its check: neither the probe nor the installer starts.
  runner.seen.clear();
  // The handle was issued for the earlier content. The file is compared again before the first
  // command, because the probe would already execute the changed jar.
  write_file(jar_path, "PK changed");
  EXPECT_EQ(run().error(), "Forge installer изменился после проверки, запуск отменён: " + jar_path.string());
  EXPECT_TRUE(runner.seen.empty());
}

TEST_F(InstallerRun, KeptJarsAreReusedOnlyWithTheirPublishedHash) {
  const std::string url = server.url("/installer.jar");
  // The untouched jar is accepted first, so the refusals below are due to what each case changes.
  EXPECT_TRUE(reuse_kept_installer(client, url, jar_path, {}));
  // The table is filled while the original jar is still on disk. The loop overwrites that file, so
  // reading it there would give the previous case's bytes.
  struct Case {
    const char* name;
    std::string jar;
    fakes::FakeResponse sidecar;
  } cases[] = {
      {"another jar starting PK", "PK other build", {.body = hashing::sha1_hex(*testing::read_file(jar_path))}},
      {"no hash published", *testing::read_file(jar_path), {.status = 404}},
      {"a published hash that is no hash", *testing::read_file(jar_path), {.body = "<html>"}},
      {"an HTML page with its own hash", "<html>", {.body = hashing::sha1_hex("<html>")}},
  };
  for (const auto& c : cases) {
    write_file(jar_path, c.jar);
    server.route("/installer.jar.sha1", c.sidecar);
    // Each case breaks one condition. The last has a matching hash and is refused for its missing
    // "PK", which shows that the hash alone is not enough.
    EXPECT_FALSE(reuse_kept_installer(client, url, jar_path, [](auto) {})) << c.name;
  }
}

TEST(InstallerResult, TheErrorTextOfAFailedRun) {
  TempDir dir{"result"};
  std::string lf, crlf;
  for (int i = 1; i <= 100; ++i) {
    lf += "line " + std::to_string(i) + "\n";
    crlf += "line " + std::to_string(i) + "\r\n";
  }
  std::string last30;
  for (int i = 71; i <= 100; ++i) last30 += (i > 71 ? "\n" : "") + ("line " + std::to_string(i));
  // The byte 0xFF is not valid UTF-8 and becomes U+FFFD in the message. A log that is not UTF-8 is
  // treated differently: its tail is left empty.
  const process::Output failed{.out = "out \xFF text", .err = "err text\n", .exited = true, .code = 1};
  const std::string head =
      "Forge installer завершился ошибкой (exit code: 1). stdout: out \uFFFD text\nstderr: err text\n\n"
      "installer.jar.log (последние строки):\n";
  struct Case {
    const char* name;
    std::optional<std::string> log;
    std::string tail;
  } cases[] = {
      {"100 lines ending in a line feed", lf, last30},
      {"CRLF lines", crlf, last30},
      {"no final line feed", lf.substr(0, lf.size() - 1), last30},
      {"a lone carriage return stays", "a\rb\nc\r", "a\rb\nc\r"},
      {"an empty line inside", "a\n\nb\n", "a\n\nb"},
      {"missing", std::nullopt, ""},
      {"not UTF-8", "line \xC3\x28\n", ""},
  };
  for (const auto& c : cases) {
    // Removes the log of the previous case, so that the case without one really finds none.
    std::filesystem::remove(dir / "installer.jar.log");
    if (c.log) write_file(dir / "installer.jar.log", *c.log);
    auto r = check_installer_result(failed, dir.path());
    ASSERT_FALSE(r) << c.name;
    // A carriage return is dropped only directly before a line feed: "a\rb\nc\r" therefore comes
    // back unchanged, both of its carriage returns kept.
    EXPECT_EQ(r.error(), head + c.tail) << c.name;
  }

  // Exit code 0 passes although the last case's log still lies in the folder.
  EXPECT_TRUE(check_installer_result({.exited = true, .code = 0}, dir.path()));
  // With `exited` false the code is a signal number, reported in the shell's way as 128 + 9 = 137.
  auto killed = check_installer_result({.out = "", .err = "", .exited = false, .code = 9}, dir.path());
  ASSERT_FALSE(killed);
  EXPECT_TRUE(killed.error().starts_with("Forge installer завершился ошибкой (exit code: 137). stdout: \n"))
      << killed.error();
  // The two values lie on either side of the top bit: 0xC0000005 has it set and is shown in
  // hexadecimal, while 0x7FFFFFFF, the largest value without it, is shown in decimal.
  EXPECT_EQ(installer_status_text(0xC0000005u), "exit code: 0xc0000005");
  EXPECT_EQ(installer_status_text(0x7FFFFFFFu), "exit code: 2147483647");
}

}  // namespace
}  // namespace tarnwick::loaders
