// Java found on the machine, and the argument test run, with small scripts standing in for Java
// and once with this machine's own Java 17.
#include "services/java/detection.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "commands/java_commands.hpp"
#include "services/java/jvm_args.hpp"
#include "support/command_runner.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::java {
namespace {

namespace fsys = std::filesystem;
using testing::write_file;

void script(const fsys::path& p, std::string_view body) {
  write_file(p, "#!/bin/sh\n" + std::string(body));
  fsys::permissions(p, fsys::perms::owner_all | fsys::perms::group_read | fsys::perms::group_exec);
}

// The folder of the machine's java, found through the PATH the tests started with.
std::optional<fsys::path> real_java() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
    std::error_code ec;
    auto p = fsys::canonical(fsys::path(dir) / "java", ec);
    if (!ec) return p;
  }
  return std::nullopt;
}

struct Detection : ::testing::Test {
  testing::TempDir root{"java-detect"};
  testing::EnvGuard env;
  fsys::path bin = root / "path-bin";
  fsys::path home = root / "home";
  void SetUp() override {
    fsys::create_directories(bin);
    env.set("PATH", (bin.string() + ":/usr/bin:/bin"));  // /usr/bin for sh's own tools
    env.unset("JAVA_HOME");
  }
  // A PATH that holds only our folder and the shell (no real java on it).
  void only_scripts() { env.set("PATH", bin.string()); }
};

TEST_F(Detection, ProbeTakesTheFirstLineOfStderrBeforeStdout) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> version;
  };
  const std::vector<Case> cases = {
      {"stderr first", "echo 'other text' ; echo '  openjdk version \"17.0.2\" 2022  ' >&2; echo more >&2\n",
       "openjdk version \"17.0.2\" 2022"},
      {"stdout when stderr is empty", "printf 'java version \"1.8.0_301\"\\r\\nsecond\\n'\n", "java version \"1.8.0_301\""},
      {"no line feed", "printf 'openjdk version \"21\"' >&2\n", "openjdk version \"21\""},
      {"blank first line", "printf '\\nopenjdk version \"17\"\\n'\n", std::nullopt},
      {"nothing printed", "exit 0\n", std::nullopt},
      {"non-zero exit still counts", "echo 'openjdk version \"11\"' >&2; exit 3\n", "openjdk version \"11\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script(bin / "java", c.body);
    auto info = probe_java_executable((bin / "java").string(), "label");
    ASSERT_EQ(info.has_value(), c.version.has_value());
    if (info) {
      EXPECT_EQ(*info, (JavaRuntimeInfo{(bin / "java").string(), *c.version, "label"}));
    }
  }
  // A program that cannot start.
  write_file(bin / "plain", "not a program");
  EXPECT_FALSE(probe_java_executable((bin / "plain").string(), "x"));
  EXPECT_FALSE(probe_java_executable((bin / "missing").string(), "x"));
  EXPECT_FALSE(java_major_version(bin / "missing"));
  script(bin / "java", "echo 'java version \"1.8.0_301\"' >&2\n");
  EXPECT_EQ(java_major_version(bin / "java"), 8);
}

