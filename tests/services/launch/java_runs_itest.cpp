// The launch's Java runs: the machine's log4j 2 with the launcher's log configuration, and the Java
// version probe of the runtimes.
#include <filesystem>

#include <gtest/gtest.h>

#include "descriptions.hpp"
#include "core/process.hpp"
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
    LogManager.getLogger("chat").info("after the chat line " + args[1]);
  }
}
)";

// Reads a log configuration as XML, as any log4j reads it: the root logger's appenders and filters
// (with whether each message of the arguments matches a filter's expression, as a RegexFilter
// matches the whole formatted message), and each appender's line pattern.
constexpr std::string_view kReadConfigProgram = R"(import javax.xml.parsers.DocumentBuilderFactory;
import org.w3c.dom.*;
public class ReadConfig {
  public static void main(String[] args) throws Exception {
    Document d = DocumentBuilderFactory.newInstance().newDocumentBuilder().parse(new java.io.File(args[0]));
    Element root = (Element) d.getElementsByTagName("Root").item(0);
    System.out.println("root " + root.getParentNode().getNodeName() + " " + root.getAttribute("level"));
    NodeList refs = root.getElementsByTagName("AppenderRef");
    for (int i = 0; i < refs.getLength(); i++) System.out.println("ref " + ((Element) refs.item(i)).getAttribute("ref"));
    NodeList filters = d.getElementsByTagName("RegexFilter");
    for (int i = 0; i < filters.getLength(); i++) {
      Element f = (Element) filters.item(i);
      System.out.println("filter " + f.getParentNode().getParentNode().getNodeName() + " " + f.getAttribute("onMatch") + " " + f.getAttribute("onMismatch"));
      for (int m = 1; m < args.length; m++)
        System.out.println("matches " + java.util.regex.Pattern.compile(f.getAttribute("regex")).matcher(args[m]).matches());
    }
    NodeList layouts = d.getElementsByTagName("PatternLayout");
    for (int i = 0; i < layouts.getLength(); i++) {
      Element l = (Element) layouts.item(i);
      Element appender = (Element) l.getParentNode();
      System.out.println("layout " + appender.getNodeName() + " " + appender.getAttribute("name") + " " + l.getAttribute("pattern"));
    }
  }
}
)";

struct Compiled {
  std::filesystem::path classes;
  std::string error;
};
Compiled compile(const TempDir& tmp, std::string_view name, std::string_view source) {
  const auto dir = tmp / "classes";
  write_file(tmp / "src" / (std::string(name) + ".java"), source);
  const auto run = java::run_captured(
      "javac", {"-cp", kLog4jApi.string(), "-d", dir.string(), (tmp / "src" / (std::string(name) + ".java")).string()});
  if (!run) return {dir, run.error()};
  return {dir, run->code == 0 ? "" : run->err};
}

