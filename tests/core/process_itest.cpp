#include "core/process.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::process {
namespace {

using testing::TempDir;

Output run_sh(const std::string& script, Command extra = {}) {
  extra.program = "sh";
  extra.args.insert(extra.args.begin(), {"-c", script});
  auto r = run_captured(extra);
  EXPECT_TRUE(r) << (r ? "" : r.error());
  return r.value_or(Output{});
}

TEST(ProcessRunner, PassesArgumentsFolderAndEnvironmentAsGiven) {
  TempDir dir{"proc"};
  // Each argument on its own line, so spaces and quotes inside one stay visible.
  const auto r = run_sh(R"(printf '%s\n' "$@"; pwd; printf 'a=%s b=%s\n' "${ALPHA-unset}" "${HOME-unset}")",
                        {.args = {"sh", "one two", "'q'", ""},
                         .working_dir = dir.path(),
                         .environment = std::vector<std::string>{"ALPHA=1", "PATH=/usr/bin:/bin"}});
  EXPECT_EQ(r.out, "one two\n'q'\n\n" + dir.path().string() + "\na=1 b=unset\n");
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code(), 0);

  // Without a folder or environment the child gets the launcher's own.
  testing::EnvGuard env("TW_PROCESS_TEST", "inherited");
  const auto own = run_sh("pwd; echo $TW_PROCESS_TEST");
  EXPECT_EQ(own.out, std::filesystem::current_path().string() + "\ninherited\n");
}

TEST(ProcessRunner, StandardInputIsEmptyAndNoOtherDescriptorIsInherited) {
  // A descriptor the launcher holds open without close-on-exec.
  const int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::dup2(fd, 57), 57);
  // cat would wait forever on an inherited terminal or pipe.
  const auto r = run_sh("cat; echo done; [ -e /proc/self/fd/57 ] && echo leaked; exit 0");
  ::close(57);
  ::close(fd);
  EXPECT_EQ(r.out, "done\n");
}

TEST(ProcessRunner, MegabytesOnBothPipesAreReadWhole) {
  // Standard error first: a runner that read standard output to its end before the other would
  // leave the child blocked on a full pipe.
  const auto r = run_sh("head -c 3000000 /dev/zero >&2; head -c 2500000 /dev/zero; echo tail >&2; exit 3");
  EXPECT_EQ(r.err.size(), 3'000'005u);
  EXPECT_TRUE(r.err.ends_with("tail\n"));
  EXPECT_EQ(r.out.size(), 2'500'000u);
  EXPECT_EQ(r.exit_code(), 3);
}

TEST(ProcessRunner, ExitCodesAndSignalDeaths) {
  struct Case {
    const char* script;
    bool exited;
    int code;
    int exit_code;
  } cases[] = {
      {"exit 0", true, 0, 0},
      {"exit 1", true, 1, 1},
      {"exit 255", true, 255, 255},
      {"kill -TERM $$", false, 15, 143},
      {"kill -KILL $$", false, 9, 137},
  };
  for (const auto& c : cases) {
    const auto r = run_sh(c.script);
    EXPECT_EQ(r.exited, c.exited) << c.script;
    EXPECT_EQ(r.code, c.code) << c.script;
    EXPECT_EQ(r.exit_code(), c.exit_code) << c.script;
  }
}

TEST(ProcessRunner, StartFailuresAreTheSystemsText) {
  TempDir dir{"proc"};
  testing::write_file(dir / "not-executable", "#!/bin/sh\n");
  struct Case {
    Command command;
    std::string error;
  } cases[] = {
      {{.program = dir / "missing"}, "No such file or directory"},
      {{.program = "tarnwick-no-such-program"}, "No such file or directory"},
      {{.program = dir / "not-executable"}, "Permission denied"},
      {{.program = "sh", .args = {"-c", "true"}, .working_dir = dir / "gone"}, "No such file or directory"},
  };
  for (const auto& c : cases) {
    const auto r = system_runner().run(c.command);
    ASSERT_FALSE(r) << c.command.program;
    EXPECT_EQ(r.error(), c.error) << c.command.program;
  }
}

}  // namespace
}  // namespace tarnwick::process
