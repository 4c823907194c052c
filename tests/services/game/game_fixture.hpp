#pragma once
// A tiny game for launch tests: a Java program compiled here with the machine's JDK and packed as a
// client jar, a version description that starts it with real libraries, natives and assets, and a
// managed runtime whose bin/java starts the machine's JDK.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/hashing.hpp"
#include "core/zip.hpp"
#include "fakes/fake_server.hpp"
#include "services/java/install.hpp"
#include "services/java/jdk_manifest.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::testing {

// Prints its start, writes what it received (JVM arguments, main class, class path, arguments,
// environment names) to received.txt in its folder, logs through log4j 2 when its libraries hold
// it, prints lines the console
// keeps and drops (one of them not UTF-8, one on stderr), then follows mode.txt: "exit N" ends with
// code N after 1.5 s of play ("now N" at once), "wait" starts a child process, names it in child.pid and waits.
inline constexpr std::string_view kGameSource = R"JAVA(
import java.nio.file.*;
import java.util.*;

public class Main {
  public static void main(String[] args) throws Exception {
    System.out.println("game started");
    System.out.flush();
    List<String> lines = new ArrayList<>();
    lines.add("main=" + Main.class.getName());
    lines.add("cp=" + System.getProperty("java.class.path"));
    lines.add("natives=" + System.getProperty("java.library.path"));
    for (String a : java.lang.management.ManagementFactory.getRuntimeMXBean().getInputArguments()) lines.add("jvm=" + a);
    for (String a : args) lines.add("arg=" + a);
    for (String k : System.getenv().keySet()) lines.add("env=" + k);
    Files.write(Paths.get("received.txt"), lines);
    logThroughLog4j();
    System.out.println("[12:00:00] [main/INFO]: Loading Minecraft");
    System.out.println("SLF4J: noise");
    System.out.write(new byte[] {'b', 'a', 'd', ' ', (byte) 0xC3, (byte) 0x28, ' ', 'l', 'i', 'n', 'e', '\n'});
    System.out.println("after the bad line");
    System.out.flush();
    System.err.println("a line on stderr");
    System.err.flush();
    String mode = new String(Files.readAllBytes(Paths.get("mode.txt"))).trim();
    if (mode.startsWith("now ")) System.exit(Integer.parseInt(mode.substring(4)));
    if (mode.startsWith("exit ")) {
      Thread.sleep(1500);
      System.exit(Integer.parseInt(mode.substring(5)));
    }
    Process child = new ProcessBuilder("sleep", "300").start();
    Files.write(Paths.get("child.pid"), Long.toString(child.pid()).getBytes());
    System.out.println("waiting");
    System.out.flush();
    Thread.sleep(300000);
  }

  // With log4j 2 on the class path, as a description with a logging entry has it: "game log line",
  // then "[CHAT] " and chat.txt when the folder holds one (both at INFO), then "game warning line" at
  // WARN (a level the console keeps).
  static void logThroughLog4j() throws Exception {
    Class<?> manager;
    try {
      manager = Class.forName("org.apache.logging.log4j.LogManager");
    } catch (ClassNotFoundException absent) {
      return;
    }
    Object logger = manager.getMethod("getLogger", String.class).invoke(null, "game");
    java.lang.reflect.Method info = Class.forName("org.apache.logging.log4j.Logger").getMethod("info", String.class);
    info.invoke(logger, "game log line");
    if (Files.exists(Paths.get("chat.txt"))) info.invoke(logger, "[CHAT] " + new String(Files.readAllBytes(Paths.get("chat.txt"))));
    Class.forName("org.apache.logging.log4j.Logger").getMethod("warn", String.class).invoke(logger, "game warning line");
  }
}
)JAVA";

// The machine's JDK: its java and the folder of javac and jar.
struct MachineJdk {
  std::filesystem::path java;
  std::filesystem::path bin;
};
inline std::optional<MachineJdk> machine_jdk() {
  auto home = machine_jdk_home();
  if (!home) return std::nullopt;
  const auto bin = *home / "bin";
  std::error_code ec;
  if (!std::filesystem::exists(bin / "javac", ec) || !std::filesystem::exists(bin / "jar", ec)) return std::nullopt;
  return MachineJdk{bin / "java", bin};
}

// Compiles the game into `dir`/client.jar; nothing when the JDK's tools fail.
inline std::optional<std::string> build_game_jar(const MachineJdk& jdk, const std::filesystem::path& dir) {
  write_file(dir / "src" / "Main.java", kGameSource);
  const std::string javac = (jdk.bin / "javac").string() + " --release 17 -d '" + (dir / "classes").string() + "' '" +
                            (dir / "src" / "Main.java").string() + "' 2>&1";
  if (std::system(javac.c_str()) != 0) return std::nullopt;
  const std::string jar = (jdk.bin / "jar").string() + " --create --file '" + (dir / "client.jar").string() + "' -C '" +
                          (dir / "classes").string() + "' . 2>&1";
  if (std::system(jar.c_str()) != 0) return std::nullopt;
  return read_file(dir / "client.jar");
}

