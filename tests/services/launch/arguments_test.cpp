/*
 * Pins down the command line a launch produces: placeholder substitution, the version's JVM list,
 * game arguments, memory sizes and player flags, the log4j configuration and the records written
 * for diagnosis. context() and inputs() supply fixed values and Jvm does the same for
 * build_jvm_args, so a test changes just the field it is about. Results are mostly compared as
 * whole vectors, which makes the order of arguments part of the contract. Game arguments pass from
 * the builder to check_join_args, the redacted record and the dump files. Tests that touch the
 * disk work in a TempDir.
 */
#include <gtest/gtest.h>

#include "descriptions.hpp"
#include "launch_fixture.hpp"
#include "services/launch/arguments.hpp"
#include "services/launch/diagnostics.hpp"
#include "services/launch/jvm_args.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::launch {
namespace {

using namespace launch::testing;
using V = std::vector<std::string>;

// The uuid is given in two forms: ${auth_uuid} takes 0-1-2 and ${uuid} takes 012, so a mix-up
// shows in the result. The token also sits inside the session text, which lets the redaction test
// look for it in both places. The last auth value marks a Microsoft session.
PlaceholderContext context(std::optional<std::string> join = std::nullopt) {
  PlaceholderContext c;
  c.game_dir = "/p";
  c.natives_dir = "/n";
  c.classpath = "/l/a.jar:/g/1.20.1.jar";
  c.libraries_dir = "/l";
  c.classpath_separator = ":";
  c.assets_dir = "/g/assets";
  c.asset_index_name = "5";
  c.version_id = "1.20.1";
  c.auth = {"Steve", "0-1-2", "012", "secret-token", "msa", "token:secret-token:012", true};
  c.ms_client_id = "ms-client";
  c.ely_client_id = "ely-client";
  c.join_address = std::move(join);
  c.quick_play_path = "/p/quickPlay/mctarn-log.json";
  return c;
}

// The result keeps a pointer to d, so the description must be a named object that outlives it; a
// temporary from detail_from would leave the pointer dangling.
ArgumentInputs inputs(const versions::VersionDetail& d, std::string version, std::string effective,
                      bool loader = false, bool join = false) {
  ArgumentInputs in;
  in.detail = &d;
  in.version_id = std::move(version);
  in.effective_id = std::move(effective);
  in.loader_profile = loader;
  in.client_jar = "C:\\g\\1.20.1.jar";
  in.os = linux_x64;
  // The three flags go together for a quick-play join, but the address itself comes from the
  // context, so such a test must set both.
  if (join) in.features.has_quick_plays_support = in.features.is_quick_play_multiplayer = in.features.quick_play_active = true;
  return in;
}

TEST(LaunchPlaceholders, EveryPlaceholderAndItsOrder) {
  const auto c = context(std::string("play.example:25570"));
  const V all{"${game_directory}", "${gameDir}",  "${natives}",     "${natives_directory}", "${classpath}",
              "${library_directory}", "${classpath_separator}", "${assetsDir}", "${assets_root}",
              "${assets_index_name}", "${version_name}", "${version}", "${auth_player_name}", "${auth_uuid}",
              "${auth_access_token}", "${username}", "${userName}", "${uuid}", "${accessToken}", "${userType}",
              "${auth_session}", "${session}", "${sessionId}", "${clientid}", "${auth_xuid}", "${user_type}",
              "${version_type}", "${is_demo_user}", "${launcher_name}", "${launcher_version}", "${quickPlayPath}",
              "${quickPlaySingleplayer}", "${quickPlayMultiplayer}", "${quickPlayRealms}", "${user_properties}",
              "${resolution_width}", "plain"};
  // Placeholders with no value become empty text, such as ${auth_xuid} and the singleplayer and
  // realms entries, while ${resolution_width} is left as written because this function does not
  // fill it.
  const V want{"/p", "/p", "/n", "/n", "/l/a.jar:/g/1.20.1.jar", "/l", ":", "/g/assets", "/g/assets", "5", "1.20.1",
               "1.20.1", "Steve", "0-1-2", "secret-token", "Steve", "Steve", "012", "secret-token", "msa",
               "token:secret-token:012", "token:secret-token:012", "token:secret-token:012", "ms-client", "", "msa",
               "release", "false", "Tarnwick", "2.0.0", "/p/quickPlay/mctarn-log.json", "", "play.example:25570", "",
               "{}", "${resolution_width}", "plain"};
  ASSERT_EQ(all.size(), want.size());
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(substitute_launch_placeholders(all[i], c), want[i]) << all[i];

  auto ely = context();
  ely.auth.microsoft_session = false;
  EXPECT_EQ(substitute_launch_placeholders("${clientid}", ely), "ely-client");
  // Without a join address the quick-play path is blank too, although the context still holds
  // quick_play_path; the bar is the literal character between the two.
  EXPECT_EQ(substitute_launch_placeholders("${quickPlayPath}|${quickPlayMultiplayer}", ely), "|");
  // a name holding an earlier placeholder stays as it is; one holding a later one is filled
  ely.auth.player_name = "${version}${uuid}";
  // Placeholders are replaced in a fixed order: ${version} had its turn before the name was
  // inserted, while ${uuid} comes after it and becomes 012.
  EXPECT_EQ(substitute_launch_placeholders("${auth_player_name}", ely), "${version}012");
}

TEST(LaunchVersionJvmList, ThreeVariants) {
  const auto c = context();
  const auto legacy = detail_from(legacy_1_12_2());
  EXPECT_EQ(build_version_jvm_args(inputs(legacy, "1.12.2", "1.12.2"), c),
            (V{"-Djava.library.path=/n", "-cp", "/l/a.jar:/g/1.20.1.jar"}));

  const auto modern = detail_from(modern_1_20_1());
  const V modern_jvm{"-Djava.library.path=/n", "-Djna.tmpdir=/n", "-Dminecraft.launcher.brand=Tarnwick",
                     "-Dminecraft.launcher.version=2.0.0", "-cp", "/l/a.jar:/g/1.20.1.jar"};
  EXPECT_EQ(build_version_jvm_args(inputs(modern, "1.20.1", "1.20.1"), c), modern_jvm);
  auto win = inputs(modern, "1.20.1", "1.20.1");
  win.os = platform::windows_identity;
  const auto on_windows = build_version_jvm_args(win, c);
  ASSERT_EQ(on_windows.size(), 7u);  // the heap-dump flag; "x86" is no match for an argument
  EXPECT_TRUE(on_windows[0].starts_with("-XX:HeapDumpPath="));

  // With the loader flag set the game jar path comes first, and the natives folder and classpath
  // move ahead of the other entries, so the order differs from modern_jvm though the description
  // is the same.
  EXPECT_EQ(build_version_jvm_args(inputs(modern, "fabric-x", "1.20.1", true), c),
            (V{"-Dfabric.gameJarPath=C:/g/1.20.1.jar", "-Djava.library.path=/n", "-cp", "/l/a.jar:/g/1.20.1.jar",
               "-Djna.tmpdir=/n", "-Dminecraft.launcher.brand=Tarnwick", "-Dminecraft.launcher.version=2.0.0"}));
  // Effective id 26.1 puts the natives in a java subfolder: /n becomes /n/java. Index 1 is the
  // entry after the game jar path.
  const auto v26 = build_version_jvm_args(inputs(modern, "fabric-y", "26.1", true), c);
  EXPECT_EQ(v26[1], "-Djava.library.path=/n/java");
}

TEST(LaunchGameArgs, VariantsResolutionQuickPlayAndServer) {
  const auto modern = detail_from(modern_1_20_1());
  // The empty string after --xuid is an argument of its own; dropping it would make --userType the
  // value of --xuid and shift the pairs after it.
  const V base{"--username", "Steve", "--version", "1.20.1", "--gameDir", "/p", "--assetsDir", "/g/assets",
               "--assetIndex", "5", "--uuid", "0-1-2", "--accessToken", "secret-token", "--clientId", "ms-client",
               "--xuid", "", "--userType", "msa", "--versionType", "release"};
  EXPECT_EQ(build_game_args(inputs(modern, "1.20.1", "1.20.1"), context()), base);

  // Joining on 1.20.1: the version's quick-play entries are dropped and the final form appended.
  auto joined = build_game_args(inputs(modern, "1.20.1", "1.20.1", false, true), context(std::string("play.example:25570")));
  V want = base;
  // Quick play gets the address whole, while the server pair gets it split at the colon:
  // play.example:25570 becomes play.example and 25570.
  want.insert(want.end(), {"--quickPlayPath", "/p/quickPlay/mctarn-log.json", "--quickPlayMultiplayer",
                           "play.example:25570", "--server", "play.example", "--port", "25570"});
  EXPECT_EQ(joined, want);
  EXPECT_TRUE(check_join_args(joined, std::string("play.example:25570"), "/d"));

  // 1.19.4: only the server pair.
  auto old_join = build_game_args(inputs(modern, "1.19.4", "1.19.4"), context(std::string("play.example")));
  // The features are left off here and the join address alone brings in the pair; an address
  // without a port gets 25565.
  EXPECT_EQ(V(old_join.end() - 4, old_join.end()), (V{"--server", "play.example", "--port", "25565"}));

  // Legacy text, resolution from the profile before the settings; "--demo" never stays.
  auto legacy = detail_from(legacy_1_12_2());
  legacy.minecraftArguments = *legacy.minecraftArguments + " --demo --userProperties ${user_properties}";
  auto in = inputs(legacy, "1.12.2", "1.12.2");
  in.profile_resolution = std::pair{1280u, 720u};
  in.settings_resolution = std::pair{800u, 600u};
  const auto args = build_game_args(in, context());
  // The 1.20.1 after --version is the context's version_id; the 1.12.2 passed to inputs() does not
  // reach the text. Width and height are appended last.
  EXPECT_EQ(args, (V{"--username", "Steve", "--version", "1.20.1", "--gameDir", "/p",
                     "--assetsDir", "/g/assets", "--assetIndex", "5", "--uuid", "0-1-2", "--accessToken",
                     "secret-token", "--userType", "msa", "--session", "token:secret-token:012", "--userProperties",
                     "{}", "--width", "1280", "--height", "720"}));
  in.profile_resolution.reset();
  const auto from_settings = build_game_args(in, context());
  EXPECT_EQ(V(from_settings.end() - 3, from_settings.end()), (V{"800", "--height", "600"}));
}

TEST(LaunchGameArgs, JoinSelfChecks) {
  // A leftover singleplayer flag or an unfilled placeholder is refused even when no server is
  // being joined; the message tells the two apart through sp and placeholder.
  EXPECT_EQ(check_join_args(V{"--quickPlaySingleplayer", "w"}, std::nullopt, "/d/x.txt").error(),
            "Внутренняя ошибка запуска: в argv остался singleplayer/placeholder quick-play (sp=true, placeholder=false). "
            "Смотрите /d/x.txt");
  EXPECT_EQ(check_join_args(V{"${quickPlayPath}"}, std::nullopt, "/d").error(),
            "Внутренняя ошибка запуска: в argv остался singleplayer/placeholder quick-play (sp=false, placeholder=true). "
            "Смотрите /d");
  // With an address to join, the list needs --quickPlayMultiplayer or --server; without one, as in
  // the last check, the same list passes.
  EXPECT_EQ(check_join_args(V{"--username", "a"}, std::string("h"), "/d").error(),
            "Внутренняя ошибка запуска: нет --quickPlayMultiplayer/--server при join. Смотрите /d");
  EXPECT_TRUE(check_join_args(V{"--username", "a"}, std::nullopt, "/d"));
}

// Owns the values a build_jvm_args call reads. JvmInputs gets pointers to these fields and lambdas
// that capture this, so the object must stay in place while a build runs. Tests alter fields
// between builds; the inputs are made afresh, but lines keeps growing.
struct Jvm {
  settings::Settings effective;
  std::optional<settings::InstanceSettings> profile;
  settings::JavaSettings launcher;
  platform::FixedMemory memory{64ull << 30};
  std::vector<std::string> lines;
  std::optional<std::uint32_t> java_major = 17;
  V version{"-Xmx512M", "-Dversion=1"};