TEST_F(Detection, JavaHomeThenPathThenTheJavaFoldersInOrder) {
  only_scripts();
  const std::vector<fsys::path> no_roots;
  EXPECT_TRUE(detect_java_runtimes_in(no_roots).empty());

  script(bin / "java", "echo 'openjdk version \"8\" path' >&2\n");
  script(bin / "javaw", "echo 'never probed here' >&2\n");
  script(home / "bin" / "java", "echo 'openjdk version \"21\" home' >&2\n");
  env.set("JAVA_HOME", home.string());
  // The Java found through PATH is named by the file PATH resolves it to, never by the bare name.
  EXPECT_EQ(detect_java_runtimes_in(no_roots), (std::vector<JavaRuntimeInfo>{
                                                   {(home / "bin" / "java").string(), "openjdk version \"21\" home", "JAVA_HOME"},
                                                   {(bin / "java").string(), "openjdk version \"8\" path", "PATH"},
                                               }));

  // The system's Java folder: one entry per home, a link to a home already listed and the home
  // JAVA_HOME names are not listed again, a home without bin/java adds nothing.
  const fsys::path jvm = root / "jvm";
  script(jvm / "b-jdk-17" / "bin" / "java", "echo 'openjdk version \"17\" b' >&2\n");
  script(jvm / "c-jdk-11" / "bin" / "java", "echo 'openjdk version \"11\" c' >&2\n");
  fsys::create_directories(jvm / "d-empty");
  fsys::create_directory_symlink(jvm / "b-jdk-17", jvm / "a-default-java");
  fsys::create_directory_symlink(home, jvm / "e-home");
  const std::vector<fsys::path> roots{jvm, root / "missing-root"};
  EXPECT_EQ(detect_java_runtimes_in(roots), (std::vector<JavaRuntimeInfo>{
                                               {(home / "bin" / "java").string(), "openjdk version \"21\" home", "JAVA_HOME"},
                                               {(bin / "java").string(), "openjdk version \"8\" path", "PATH"},
                                               {(jvm / "b-jdk-17" / "bin" / "java").string(), "openjdk version \"17\" b", jvm.string()},
                                               {(jvm / "c-jdk-11" / "bin" / "java").string(), "openjdk version \"11\" c", jvm.string()},
                                           }));

  // A JAVA_HOME without bin/java adds nothing; a java that cannot start is left out.
  fsys::remove(home / "bin" / "java");
  script(home / "bin" / "java.exe", "echo x >&2\n");
  EXPECT_EQ(detect_java_runtimes_in(no_roots), (std::vector<JavaRuntimeInfo>{{(bin / "java").string(), "openjdk version \"8\" path", "PATH"}}));
  fsys::permissions(bin / "java", fsys::perms::owner_read);
  EXPECT_TRUE(detect_java_runtimes_in(no_roots).empty());
}

TEST_F(Detection, TheMachinesJava17) {
  auto java = real_java();
  if (!java) GTEST_SKIP() << "no java on this machine";
  env.set("PATH", java->parent_path().string());
  env.set("JAVA_HOME", java->parent_path().parent_path().string());
  auto found = detect_java_runtimes();
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0].path, java->string());
  EXPECT_EQ(found[0].source, "JAVA_HOME");
  EXPECT_EQ(major_from_version_line(found[0].version), 17) << found[0].version;
  // PATH's java is the same file as JAVA_HOME's and is not listed twice; every path is absolute.
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_TRUE(fsys::path(found[i].path).is_absolute()) << found[i].path;
    if (i > 0) {
      EXPECT_NE(found[i].path, java->string());
    }
  }
  EXPECT_EQ(java_major_version(*java), 17);
}

