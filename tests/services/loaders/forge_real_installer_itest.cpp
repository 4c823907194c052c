/*
 * Runs run_forge_installer on the machine's own JDK against a packed fake jar, then compares what
 * the started processes recorded with what the installer should have been given. install_jar
 * writes the jar and publishes its hash on the fake server, and the CheckedInstaller it returns is
 * what run starts. The game folder, the jar and the record file share the fixture's temp dir.
 */
#include <gtest/gtest.h>

#include "fakes/fake_server.hpp"
#include "services/loaders/forge_fixture.hpp"
#include "services/loaders/forge_installer_run.hpp"

namespace tarnwick::loaders {
namespace {

using testing::FakeInstaller;
using testing::read_starts;
using testing::TempDir;
using testing::write_file;

class RealInstaller : public ::testing::Test {
 protected:
  void SetUp() override {
    jdk = testing::machine_jdk();
    // A skip in SetUp keeps the test body from running, so run can read jdk->java without a check
    // of its own.
    if (!jdk || !testing::fake_installer_classes()) GTEST_SKIP() << "no JDK on this machine";
  }
  // The jar in place and checked against its published hash.
  CheckedInstaller install_jar(FakeInstaller f) {
    // Set before packing, because the jar's bytes are built from f.
    f.record = record;
    const std::string bytes = testing::pack_fake_installer(f);
    EXPECT_GE(bytes.size(), 1'000'000u);
    write_file(jar_path, bytes);
    // Only the hash has a route. The jar itself is not served, so it has to be taken from
    // jar_path.
    server.route("/i.jar.sha1", {.body = hashing::sha1_hex(bytes)});
    auto jar = reuse_kept_installer(client, server.url("/i.jar"), jar_path, {});
    EXPECT_TRUE(jar);
    return std::move(*jar);
  }
  std::expected<process::Output, std::string> run(const CheckedInstaller& jar) {
    return run_forge_installer(
        {process::system_runner(), jdk->java, game, "http://mirror.test/maven", {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"}, {}},
        jar);
  }

  std::optional<testing::MachineJdk> jdk;
  fakes::FakeServer server;
  http::Client client{http::shared_client_config()};
  TempDir dir{"real-installer"};
  // The space in the name shows that the path reaches the installer as one argument. It must be
  // declared after dir, which it is built from.
  std::filesystem::path game = dir / "game dir";
  std::filesystem::path jar_path = dir / "game dir" / "forge_installers" / "x" / "installer.jar";
  std::filesystem::path record = dir / "record.txt";
};

TEST_F(RealInstaller, ArgumentsAndFoldersOfTheProbeAndTheRun) {
  std::filesystem::create_directories(game);
  struct Case {
    const char* name;
    FakeInstaller installer;
    std::vector<std::string> args;
  } cases[] = {
      {"client with mirror", {}, {"--installClient", game.string(), "--mirror", "http://mirror.test/maven"}},
      {"server only, help on stderr", {.help = "--installServer\n", .help_on_stderr = true}, {"--installServer"}},
  };
  for (auto& c : cases) {
    // Starts left by the previous case would spoil the count of two below.
    std::filesystem::remove(record);
    const auto jar = install_jar(c.installer);
    auto r = run(jar);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(check_installer_result(*r, game)) << c.name;
    const auto starts = read_starts(record);
    ASSERT_EQ(starts.size(), 2u) << c.name;
    EXPECT_EQ(starts[0].args, std::vector<std::string>{"--help"}) << c.name;
    // The probe stays in the test's own folder; only the real run is started in the game folder.
    EXPECT_EQ(starts[0].cwd, std::filesystem::current_path().string()) << c.name;
    EXPECT_EQ(starts[1].args, c.args) << c.name;
    EXPECT_EQ(starts[1].cwd, game.string()) << c.name;
    // The names alone, sorted: exactly the two variables given in run, with nothing inherited from
    // the test process.
    EXPECT_EQ(starts[1].env, (std::vector<std::string>{"LANG", "PATH"})) << c.name;
  }
}

TEST_F(RealInstaller, MegabytesOnBothOutputsOfAFailingInstaller) {
  std::filesystem::create_directories(game);
  // Two megabytes on each stream are far more than a pipe holds, so reading one stream to its end
  // before the other would block both sides.
  const auto jar = install_jar({.exit = 1, .log_lines = 100, .output_bytes = 2'000'000});
  auto r = run(jar);
  // A nonzero exit is still a finished run; check_installer_result turns it into an error.
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->out, std::string(2'000'000, 'o'));
  EXPECT_EQ(r->err, std::string(2'000'000, 'e'));
  auto checked = check_installer_result(*r, game);
  ASSERT_FALSE(checked);
  std::string tail;
  // Of the 100 log lines the last 30 are quoted, 71 to 100, with no newline after the last.
  for (int i = 71; i <= 100; ++i) tail += (i > 71 ? "\n" : "") + ("log line " + std::to_string(i));
  EXPECT_EQ(checked.error(), "Forge installer завершился ошибкой (exit code: 1). stdout: " + std::string(2'000'000, 'o') +
                                 "\nstderr: " + std::string(2'000'000, 'e') +
                                 "\ninstaller.jar.log (последние строки):\n" + tail);
}

}  // namespace
}  // namespace tarnwick::loaders
