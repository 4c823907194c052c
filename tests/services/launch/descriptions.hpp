/*
 * Produces version descriptions as JSON text by pasting raw string pieces together; nothing here
 * parses or checks the result, so a misplaced comma or brace only shows once a test hands the text
 * to detail_from. The two whole descriptions build their plain libraries with the same helper that
 * tests use for single entries. Placeholders such as ${classpath} are left as they are, for the
 * code under test to fill in.
 */
#pragma once
// Version descriptions of the launch tests, shaped like the game's own of each era (cut to a few
// libraries each).
#include <string>
#include <string_view>

namespace tarnwick::launch::testing {

// Makes one library object with a single artifact. For example, "a:b:1" with "a/b-1.jar" gives
// {"name":"a:b:1","downloads":{"artifact":{"path":"a/b-1.jar","url":"","size":1}}}. The arguments
// go in unescaped, so they must not hold quotes or backslashes.
inline std::string lib_json(std::string_view name, std::string_view path, std::string_view sha1 = "",
                            std::string_view rules = "", std::string_view url = "") {
  // The url key is written even when empty, while an empty sha1 or rules leaves its key out
  // altogether.
  std::string s = R"({"name":")" + std::string(name) + R"(","downloads":{"artifact":{"path":")" + std::string(path) +
                  R"(","url":")" + std::string(url) + R"(","size":1)";
  if (!sha1.empty()) s += R"(,"sha1":")" + std::string(sha1) + "\"";
  // Closes the artifact and the downloads object, so that rules lands beside downloads in the
  // library and not inside it.
  s += "}}";
  // Pasted without quotes, so it has to be a complete JSON array.
  if (!rules.empty()) s += R"(,"rules":)" + std::string(rules);
  return s + "}";
}

// 1.12.2: legacy argument text, old-style natives through classifiers.
inline std::string legacy_1_12_2() {
  // The lwjgl-platform library has classifiers and no artifact, so its jar is reached in two
  // steps: natives maps the system to a key, and the key picks the file. The linux key is literal,
  // while the windows one holds ${arch}, which has to become 64 to match natives-windows-64.
  return R"({"id":"1.12.2","mainClass":"net.minecraft.client.main.Main",
  "minecraftArguments":"--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} --assetsDir ${assets_root} --assetIndex ${assets_index_name} --uuid ${auth_uuid} --accessToken ${auth_access_token} --userType ${user_type} --session ${auth_session}",
  "assets":"1.12","assetIndex":{"id":"1.12","url":"http://x/1.12.json"},
  "downloads":{"client":{"url":"http://x/client.jar","size":1}},
  "logging":{"client":{"argument":"-Dlog4j.configurationFile=${path}","file":{"id":"client-1.12.xml","url":"http://x/l.xml"},"type":"log4j2-xml"}},
  "libraries":[)" +
         lib_json("com.mojang:patchy:1.3.9", "com/mojang/patchy/1.3.9/patchy-1.3.9.jar") + "," +
         lib_json("org.lwjgl.lwjgl:lwjgl:2.9.4", "org/lwjgl/lwjgl/lwjgl/2.9.4/lwjgl-2.9.4.jar") + R"(,
   {"name":"org.lwjgl.lwjgl:lwjgl-platform:2.9.4","natives":{"linux":"natives-linux","windows":"natives-windows-${arch}"},
    "downloads":{"classifiers":{"natives-linux":{"path":"org/lwjgl/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-natives-linux.jar","url":"","size":1},
                                "natives-windows-64":{"path":"org/lwjgl/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-natives-windows-64.jar","url":"","size":1}}}}
  ]})";
}

// 1.20.1: argument lists with rules, natives as separate artifacts per system.
inline std::string modern_1_20_1() {
  // A lone allow rule admits the library on the named system and leaves it out on others, so
  // exactly one of the two natives jars below applies on Windows or Linux.
  const std::string win = R"([{"action":"allow","os":{"name":"windows"}}])";
  const std::string lin = R"([{"action":"allow","os":{"name":"linux"}}])";
  // Mixes the argument shapes a reader must handle: plain strings, objects whose value is one
  // string ("--demo") and objects whose value is a list ("--width" and what follows). Rules test
  // features in the game list, and the system name or architecture in the jvm list. Each natives
  // jar is a library of its own with a fourth piece in its name, and lwjgl-glfw is listed as well.
  return R"({"id":"1.20.1","mainClass":"net.minecraft.client.main.Main","assets":"5",
  "assetIndex":{"id":"5","url":"http://x/5.json"},"javaVersion":{"component":"java-runtime-gamma","majorVersion":17},
  "downloads":{"client":{"url":"http://x/client.jar","size":1}},
  "logging":{"client":{"argument":"-Dlog4j.configurationFile=${path}","file":{"id":"client-1.12.xml","url":"http://x/l.xml"},"type":"log4j2-xml"}},
  "arguments":{
   "game":["--username","${auth_player_name}","--version","${version_name}","--gameDir","${game_directory}",
           "--assetsDir","${assets_root}","--assetIndex","${assets_index_name}","--uuid","${auth_uuid}",
           "--accessToken","${auth_access_token}","--clientId","${clientid}","--xuid","${auth_xuid}",
           "--userType","${user_type}","--versionType","${version_type}",
           {"rules":[{"action":"allow","features":{"is_demo_user":true}}],"value":"--demo"},
           {"rules":[{"action":"allow","features":{"has_custom_resolution":true}}],"value":["--width","${resolution_width}","--height","${resolution_height}"]},
           {"rules":[{"action":"allow","features":{"has_quick_plays_support":true}}],"value":["--quickPlayPath","${quickPlayPath}"]},
           {"rules":[{"action":"allow","features":{"is_quick_play_multiplayer":true}}],"value":["--quickPlayMultiplayer","${quickPlayMultiplayer}"]}],
   "jvm":[{"rules":[{"action":"allow","os":{"name":"osx"}}],"value":["-XstartOnFirstThread"]},
          {"rules":[{"action":"allow","os":{"name":"windows"}}],"value":"-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump"},
          {"rules":[{"action":"allow","os":{"arch":"x86"}}],"value":"-Xss1M"},
          "-Djava.library.path=${natives_directory}","-Djna.tmpdir=${natives_directory}",
          "-Dminecraft.launcher.brand=${launcher_name}","-Dminecraft.launcher.version=${launcher_version}",
          "-cp","${classpath}"]},
  "libraries":[)" +
         lib_json("org.ow2.asm:asm:9.6", "org/ow2/asm/asm/9.6/asm-9.6.jar") + "," +
         lib_json("org.lwjgl:lwjgl:3.3.1", "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar") + "," +
         lib_json("org.lwjgl:lwjgl:3.3.1:natives-linux", "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar", "", lin) + "," +
         lib_json("org.lwjgl:lwjgl:3.3.1:natives-windows", "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar", "", win) + "," +
         lib_json("org.lwjgl:lwjgl-glfw:3.3.1", "org/lwjgl/lwjgl-glfw/3.3.1/lwjgl-glfw-3.3.1.jar") + "," +
         lib_json("com.mojang:blocklist:1.0.10", "com/mojang/blocklist/1.0.10/blocklist-1.0.10.jar") + R"(
  ]})";
}

}  // namespace tarnwick::launch::testing