// The game's log through the machine's log4j 2, with the file the launch writes and run in the
// game's folder as the launch runs it: each line on the console and in logs/latest.log as plain
// text, a "${" looked up by neither, and the next run rolling the last latest.log into
// logs/<date>-1.log.gz. 2.19 has no message lookups of its own; what the 2.0-beta9 file shows here
// is its filter refusing the chat line whole, which the XML reading below pins down.
TEST(LaunchLog4j, TheGameLogsToItsFileAndTheConsoleAsTextWithoutLookups) {
  ASSERT_TRUE(std::filesystem::exists(kLog4jCore) && std::filesystem::exists(kLog4jApi))
      << "log4j 2 jars missing: run scripts/setup";
  TempDir tmp("launch-log4j-run");
  const auto chat_program = compile(tmp, "Chat", kChatProgram);
  ASSERT_EQ(chat_program.error, "");

  // A lookup of the JNDI name would connect here; a system-property lookup would show its value.
  fakes::FakeServer ldap;
  const std::string chat = "${jndi:ldap://127.0.0.1:" + std::to_string(ldap.port()) + "/x} ${sys:tw.probe}";
  const std::string cp = chat_program.classes.string() + ":" + kLog4jApi.string() + ":" + kLog4jCore.string();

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
    const auto game = tmp / ("game-" + c.game_log4j);
    std::filesystem::create_directories(game);
    std::string first_log;
    for (const std::string run_name : {"first", "second"}) {
      std::vector<std::string> args{"-Dtw.probe=EXPANDED"};
      args.insert(args.end(), log_args->begin(), log_args->end());
      args.insert(args.end(), {"-cp", cp, "Chat", chat, run_name});
      const auto run = process::run_captured({.program = "java", .args = args, .working_dir = game});
      ASSERT_TRUE(run) << run.error();
      ASSERT_EQ(run->code, 0) << run->err;
      const std::string log = tarnwick::testing::read_file(game / "logs" / "latest.log").value_or("<no latest.log>");
      SCOPED_TRACE(c.game_log4j + " " + run_name + " printed: " + run->out + "\nlogged: " + log);
      for (const auto& written : {run->out, log}) {
        EXPECT_NE(written.find("[main/INFO]: after the chat line " + run_name + "\n"), std::string::npos);
        EXPECT_EQ(written.find("[main/INFO]: [CHAT] " + chat + "\n") != std::string::npos, c.chat_shown);
        EXPECT_EQ(written.find("EXPANDED"), std::string::npos);
      }
      std::vector<std::filesystem::path> rolled;
      for (const auto& e : std::filesystem::directory_iterator(game / "logs"))
        if (e.path().filename() != "latest.log") rolled.push_back(e.path());
      if (run_name == "first") {
        EXPECT_EQ(rolled.size(), 0u);
        first_log = log;
        continue;
      }
      EXPECT_EQ(log.find("after the chat line first"), std::string::npos);
      ASSERT_EQ(rolled.size(), 1u);
      const std::string name = rolled[0].filename().string();
      EXPECT_TRUE(name.size() == std::string("yyyy-mm-dd-1.log.gz").size() && name.ends_with("-1.log.gz")) << name;
      const auto unpacked = process::run_captured({.program = "gzip", .args = {"-dc", rolled[0].string()}});
      ASSERT_TRUE(unpacked) << unpacked.error();
      EXPECT_EQ(unpacked->out, first_log);
    }
  }
  EXPECT_EQ(ldap.connections(), 0u);
}

// The 2.0-beta9 file read as XML: the filter on the root logger, before both appenders, refuses every
// message holding "${" (on any of its lines) and passes the rest; the 2.19 file has none and writes
// the message as it is in both appenders.
TEST(LaunchLog4j, TheLegacyFileRefusesLookupsOnTheRootLogger) {
  TempDir tmp("launch-log4j-xml");
  const auto reader = compile(tmp, "ReadConfig", kReadConfigProgram);
  ASSERT_EQ(reader.error, "");
  const auto read = [&](Log4jConfig kind) {
    const auto file = tmp / std::string(log4j_config_file_name(kind));
    EXPECT_TRUE(write_log4j_config(file, kind));
    const auto run = java::run_captured("java", {"-cp", reader.classes.string(), "ReadConfig", file.string(),
                                                 "[CHAT] ${jndi:ldap://x/y}", "two\nlines ${env:HOME}", "$ {x}",
                                                 "a plain line"});
    EXPECT_TRUE(run && run->code == 0) << (run ? run->err : run.error());
    return run ? run->out : std::string();
  };
  const std::string head = "root Loggers info\nref SysOut\nref File\n";
  const auto layouts = [](std::string_view message) {
    const std::string pattern = "[%d{HH:mm:ss}] [%t/%level]: " + std::string(message) + "%n";
    return "layout Console SysOut " + pattern + "\nlayout RollingRandomAccessFile File " + pattern + "\n";
  };
  EXPECT_EQ(read(Log4jConfig::refuse_lookups),
            head + "filter Root DENY NEUTRAL\nmatches true\nmatches true\nmatches false\nmatches false\n" + layouts("%msg"));
  EXPECT_EQ(read(Log4jConfig::plain), head + layouts("%msg{nolookups}"));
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