TEST_F(Detection, ArgumentTestRunWithAScriptedJava) {
  // Records its arguments; refuses -XX:+AggressiveOpts as a modern JVM does.
  script(bin / "java",
         "echo \"$@\" > \"$0.args\"\n"
         "echo 'VM settings:'\n"
         "for a in \"$@\"; do if [ \"$a\" = -XX:+AggressiveOpts ]; then echo 'Unrecognized VM option' >&2; exit 1; fi; done\n");
  auto ok = validate_java_args(std::nullopt, "-Xmx4G  -agentlib:jdwp=transport=dt_socket");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(testing::read_file(bin / "java.args"), "-XshowSettings:vm -Xmx4G -version\n");
  EXPECT_FALSE(ok->ok);
  EXPECT_EQ(ok->errors, (std::vector<std::string>{
                            "Флаг \"-agentlib:jdwp=transport=dt_socket\" не может быть использован по соображениям безопасности."}));
  EXPECT_EQ(ok->output, "VM settings:\n");
  // The memory flag is named: the RAM slider sets the memory, this flag would replace it.
  EXPECT_EQ(ok->warnings, (std::vector<std::string>{"Флаг \"-Xmx4G\" задаёт память игры, а её задаёт ползунок ОЗУ: этот "
                                                    "флаг заменит его значение. Уберите его из аргументов и выберите "
                                                    "память ползунком."}));

  // A quote left open is named; the arguments still go to Java as they are split.
  auto quoted = validate_java_args(std::nullopt, "-Dname=\"My World -Xss2M '-Dx=a' -Ds=O\"K\"");
  ASSERT_TRUE(quoted);
  EXPECT_EQ(testing::read_file(bin / "java.args"), "-XshowSettings:vm -Dname=\"My World -Xss2M '-Dx=a' -Ds=O\"K\" -version\n");
  EXPECT_EQ(quoted->warnings, (std::vector<std::string>{"В аргументах незакрытая кавычка (\"). Аргументы делятся по "
                                                        "пробелам, кавычки не объединяют их и передаются Java как есть."}));
  EXPECT_TRUE(quoted->errors.empty());
  auto balanced = validate_java_args(std::nullopt, "-Dname=\"My World\" -Xss2M '-Dx=a'");
  ASSERT_TRUE(balanced);
  EXPECT_TRUE(balanced->warnings.empty());
  EXPECT_TRUE(balanced->ok);

  auto refused = validate_java_args(std::string("   "), "-XX:+AggressiveOpts");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->warnings.size(), 1u);
  EXPECT_EQ(refused->errors, (std::vector<std::string>{"Команда Java завершилась с кодом: exit code: 1"}));
  EXPECT_EQ(refused->output, "VM settings:\n\nUnrecognized VM option\n");
  EXPECT_FALSE(refused->ok);

  // Only stderr: no leading line feed.
  script(bin / "other", "echo banner >&2\n");
  auto only_err = validate_java_args((bin / "other").string(), "");
  ASSERT_TRUE(only_err);
  EXPECT_EQ(only_err->output, "banner\n");
  EXPECT_TRUE(only_err->ok);

  auto missing = validate_java_args((bin / "nope").string(), "");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Не удалось запустить Java для проверки: No such file or directory");
}

TEST_F(Detection, ArgumentCommandWithTheMachinesJava) {
  auto java = real_java();
  if (!java) GTEST_SKIP() << "no java on this machine";
  commands::Env cenv;
  auto run = [&](nlohmann::json args) { return testing::run_command_row(commands::java_group::commands, cenv, "validate_java_args", std::move(args)); };
  auto plain = run({{"javaPath", java->string()}, {"args", ""}});
  ASSERT_TRUE(plain.ok) << plain.text;
  auto v = nlohmann::json::parse(plain.text);
  EXPECT_TRUE(v["ok"].get<bool>());
  EXPECT_TRUE(v["warnings"].empty());
  EXPECT_NE(v["output"].get<std::string>().find("VM settings"), std::string::npos);
  EXPECT_NE(v["output"].get<std::string>().find("17"), std::string::npos);

  auto tuned = run({{"javaPath", java->string()}, {"args", "-Xmx4G -XX:+UseG1GC"}});
  ASSERT_TRUE(tuned.ok);
  EXPECT_EQ(nlohmann::json::parse(tuned.text)["ok"], true);

  auto bad = run({{"javaPath", java->string()}, {"args", "-XX:+NoSuchOptionAtAll"}});
  ASSERT_TRUE(bad.ok);
  auto b = nlohmann::json::parse(bad.text);
  EXPECT_EQ(b["ok"], false);
  ASSERT_FALSE(b["errors"].empty());
  EXPECT_EQ(b["errors"].back(), "Команда Java завершилась с кодом: exit code: 1");
  EXPECT_NE(b["output"].get<std::string>().find("NoSuchOptionAtAll"), std::string::npos);

  // Options after "-version" would never reach the JVM: an impossible heap must be reported.
  auto huge = run({{"javaPath", java->string()}, {"args", "-Xmx100000g"}});
  ASSERT_TRUE(huge.ok);
  auto h = nlohmann::json::parse(huge.text);
  EXPECT_EQ(h["ok"], false);
  EXPECT_EQ(h["warnings"].size(), 2u);  // the very large heap, and a memory flag at all

  auto no_args = run({{"javaPath", java->string()}});
  EXPECT_FALSE(no_args.ok);
}

}  // namespace
}  // namespace tarnwick::java