  JvmCommand build() {
    JvmInputs in;
    in.runtime_java = "/runtime/bin/java";
    in.effective = &effective;
    in.profile = &profile;
    in.java = java_settings_for_launch(profile, launcher);
    in.values = {"/cp", "/n", "/p", "/a", "1.20.1"};
    in.version_jvm = version;
    in.memory = &memory;
    in.java_major = [this](const std::filesystem::path&) { return java_major; };
    in.os = linux_x64;
    in.log = [this](const std::string& l) { lines.push_back(l); };
    return build_jvm_args(in);
  }
  // Relies on -Xms and -Xmx being the first two arguments of the command.
  V memory_args() {
    const auto c = build();
    return {c.args[0], c.args[1]};
  }
};

TEST(LaunchJvmArgs, Memory) {
  struct Case {
    std::uint32_t ram;
    V want;
  };
  // The maximum has a floor of 1024 MB and the minimum is half of it: 0 and 512 are raised to 1G
  // with 512M. Sizes are written in G when they divide by 1024 and in M otherwise, so 6000 gives
  // 3000M and 6000M but 8192 gives 4G and 8G.
  for (const Case& c : {Case{0, {"-Xms512M", "-Xmx1G"}}, Case{512, {"-Xms512M", "-Xmx1G"}},
                        Case{1024, {"-Xms512M", "-Xmx1G"}}, Case{6000, {"-Xms3000M", "-Xmx6000M"}},
                        Case{8192, {"-Xms4G", "-Xmx8G"}}}) {
    Jvm j;
    j.effective.ram_mb = c.ram;
    EXPECT_EQ(j.memory_args(), c.want) << c.ram;
  }
  Jvm j;
  j.profile = settings::InstanceSettings{};
  j.profile->java_settings = settings::JavaSettings{};
  j.profile->java_settings->xms = "6G";
  j.profile->java_settings->xmx = "2G";
  // A minimum above the maximum, here 6G over 2G, is swapped rather than passed on, since the JVM
  // refuses to start with an initial heap larger than the maximum.
  EXPECT_EQ(j.memory_args(), (V{"-Xms2G", "-Xmx6G"}));
  j.profile->ram_mb = 3072;
  j.effective.ram_mb = 3072;
  EXPECT_EQ(j.memory_args(), (V{"-Xms1536M", "-Xmx3G"}));  // a profile's own ram_mb: xms/xmx ignored

  Jvm launcher_wide;  // the launcher's xms/xmx never reach a launch
  launcher_wide.launcher.xmx = "12G";
  launcher_wide.effective.ram_mb = 2048;
  EXPECT_EQ(launcher_wide.memory_args(), (V{"-Xms1G", "-Xmx2G"}));

  Jvm small;
  small.effective.ram_mb = 16384;
  // 16384 MB is asked for on a machine with 8 GiB: the maximum comes down to 6G, and the minimum,
  // which would be half of 16384 or 8G, is cut to the same 6G.
  small.memory.bytes = 8ull << 30;
  EXPECT_EQ(small.memory_args(), (V{"-Xms6G", "-Xmx6G"}));
  small.memory.bytes = 2560ull << 20;
  EXPECT_EQ(small.memory_args(), (V{"-Xms1G", "-Xmx1G"}));
  // the version's own sizes are gone; the launcher's come first
  const auto cmd = small.build();
  EXPECT_EQ(V(cmd.args.begin() + 2, cmd.args.end()), V{"-Dversion=1"});
}

TEST(LaunchJvmArgs, PlayerArgumentsFilterAndExecutable) {
  Jvm j;
  j.effective.ram_mb = 2048;
  j.profile = settings::InstanceSettings{};
  // Mixes flags that stay with ones that go. -cp, -p and the bare -Djava.library.path take the
  // next word as their value, so foo.jar, mods and /y must vanish with them; left behind, such a
  // word would be taken by java for the main class.
  j.profile->jvm_args = "-Xmx4G -cp foo.jar -Dfoo=${gameDir} -agentlib:jdwp=transport=dt_socket -Xdebug -p mods "
                        "-Djava.library.path=/x -Djava.library.path /y";
  j.launcher.use_custom_jvm_args = true;
  j.launcher.jvm_args = "-Dlauncher=${version}";
  j.launcher.prefer_ipv6_network = true;
  const auto cmd = j.build();
  // The order is memory sizes, the version's list, the profile's arguments, the launcher's, then
  // the network flags. The player's -Xmx4G is kept after -Xmx2G, and the JVM uses the last of a
  // repeated size option.
  EXPECT_EQ(cmd.args, (V{"-Xms1G", "-Xmx2G", "-Dversion=1", "-Xmx4G", "-Dfoo=/p", "-Dlauncher=1.20.1",
                         "-Djava.net.preferIPv4Stack=false", "-Djava.net.preferIPv6Addresses=true"}));
  EXPECT_EQ(j.lines, (V{
      "[JavaSettings] Пользовательский -cp/-classpath игнорирован (обязательный classpath задаётся лаунчером).",
      "[JavaSettings] Запрещённый флаг пропущен: -agentlib:jdwp=transport=dt_socket",
      "[JavaSettings] Запрещённый флаг пропущен: -Xdebug",
      "[JavaSettings] Флаг модулей игнорирован: -p",
      "[JavaSettings] Пользовательский -Djava.library.path=... игнорирован (обязательный natives задаётся лаунчером).",
      "[JavaSettings] Пользовательский -Djava.library.path игнорирован (обязательный natives задаётся лаунчером).",
  }));
  EXPECT_EQ(cmd.java, std::filesystem::path("/runtime/bin/java"));

  tarnwick::testing::TempDir tmp("launch-java");
  tarnwick::testing::write_file(tmp / "jdk" / "bin" / "java", "");
  Jvm custom;
  custom.launcher.java_path = "javaw.exe";
  EXPECT_EQ(custom.build().java, std::filesystem::path("/runtime/bin/java"));
  EXPECT_EQ(custom.lines.back(), "[Launch] Кастомный Java путь недоступен (javaw.exe), используем runtime лаунчера");
  custom.launcher.java_path = " " + (tmp / "jdk" / "bin" / "javaw").string() + " ";
  EXPECT_EQ(custom.build().java, std::filesystem::path("/runtime/bin/java"));  // no such file
  tarnwick::testing::write_file(tmp / "jdk" / "bin" / "javaw", "");
  EXPECT_EQ(custom.build().java, tmp / "jdk" / "bin" / "java");  // the console one beside it

  // An old Java loses the version's --add-opens pairs; --add-exports stays.
  Jvm eight;
  eight.java_major = 8;
  // Covers both spellings, the flag with a separate value and the one joined by an equals sign.
  // For the first the value has to go along with the flag.
  eight.version = {"--add-opens", "java.base/java.lang=ALL-UNNAMED", "--add-exports", "a/b=ALL-UNNAMED",
                   "--add-opens=java.base/x=ALL-UNNAMED"};
  const auto e = eight.build();
  EXPECT_EQ(V(e.args.begin() + 2, e.args.end()), (V{"--add-exports", "a/b=ALL-UNNAMED"}));
  EXPECT_EQ(check_java_version(e.java, 17, "1.20.1", [](auto&) { return std::optional<std::uint32_t>(8); }).error(),
            "Для Minecraft 1.20.1 нужна Java 17, а для запуска выбрана Java 8. Проверьте путь к Java в настройках — для "
            "Fabric/Forge используется встроенная Java Mojang.");
  // A Java version that cannot be determined does not block the launch.
  EXPECT_TRUE(check_java_version(e.java, 17, "1.20.1", [](auto&) { return std::optional<std::uint32_t>(); }));
}

TEST(LaunchJvmArgs, ForgeAdjustmentsAndJavaChoice) {
  V list{"--add-opens", "cpw.mods.securejarhandler/java.lang=ALL-UNNAMED", "--add-opens",
         "java.base/java.util=ALL-UNNAMED", "--add-exports=org.objectweb.asm/foo=ALL-UNNAMED",
         "-DignoreList=bootstraplauncher,securejarhandler"};
  // For Forge on Java 17, options naming cpw.mods.securejarhandler or org.objectweb.asm go, in
  // either spelling; the java.util pair stays; the game jar name 1.20.1.jar joins ignoreList; two
  // java.base pairs are appended.
  adjust_version_jvm_args(list, true, 17, "1.20.1");
  EXPECT_EQ(list, (V{"--add-opens", "java.base/java.util=ALL-UNNAMED",
                     "-DignoreList=bootstraplauncher,securejarhandler,1.20.1.jar", "--add-opens",
                     "java.base/java.lang.invoke=ALL-UNNAMED", "--add-opens", "java.base/java.util.jar=ALL-UNNAMED"}));
  // Running it again on its own output changes nothing, so neither the jar name nor the added
  // pairs are doubled.
  V again = list;
  adjust_version_jvm_args(again, true, 17, "1.20.1");
  EXPECT_EQ(again, list);
  V old{"--add-opens", "java.base/java.util=ALL-UNNAMED"};
  adjust_version_jvm_args(old, true, 8, "1.12.2");
  EXPECT_TRUE(old.empty());
  // The value's leading space does not stop the match. A removed pair is reported as flag, space,
  // value, hence the two spaces; the final --add-opens has no value after it and is kept.
  const auto split = split_problematic_module_options(V{"--add-exports", " org.openjdk.nashorn/x=A", "--add-opens"});
  EXPECT_EQ(split.removed, V{"--add-exports  org.openjdk.nashorn/x=A"});
  EXPECT_EQ(split.kept, V{"--add-opens"});

  // Forge 1.20.6 without javaVersion: 17 from the fallback table; vanilla and NeoForge: 21.
  LoadedVersion v;
  v.effective_id = "1.20.6";
  V lines;
  const LineSink log = [&](const std::string& l) { lines.push_back(l); };
  EXPECT_EQ(required_java(v, "1.20.6-forge-50.0.0", true, log).major, 17u);
  EXPECT_EQ(lines.back(), "[Launch] Forge без java_version в manifest: используем Java 17 (java-runtime-gamma)");
  // The text neoforge contains forge and the flag is true in both calls, so the id has to tell the
  // two apart.
  EXPECT_EQ(required_java(v, "1.20.6-neoforge-20.6.1", true, log).major, 21u);
  EXPECT_EQ(required_java(v, "1.20.6", false, log).major, 21u);
  EXPECT_EQ(lines.back(), "[Launch] Без java_version в manifest: используем Java 21 (java-runtime-delta)");
  v.loader_profile = true;
  EXPECT_EQ(required_java(v, "fabric-x", false, log).major, 21u);
  EXPECT_EQ(lines.back(), "[Launch] Fabric без java_version в manifest: используем Java 21 (java-runtime-delta)");
  v.detail.javaVersion = versions::JavaVersionInfo{"java-runtime-alpha", 16};
  EXPECT_EQ(required_java(v, "fabric-x", false, log), (JavaRequirement{16, "java-runtime-alpha"}));
}

TEST(LaunchJvmArgs, MessageLookupsOffWithTheLaunchersLogConfiguration) {
  tarnwick::testing::TempDir tmp("launch-log4j");
  const auto file = tmp / "assets" / "log_configs" / std::string(kLogConfigFileName);
  ASSERT_TRUE(write_log4j_config(file));
  EXPECT_EQ(tarnwick::testing::read_file(file), std::string(log4j_config_text()));
  EXPECT_EQ(log4j_arguments("-Dlog4j.configurationFile=${path}", file),
            (V{"-Dlog4j2.formatMsgNoLookups=true", "-Dlog4j.configurationFile=" + file.string()}));
  // A message holding "${" is written as text where the release can; refused whole where it cannot.
  const std::string plain(log4j_config_text(Log4jConfig::plain));
  const std::string legacy(log4j_config_text(Log4jConfig::refuse_lookups));
  EXPECT_NE(plain.find("%msg{nolookups}%n"), std::string::npos);
  EXPECT_EQ(plain.find("RegexFilter"), std::string::npos);
  EXPECT_NE(legacy.find(R"(<RegexFilter regex="(?s).*\$\{.*" onMatch="DENY")"), std::string::npos);
  for (const auto& config : {plain, legacy}) EXPECT_EQ(config.find("XMLLayout"), std::string::npos);

  struct Case {
    std::string libraries;
    Log4jConfig want;
  };
  const std::string win = R"([{"action":"allow","os":{"name":"windows"}}])";
  // The log4j-core version decides, with the border somewhere between 2.6.2 and 2.8.1. log4j-api
  // does not count, nor does a core library whose rules leave it out on this system, and a
  // description with no libraries gets the plain file.
  const std::vector<Case> cases{
      {lib_json("org.apache.logging.log4j:log4j-core:2.0-beta9", "c.jar"), Log4jConfig::refuse_lookups},
      {lib_json("org.apache.logging.log4j:log4j-core:2.6.2", "c.jar"), Log4jConfig::refuse_lookups},
      {lib_json("org.apache.logging.log4j:log4j-core:2.8.1", "c.jar"), Log4jConfig::plain},
      {lib_json("org.apache.logging.log4j:log4j-core:2.17.1", "c.jar"), Log4jConfig::plain},
      {lib_json("org.apache.logging.log4j:log4j-api:2.0-beta9", "a.jar"), Log4jConfig::plain},
      {lib_json("org.apache.logging.log4j:log4j-core:2.0-beta9", "c.jar", "", win), Log4jConfig::plain},
      {"", Log4jConfig::plain},
  };
  for (const auto& c : cases) {
    const auto d = detail_from(R"({"mainClass":"M","libraries":[)" + c.libraries + "]}");
    EXPECT_EQ(log4j_config_for(d, linux_x64), c.want) << c.libraries;
  }

  // The whole step: nothing without a logging entry; the legacy file for a 1.7.10-era game.
  LoadedVersion v;
  // Without a logging argument the result is empty and the folder is not even created.
  EXPECT_EQ(prepare_log4j_arguments(v, linux_x64, tmp / "configs"), V{});
  EXPECT_FALSE(std::filesystem::exists(tmp / "configs"));
  v.detail = detail_from(R"({"mainClass":"M","libraries":[)" + cases[0].libraries + "]}");
  v.logging_argument = "-Dlog4j.configurationFile=${path}";
  const auto legacy_file = tmp / "configs" / std::string(kLegacyLogConfigFileName);
  EXPECT_EQ(prepare_log4j_arguments(v, linux_x64, tmp / "configs"),
            (V{"-Dlog4j2.formatMsgNoLookups=true", "-Dlog4j.configurationFile=" + legacy_file.string()}));
  EXPECT_EQ(tarnwick::testing::read_file(legacy_file), legacy);
}

TEST(LaunchDiagnostics, RedactedArgumentsAndRecords) {
  // An access token of offline and an empty session count as no value. --sessionId is followed by
  // another flag, so --demo is not taken for its value. token:abc:def is hidden by its form alone,
  // without a flag. The last --accessToken ends the list, with nothing after it to read.
  EXPECT_EQ(redact_launch_args(V{"--username", "Steve", "--accessToken", "offline", "--accessToken", "eyJ.real",
                                 "--session", "", "--sessionId", "--demo", "token:abc:def", "--userProperties", "{}",
                                 "--accessToken"}),
            "  --username\n  Steve\n  --accessToken\n  <redacted has_value=false>\n  --accessToken\n"
            "  <redacted has_value=true>\n  --session\n  <redacted has_value=false>\n  --sessionId\n  --demo\n"
            "  <redacted session-token>\n  --userProperties\n  <redacted has_value=true>\n  --accessToken");
  EXPECT_EQ(redact_launch_args({}), "");

  // A whole record of a legacy launch joining a server: no token anywhere in it.
  const auto legacy = detail_from(legacy_1_12_2());
  // The join flags are left off although an address is in the context, which is why the features
  // print as false and the address shows up as --server and --port.
  auto in = inputs(legacy, "1.12.2", "1.12.2");
  const auto game = build_game_args(in, context(std::string("play.example")));
  FullRecord r{"1.12.2", std::string("play.example"), std::string("play.example"), "/p",
               {"microsoft", "msa", true, false}, in.features, game};
  const std::string text = full_launch_record(r);
  EXPECT_EQ(text.find("secret-token"), std::string::npos);
  EXPECT_TRUE(text.starts_with("version_id=1.12.2\nserver_address=Some(\"play.example\")\njoin_address=Some(\"play.example\")\n"
                               "game_dir=/p\nauth_mode=microsoft\nuser_type=msa\nhas_access_token=true\n"
                               "authlib_injector=false\nfeatures.has_quick_plays_support=false\n"
                               "features.is_quick_play_multiplayer=false\nfeatures.is_quick_play_singleplayer=false\n\n"
                               "game_args:\n  --username\n  Steve\n"));
  EXPECT_TRUE(text.ends_with("  --server\n  play.example\n  --port\n  25565\n"));
  // A short record without arguments, where the reason goes into the note. A missing address
  // prints as None, a present one as Some with quotes.
  EXPECT_EQ(decision_record("1.20.1", std::nullopt, {"offline", "legacy", false, false}, "blocked_offline_server"),
            "version_id=1.20.1\nserver_address=None\nauth_mode=offline\nuser_type=legacy\nhas_access_token=false\n"
            "authlib_injector=false\nnote=blocked_offline_server\n");

  tarnwick::testing::TempDir tmp("launch-dump");
  const auto game_dir = tmp / "game";
  std::filesystem::create_directories(game_dir);
  std::filesystem::create_directories(tmp / "data");
  EXPECT_EQ(launch_dump_targets(game_dir, tmp / "data", game_dir).size(), 2u);  // no profile: the game folder once
  auto targets = launch_dump_targets(tmp / "profile", tmp / "data", game_dir);
  ASSERT_EQ(targets.size(), 3u);
  V lines;
  // The profile folder was not created, so its write fails and is logged, and the loop moves on to
  // the data and game folders. The path returned is the last one written.
  const auto last = write_launch_dump(targets, text, true, [&](const std::string& l) { lines.push_back(l); });
  EXPECT_EQ(last, game_dir / "mctarn-last-launch-args.txt");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].starts_with("[Launch] failed to write "));  // the profile folder does not exist
  EXPECT_EQ(lines[2], "[Launch] wrote argv dump → " + last.string());
  EXPECT_EQ(tarnwick::testing::read_file(last), text);
}

}  // namespace
}  // namespace tarnwick::launch
