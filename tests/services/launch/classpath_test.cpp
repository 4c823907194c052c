/*
 * Checks how a version description turns into a class path, and how its native libraries reach a
 * natives folder. A test composes the description as JSON text, parses it with detail_from and
 * passes it on with a LibrarySetup whose libraries folder lies in a temporary directory. Downloads
 * go to a recording fetch that writes local files, so a test can assert both the result and the
 * addresses asked for. The recorder and the log lines build up over all calls made through one
 * Libs object, so the counts depend on call order; the pins test starts a second object to count
 * from zero.
 */
#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "descriptions.hpp"
#include "core/hashing.hpp"
#include "core/zip.hpp"
#include "launch_fixture.hpp"
#include "services/launch/assembly.hpp"
#include "services/launch/libraries.hpp"
#include "support/corpora.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"

namespace tarnwick::launch {
namespace {

using tarnwick::testing::TempDir;
using tarnwick::testing::write_file;
using namespace launch::testing;

// A fetch that writes a small file for each address and keeps the addresses asked for.
struct RecordingFetch {
  // In the order asked and with repeats kept, so a size check also catches a file requested twice.
  std::vector<std::string> urls;
  std::map<std::string, std::string, std::less<>> bodies;  // by address; default "jar:<url>"
  // The returned function holds a pointer to this object, so the recorder must stay in place and
  // outlive every setup made from it.
  FetchLibrary fn() {
    // The third argument is ignored and the answer is success whatever was written, so a wrong
    // body has to be noticed by the caller.
    return [this](std::string_view url, const std::filesystem::path& target,
                  const std::optional<std::string>&) -> std::expected<void, std::string> {
      urls.emplace_back(url);
      const auto it = bodies.find(url);
      write_file(target, it != bodies.end() ? it->second : "jar:" + std::string(url));
      return {};
    };
  }
};

// Joins ready-made library objects into one description. Passing false for with_downloads leaves
// out the client download, which lets a test name a client jar that does not exist and still get a
// class path.
std::string description(const std::vector<std::string>& libs, bool with_downloads = true) {
  std::string s = R"({"mainClass":"M")";
  if (with_downloads) s += R"(,"downloads":{"client":{"url":"u","size":1}})";
  s += R"(,"libraries":[)";
  for (std::size_t i = 0; i < libs.size(); ++i) s += (i ? "," : "") + libs[i];
  return s + "]}";
}

// Purely lexical, so the files need not exist. An entry outside the libraries folder keeps its
// place and shows as a climb, as in "../game/1.20.1.jar".
std::vector<std::string> relative(const ClassPath& cp, const std::filesystem::path& libs) {
  std::vector<std::string> out;
  for (const auto& e : cp.entries) out.push_back(e.lexically_relative(libs).generic_string());
  return out;
}

// libs is initialised from tmp, so tmp has to stay declared first.
struct Libs {
  TempDir tmp{"launch-classpath"};
  std::filesystem::path libs = tmp / "libraries";
  RecordingFetch fetch;
  std::vector<std::string> lines;
  // Windows is the default system, which fixes the separator at ";" whatever machine runs the
  // tests. Both sinks append to the same lines, and each setup shares the one recorder.
  LibrarySetup setup(platform::OsIdentity os = platform::windows_identity) {
    const LineSink keep = [this](const std::string& l) { lines.push_back(l); };
    return LibrarySetup{libs, os, "http://mirror", fetch.fn(), keep, keep};
  }
};

TEST(LaunchClassPath, OrderMergesAndClientJarLast) {
  Libs s;
  const auto jar = s.tmp / "game" / "1.20.1.jar";
  write_file(jar, "client");
  const auto d = detail_from(description({
      lib_json("org.ow2.asm:asm:9.6", "org/ow2/asm/asm/9.6/asm-9.6.jar"),
      lib_json("org.lwjgl:lwjgl:3.3.1", "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar"),
      lib_json("org.lwjgl:lwjgl-glfw:3.3.1", "org/lwjgl/lwjgl-glfw/3.3.1/lwjgl-glfw-3.3.1.jar"),
      lib_json("org.lwjgl:lwjgl:3.3.1:natives-windows", "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar"),
      lib_json("org.lwjgl:lwjgl:3.2.2", "org/lwjgl/lwjgl/3.2.2/lwjgl-3.2.2.jar"),            // lower: kept out
      lib_json("org.lwjgl:lwjgl-glfw:3.3.3", "org/lwjgl/lwjgl-glfw/3.3.3/lwjgl-glfw-3.3.3.jar"),  // higher: in place
      lib_json("com.mojang:blocklist:1.0.10", "com/mojang/blocklist/1.0.10/blocklist-1.0.10.jar"),
      lib_json("org.ow2.asm:asm:9.7", "org/ow2/asm/asm/9.7/asm-9.7.jar"),  // a loader's asm: in the game's place
      lib_json("com.mojang:blocklist:1.0.10", "com/mojang/blocklist/1.0.10/blocklist-1.0.10.jar"),  // twice: once
      lib_json("only:linux:1", "only/linux-1.jar", "", R"([{"action":"allow","os":{"name":"linux"}}])"),
      lib_json("x:y:1:extra", "x/y-1-extra.jar"),
      lib_json("x:y:2:extra", "x/y-2-extra.jar"),  // four pieces: never merged by key
  }));
  // No library file is on disk here, so the entries come from the description alone. Of twelve
  // libraries, four go in merges (one asm, one lwjgl, one glfw, one blocklist), one by its linux
  // rule and one as a natives jar; six remain, and the client jar makes seven.
  auto cp = build_classpath(d, "1.20.1", jar, s.setup());
  ASSERT_TRUE(cp) << cp.error();
  const std::vector<std::string> want{"org/ow2/asm/asm/9.7/asm-9.7.jar",          "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar",
                                      "org/lwjgl/lwjgl-glfw/3.3.3/lwjgl-glfw-3.3.3.jar", "com/mojang/blocklist/1.0.10/blocklist-1.0.10.jar",
                                      "x/y-1-extra.jar",                          "x/y-2-extra.jar",
                                      "../game/1.20.1.jar"};
  EXPECT_EQ(relative(*cp, s.libs), want);
  // Seven entries need six separators, with none trailing.
  EXPECT_EQ(std::count(cp->text.begin(), cp->text.end(), ';'), 6);
  EXPECT_TRUE(s.fetch.urls.empty());  // glfw present: no fallback

  // On this system the linux library joins and the separator is ":".
  auto here = build_classpath(d, "1.20.1", jar, s.setup(linux_x64));
  ASSERT_TRUE(here);
  // The seven from before plus the linux-only library; the natives-windows jar still stays out.
  EXPECT_EQ(here->entries.size(), 8u);
  EXPECT_EQ(here->entries.back(), jar);
  EXPECT_EQ(std::count(here->text.begin(), here->text.end(), ':'), 7);
}

TEST(LaunchClassPath, NativesJarsFromVersion26AndMissingClientJar) {
  Libs s;
  const auto d = detail_from(description(
      {lib_json("org.lwjgl:lwjgl:3.3.3:natives-linux", "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar"),
       lib_json("org.lwjgl:lwjgl-glfw:3.3.3", "org/lwjgl/lwjgl-glfw/3.3.3/lwjgl-glfw-3.3.3.jar")},
      false));
  const auto jar = s.tmp / "missing.jar";
  auto old = build_classpath(d, "1.21.4", jar, s.setup(linux_x64));
  ASSERT_TRUE(old);
  EXPECT_EQ(old->entries.size(), 1u);  // no natives jar, no absent client jar (no downloads)
  // Only the version id differs from the call above, so the second entry, the natives jar, is owed
  // to the version and not to the description.
  auto fresh = build_classpath(d, "26.1", jar, s.setup(linux_x64));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->entries.size(), 2u);
}

TEST(LaunchClassPath, LwjglFallbackUsesOnlyPinnedFiles) {
  Libs s;
  // The description lists no lwjgl-glfw, which is what brings the fallback in.
  const auto d = detail_from(description({lib_json("a:b:1", "a/b-1.jar")}, false));
  const auto jar = s.tmp / "none.jar";
  // the mirror answers the real bytes for every file but lwjgl-stb's, whose answer is not what is pinned
  std::vector<std::pair<std::string, std::string>> bodies;
  std::vector<PinnedFile> pins;
  std::vector<std::string> paths;
  // Gives 14 paths, a module jar followed by its natives jar for each of seven modules. The
  // indexes used below rely on that order: paths[0] is lwjgl's jar and paths[2] is lwjgl-glfw's.
  for (std::string_view m : kLwjglFallbackModules) {
    for (std::string suffix : {std::string(".jar"), std::string("-natives-linux.jar")}) {
      paths.push_back("org/lwjgl/" + std::string(m) + "/3.3.3/" + std::string(m) + "-3.3.3" + suffix);
    }
  }
  std::vector<std::string> hashes;
  for (const auto& p : paths) {
    s.fetch.bodies["http://mirror/" + p] = "bytes of " + p;
    // Hashed from the right bytes before the stb answer is replaced, so that answer cannot match
    // its pin.
    hashes.push_back(hashing::sha1_hex("bytes of " + p));
  }
  s.fetch.bodies["http://mirror/org/lwjgl/lwjgl-stb/3.3.3/lwjgl-stb-3.3.3.jar"] = "tampered";
  // Made only after both vectors have stopped growing, so a pin that merely refers to their text
  // would not be left dangling by a reallocation.
  for (std::size_t i = 0; i < paths.size(); ++i) pins.push_back({paths[i], hashes[i]});
  // lwjgl-glfw's module jar is present and intact already; lwjgl's is present but damaged
  write_file(s.libs / paths[2], "bytes of " + paths[2]);
  // A file that exists but fails its hash must count as missing; the check for exactly one request
  // of paths[0] proves it is fetched again.
  write_file(s.libs / paths[0], "damaged");

  auto cp = build_classpath(d, "1.20.1", jar, s.setup(linux_x64), pins);
  ASSERT_TRUE(cp) << cp.error();
  // 14 files less one. The stb jar with the wrong bytes is within the 13 and is not asked for a
  // second time.
  EXPECT_EQ(s.fetch.urls.size(), 13u);  // all but the intact glfw jar
  EXPECT_EQ(std::count(s.fetch.urls.begin(), s.fetch.urls.end(), "http://mirror/" + paths[0]), 1);
  std::vector<std::string> names;
  for (const auto& e : cp->entries) names.push_back(e.filename().string());
  // The description's own library comes first, then six of the seven modules in order. The stb jar
  // is dropped for its hash without failing the build, and the absent client jar is left out.
  EXPECT_EQ(names, (std::vector<std::string>{"b-1.jar", "lwjgl-3.3.3.jar", "lwjgl-glfw-3.3.3.jar", "lwjgl-openal-3.3.3.jar",
                                             "lwjgl-opengl-3.3.3.jar", "lwjgl-freetype-3.3.3.jar", "lwjgl-tinyfd-3.3.3.jar"}));
  // Natives jars are reported apart from the entries. All seven are here, stb's too, since only
  // its module jar had wrong bytes.
  EXPECT_EQ(cp->fallback_natives.size(), 7u);
  ASSERT_FALSE(s.lines.empty());
  EXPECT_EQ(s.lines.front(), "[Launch] LWJGL fallback активирован для 1.20.1: докачка 3.3.3 (natives-linux)");

  // Unpinned files are neither fetched nor used; 1.16.5 never falls back.
  Libs t;
  const std::vector<PinnedFile> none;
  auto unpinned = build_classpath(d, "1.20.1", jar, t.setup(linux_x64), std::span<const PinnedFile>(none));
  ASSERT_TRUE(unpinned);
  EXPECT_EQ(unpinned->entries.size(), 1u);
  EXPECT_TRUE(t.fetch.urls.empty());
  // The pins are full again, so the single entry is due to the version id alone.
  EXPECT_EQ(build_classpath(d, "1.16.5", jar, t.setup(linux_x64), pins)->entries.size(), 1u);
  EXPECT_TRUE(t.fetch.urls.empty());
}

// The fallback's pins are the hashes the game's own descriptions publish for the same files (1.21.11
// ships LWJGL 3.3.3); a file the description does not list for a system keeps a blank pin.
TEST(LaunchClassPath, TheFallbackPinsAreThePublishedHashes) {
  const auto dir = tarnwick::testing::corpora_dir();
  ASSERT_TRUE(dir) << "shared/corpora not found";
  auto text = tarnwick::testing::read_file(*dir / "versions" / "1.21.11.json");
  ASSERT_TRUE(text);
  const auto description = nlohmann::json::parse(*text);
  // Maps artifact path to SHA-1; libraries without an artifact are skipped.
  std::map<std::string, std::string> published;
  for (const auto& lib : description.at("libraries"))
    if (lib.contains("downloads") && lib["downloads"].contains("artifact"))
      published[lib["downloads"]["artifact"]["path"].get<std::string>()] =
          lib["downloads"]["artifact"]["sha1"].get<std::string>();
  for (std::string_view classifier : {"natives-linux", "natives-windows", "natives-macos"}) {
    const auto pins = lwjgl_fallback_pins(classifier);
    // Seven modules with two files each. The count is checked first because an empty list would
    // pass the loop below untested.
    ASSERT_EQ(pins.size(), 14u) << classifier;
    for (const auto& pin : pins) {
      const auto it = published.find(std::string(pin.path));
      EXPECT_EQ(pin.sha1, it == published.end() ? std::string() : it->second) << pin.path;
    }
  }
  // A blank pin on an unlisted path passes the comparison above, so this makes sure that no linux
  // pin is blank.
  for (const auto& pin : lwjgl_fallback_pins("natives-linux")) EXPECT_EQ(pin.sha1.size(), 40u) << pin.path;
}

TEST(LaunchClassPath, EscapingLibraryPathIsRefused) {
  Libs s;
  // From the libraries folder, two steps up lead to the parent of the temporary directory, where
  // the last check looks for the file.
  const auto d = detail_from(description({lib_json("a:b:1", "../../outside.jar")}));
  EXPECT_EQ(recheck_libraries(d, s.setup()).error(), "Недопустимый путь библиотеки: ../../outside.jar");
  EXPECT_EQ(build_classpath(d, "1.20.1", s.tmp / "c.jar", s.setup()).error(),
            "Недопустимый путь библиотеки: ../../outside.jar");
  // The path is refused before any request goes out, by both calls.
  EXPECT_TRUE(s.fetch.urls.empty());
  EXPECT_FALSE(std::filesystem::exists(s.tmp.path().parent_path() / "outside.jar"));
}

TEST(LaunchNatives, FilledFromLibrariesOrTakenFromTheParent) {
  Libs s;
  const auto versions = s.tmp / "versions";
  const auto natives_jar = "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar";
  std::filesystem::create_directories((s.libs / natives_jar).parent_path());
  // The META-INF entry is there to show that unpacking leaves it behind.
  tarnwick::testing::write_zip(s.libs / natives_jar, {{"liblwjgl.so", "so"}, {"META-INF/MANIFEST.MF", "m"}});
  const auto d = detail_from(description({lib_json("org.lwjgl:lwjgl:3.3.1:natives-linux", natives_jar)}));
  NativesSetup folders{versions, s.tmp / "game", s.tmp / "profile", true};
  // Empty, so it offers no fallback natives and the files must come from the description's own
  // libraries.
  ClassPath cp;
  auto out = prepare_natives(d, "1.20.1", folders, s.setup(linux_x64), cp);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->natives_dir, versions / "1.20.1" / "natives");
  EXPECT_TRUE(std::filesystem::exists(out->natives_dir / "liblwjgl.so"));
  EXPECT_FALSE(std::filesystem::exists(out->natives_dir / "META-INF"));
  EXPECT_TRUE(std::filesystem::is_directory(s.tmp / "profile" / ".fabric" / "remappedJars"));
  EXPECT_TRUE(std::filesystem::is_directory(s.tmp / "game" / "assets"));