// A Java agent standing in for authlib-injector: it writes the text after "=" of its -javaagent
// argument to agent.txt in the game's folder before the game's main runs.
inline constexpr std::string_view kAgentSource = R"JAVA(
import java.nio.file.*;

public class Agent {
  public static void premain(String args, java.lang.instrument.Instrumentation inst) throws Exception {
    Files.write(Paths.get("agent.txt"), String.valueOf(args).getBytes());
  }
}
)JAVA";

// Compiles the agent into `dir`/agent.jar with its Premain-Class manifest; nothing when the JDK's
// tools fail.
inline std::optional<std::string> build_agent_jar(const MachineJdk& jdk, const std::filesystem::path& dir) {
  write_file(dir / "src" / "Agent.java", kAgentSource);
  write_file(dir / "manifest.txt", "Premain-Class: Agent\n");
  const std::string javac = (jdk.bin / "javac").string() + " --release 17 -d '" + (dir / "classes").string() + "' '" +
                            (dir / "src" / "Agent.java").string() + "' 2>&1";
  if (std::system(javac.c_str()) != 0) return std::nullopt;
  const std::string jar = (jdk.bin / "jar").string() + " --create --file '" + (dir / "agent.jar").string() +
                          "' --manifest '" + (dir / "manifest.txt").string() + "' -C '" + (dir / "classes").string() +
                          "' . 2>&1";
  if (std::system(jar.c_str()) != 0) return std::nullopt;
  return read_file(dir / "agent.jar");
}

// What the game wrote to received.txt, one entry per line.
struct Received {
  std::vector<std::string> lines;

  static Received read(const std::filesystem::path& file) {
    Received r;
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);) r.lines.push_back(l);
    return r;
  }
  // The value of the first "key=" line.
  std::string value(std::string_view key) const {
    const std::string prefix = std::string(key) + "=";
    for (const auto& l : lines)
      if (l.starts_with(prefix)) return l.substr(prefix.size());
    return "<missing>";
  }
  // Every "key=" line's value, in order.
  std::vector<std::string> values(std::string_view key) const {
    const std::string prefix = std::string(key) + "=";
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.starts_with(prefix)) out.push_back(l.substr(prefix.size()));
    return out;
  }
  // The game argument after `flag`.
  std::string arg_after(std::string_view flag) const {
    const auto args = values("arg");
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == flag) return args[i + 1];
    return "<missing>";
  }
};

// A small real jar with one entry.
inline std::string small_jar(std::string_view entry, std::string_view body) {
  auto tmp = std::filesystem::temp_directory_path() / ("tw-jar-" + std::to_string(::getpid()) + "-" + std::string(entry.substr(entry.rfind('/') + 1)));
  {
    auto w = zip::Writer::create(tmp);
    EXPECT_TRUE(w);
    EXPECT_TRUE(w->add_bytes("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"));
    EXPECT_TRUE(w->add_bytes(entry, body));
    EXPECT_TRUE(w->finish());
  }
  std::string bytes = *read_file(tmp);
  std::filesystem::remove(tmp);
  return bytes;
}

// The game version: its description and every file it names, by URL path under `origin`.
struct GameVersion {
  std::string id = "1.20.1";
  std::map<std::string, std::string> files;
  std::vector<std::string> library_paths;  // below the libraries folder
  nlohmann::json description;

