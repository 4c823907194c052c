// The launch's Java runs: the machine's log4j 2 with the launcher's log configuration, and the Java
// version probe of the runtimes.
#include <filesystem>

#include <gtest/gtest.h>

#include "descriptions.hpp"
#include "fakes/fake_server.hpp"
#include "launch_fixture.hpp"
#include "services/java/process.hpp"
#include "services/launch/jvm_args.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::launch {
namespace {

using tarnwick::testing::TempDir;
using tarnwick::testing::write_file;
using namespace launch::testing;

// Debian's liblog4j2-java (scripts/setup installs it).
const std::filesystem::path kLog4jApi = "/usr/share/java/log4j-api.jar";
const std::filesystem::path kLog4jCore = "/usr/share/java/log4j-core.jar";

constexpr std::string_view kChatProgram = R"(import org.apache.logging.log4j.LogManager;
public class Chat {
  public static void main(String[] args) {
    LogManager.getLogger("chat").info("[CHAT] " + args[0]);
    LogManager.getLogger("chat").info("after the chat line");
  }
}
)";

TEST(LaunchLog4j, ChatLineReachesTheConsoleAsTextWithoutLookups) {
  ASSERT_TRUE(std::filesystem::exists(kLog4jCore) && std::filesystem::exists(kLog4jApi))
      << "log4j 2 jars missing: run scripts/setup";
  TempDir tmp("launch-log4j-run");
  write_file(tmp / "Chat.java", kChatProgram);
  const auto compiled =
      java::run_captured("javac", {"-cp", kLog4jApi.string(), "-d", tmp.path().string(), (tmp / "Chat.java").string()});
  ASSERT_TRUE(compiled) << compiled.error();
  ASSERT_EQ(compiled->code, 0) << compiled->err;

  // A lookup of the JNDI name would connect here; a system-property lookup would show its value.
  fakes::FakeServer ldap;
  const std::string chat = "${jndi:ldap://127.0.0.1:" + std::to_string(ldap.port()) + "/x} ${sys:tw.probe}";
  const std::string cp = tmp.path().string() + ":" + kLog4jApi.string() + ":" + kLog4jCore.string();

  struct Case {
    std::string game_log4j;
    bool chat_shown;
  };
  for (const Case& c : {Case{"2.19.0", true}, Case{"2.0-beta9", false}}) {
    LoadedVersion v;
    v.detail = detail_from(R"({"mainClass":"M","libraries":[)" +
                           lib_json("org.apache.logging.log4j:log4j-core:" + c.game_log4j, "c.jar") + "]}");
    v.logging_argument = "-Dlog4j.configurationFile=${path}";
    auto log_args = prepare_log4j_arguments(v, linux_x64, tmp / ("configs-" + c.game_log4j));
    ASSERT_TRUE(log_args) << log_args.error();
    std::vector<std::string> args{"-Dtw.probe=EXPANDED"};
    args.insert(args.end(), log_args->begin(), log_args->end());
    args.insert(args.end(), {"-cp", cp, "Chat", chat});
    const auto run = java::run_captured("java", args);
    ASSERT_TRUE(run) << run.error();
    ASSERT_EQ(run->code, 0) << run->err;
    SCOPED_TRACE(c.game_log4j + " printed: " + run->out);
    EXPECT_NE(run->out.find("[main/INFO]: after the chat line\n"), std::string::npos);
    EXPECT_EQ(run->out.find("[main/INFO]: [CHAT] " + chat + "\n") != std::string::npos, c.chat_shown);
    EXPECT_EQ(run->out.find("EXPANDED"), std::string::npos);
  }
  EXPECT_EQ(ldap.connections(), 0u);
}

TEST(LaunchJavaProbe, TheRuntimesProbeRunsEachJavaOnce) {
  TempDir tmp("launch-java-probe");
  const auto java = tmp / "jdk" / "bin" / "java";
  write_file(java, "#!/bin/sh\necho run >> \"" + (tmp / "runs").string() +
                       "\"\necho 'openjdk version \"1.8.0_402\"' >&2\n");
  std::filesystem::permissions(java, std::filesystem::perms::owner_all);
  const JavaMajorProbe probe = default_java_major_probe();
  EXPECT_EQ(probe(java), 8u);
  EXPECT_EQ(probe(java), 8u);
  EXPECT_EQ(tarnwick::testing::read_file(tmp / "runs"), "run\n");
  EXPECT_EQ(probe(tmp / "missing" / "java"), std::nullopt);

  // The default of a JVM build is that probe: an old Java loses the version's --add-opens.
  settings::Settings effective;
  effective.ram_mb = 0;
  JvmInputs in;
  in.runtime_java = java;
  in.effective = &effective;
  in.version_jvm = {"--add-opens", "java.base/java.lang=ALL-UNNAMED", "-Dx=1"};
  in.os = linux_x64;
  const auto cmd = build_jvm_args(in);
  EXPECT_EQ(cmd.args, (std::vector<std::string>{"-Xms512M", "-Xmx1G", "-Dx=1"}));

  // The answer outlives the probe (each launch builds its own), until the file changes.
  EXPECT_EQ(default_java_major_probe()(java), 8u);
  EXPECT_EQ(tarnwick::testing::read_file(tmp / "runs"), "run\n");
  write_file(java, "#!/bin/sh\necho run >> \"" + (tmp / "runs").string() + "\"\necho 'openjdk version \"17.0.9\"' >&2\n");
  EXPECT_EQ(default_java_major_probe()(java), 17u);
  EXPECT_EQ(tarnwick::testing::read_file(tmp / "runs"), "run\nrun\n");
}

}  // namespace
}  // namespace tarnwick::launch