  // Old-style classifier natives are fetched only while the root is empty.
  const auto legacy = detail_from(legacy_1_12_2());
  // The description gives this jar an empty url, so the address is the mirror plus the path. The
  // body has to be a real zip because it gets unpacked.
  s.fetch.bodies["http://mirror/org/lwjgl/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-natives-linux.jar"] =
      tarnwick::testing::build_zip({{"liblwjgl64.so", "so"}});
  auto old = prepare_natives(legacy, "1.12.2", folders, s.setup(linux_x64), cp);
  ASSERT_TRUE(old) << old.error();
  // The first call found its jar on disk, so this is the only request so far; the two ordinary
  // libraries of the description are not fetched here.
  EXPECT_EQ(s.fetch.urls.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(versions / "1.12.2" / "natives" / "liblwjgl64.so"));
  ASSERT_TRUE(prepare_natives(legacy, "1.12.2", folders, s.setup(linux_x64), cp));
  EXPECT_EQ(s.fetch.urls.size(), 1u);  // the root has content now: nothing fetched again

  // A loader version with nothing of its own runs with its parent's natives.
  auto child = detail_from(R"({"mainClass":"M","inheritsFrom":"1.20.1"})");
  auto taken = prepare_natives(child, "fabric-x", folders, s.setup(linux_x64), cp);
  ASSERT_TRUE(taken);
  // Depends on the first call of this test, which filled the 1.20.1 folder.
  EXPECT_EQ(taken->natives_dir, versions / "1.20.1" / "natives");
}

}  // namespace
}  // namespace tarnwick::launch