  void build(const std::string& origin, const std::string& client_jar) {
    files["/v/client.jar"] = client_jar;
    description = {{"id", id},
                   {"mainClass", "Main"},
                   {"assets", "5"},
                   {"javaVersion", {{"component", "java-runtime-gamma"}, {"majorVersion", 17}}},
                   {"libraries", nlohmann::json::array()}};
    description["downloads"] = {
        {"client", {{"url", origin + "/v/client.jar"}, {"size", client_jar.size()}, {"sha1", hashing::sha1_hex(client_jar)}}}};
    auto& libs = description["libraries"];
    auto library = [&](const std::string& name, const std::string& path, const std::string& body) {
      return this->library(origin, name, path, body);
    };
    libs.push_back(library("com.mojang:brigadier:1.1.8", "com/mojang/brigadier/1.1.8/brigadier-1.1.8.jar",
                           small_jar("com/mojang/brigadier/A.txt", "brigadier")));
    libs.push_back(library("org.lwjgl:lwjgl-glfw:3.3.1", "org/lwjgl/lwjgl-glfw/3.3.1/lwjgl-glfw-3.3.1.jar",
                           small_jar("org/lwjgl/glfw/A.txt", "glfw")));
    auto natives = library("org.lwjgl:lwjgl:3.3.1:natives-linux", "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar",
                           small_jar("liblwjgl.so", "not really a library"));
    natives["rules"] = {{{"action", "allow"}, {"os", {{"name", "linux"}}}}};
    libs.push_back(natives);
    nlohmann::json objects = nlohmann::json::object();
    for (int i = 0; i < 3; ++i) {
      const std::string body = "sound " + std::to_string(i);
      const std::string hash = hashing::sha1_hex(body);
      files["/assets/" + hash.substr(0, 2) + "/" + hash] = body;
      objects["minecraft/sounds/s" + std::to_string(i) + ".ogg"] = {{"hash", hash}, {"size", body.size()}};
    }
    files["/v/index.json"] = nlohmann::json{{"objects", objects}}.dump();
    description["assetIndex"] = {{"id", "5"}, {"url", origin + "/v/index.json"}, {"totalSize", 21}};
    description["arguments"] = {
        {"game",
         {"--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir", "${game_directory}",
          "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}", "--uuid", "${auth_uuid}",
          "--accessToken", "${auth_access_token}", "--clientId", "${clientid}", "--xuid", "${auth_xuid}", "--userType",
          "${user_type}"}},
        {"jvm", {"-Djava.library.path=${natives_directory}", "-cp", "${classpath}"}}};
    files["/v/" + id + ".json"] = description.dump();
  }

  // A library served under `origin`, for the description's list.
  nlohmann::json library(const std::string& origin, const std::string& name, const std::string& path,
                         const std::string& body) {
    files["/lib/" + path] = body;
    library_paths.push_back(path);
    return nlohmann::json{{"name", name},
                          {"downloads",
                           {{"artifact",
                             {{"path", path}, {"url", origin + "/lib/" + path}, {"size", body.size()},
                              {"sha1", hashing::sha1_hex(body)}}}}}};
  }

  // After `build`: the game's logging as an official description has it, its log4j-api and
  // log4j-core libraries of `log4j_version` and its `logging` entry (`logging`, whose file the
  // launch does not fetch). The libraries are the machine's log4j 2 (Debian's liblog4j2-java), so
  // the game logs through the configuration the launch gives it.
  void add_logging(const std::string& origin, const std::string& log4j_version, nlohmann::json logging) {
    for (const std::string artifact : {"log4j-api", "log4j-core"}) {
      const auto jar = read_file(std::filesystem::path("/usr/share/java") / (artifact + ".jar"));
      EXPECT_TRUE(jar) << artifact << " missing: run scripts/setup";
      const std::string path = "org/apache/logging/log4j/" + artifact + "/" + log4j_version + "/" + artifact + "-" +
                               log4j_version + ".jar";
      description["libraries"].push_back(
          library(origin, "org.apache.logging.log4j:" + artifact + ":" + log4j_version, path, jar.value_or("")));
    }
    description["logging"] = std::move(logging);
    files["/v/" + id + ".json"] = description.dump();
  }

  // The version as an install leaves it, written straight into `game_dir`.
  void plant(const std::filesystem::path& game_dir) const {
    write_file(game_dir / "versions" / id / (id + ".json"), description.dump());
    write_file(game_dir / (id + ".jar"), files.at("/v/client.jar"));
    for (const auto& p : library_paths) write_file(game_dir / "libraries" / p, files.at("/lib/" + p));
  }
};

// Answers each path of `files` with its body on `server`, "missing" (404) for any other; `files`
// outlives the server's use of it.
inline void serve_files(fakes::FakeServer& server, const std::map<std::string, std::string>& files) {
  server.route_prefix("/", [&files](const fakes::FakeRequest& r) {
    auto it = files.find(r.path);
    if (it == files.end()) return fakes::FakeResponse{.status = 404, .body = "missing"};
    return fakes::FakeResponse{.body = it->second};
  });
}

// bin/java of a runtime: starts the machine's Java with every argument.
inline std::string java_starter(const std::filesystem::path& java) {
  return "#!/bin/sh\nexec '" + java.string() + "' \"$@\"\n";
}

// A ready managed runtime for the version's component, planted where the launch looks for it.
inline void plant_runtime(const Folders& folders, const std::filesystem::path& java,
                          std::string_view component = "java-runtime-gamma", std::uint8_t major = 17) {
  const auto dir = *java::java_runtime_dir(folders, component, major);
  write_file(dir / "bin" / "java", java_starter(java));
  ::chmod((dir / "bin" / "java").c_str(), 0755);
  write_file(dir / "lib" / "jvm.cfg", "-server KNOWN\n");
  write_file(dir / "lib" / "modules", std::string(java::kMinModulesBytes, 'm'));
  write_file(dir / std::string(java::kInstallMarker), "ok");
}

}  // namespace tarnwick::testing
