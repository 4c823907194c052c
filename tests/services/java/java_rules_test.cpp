// The pure parts of the Java runtimes: argument rules, memory sizes, version lines, runtime folder
// names and the choice of a build in the runtime index.
#include <gtest/gtest.h>

#include "core/json.hpp"
#include "services/java/catalogue.hpp"
#include "services/java/detection.hpp"
#include "services/java/jvm_args.hpp"
#include "services/java/runtimes.hpp"

namespace tarnwick::java {
namespace {

// Checks the pure Java runtime functions against tables of literal inputs and expected results, so
// no test here needs a fixture, a folder or a server. Argument strings go through the splitter and
// then the rules. Memory sizes, version lines and folder names go straight to their parsers, where
// an empty optional means the text was refused. The index and manifest tests first read JSON text
// into typed values, then check what was chosen from them, or that malformed text does not read at
// all.
const std::string large_heap = "Указан очень большой Xmx (более 64ГБ). Убедитесь, что это соответствует объёму вашей ОЗУ.";
std::string refused(std::string_view a) {
  // The flag is quoted back exactly as typed, value included, so the whole message can be compared
  // for equality.
  return "Флаг \"" + std::string(a) + "\" не может быть использован по соображениям безопасности.";
}
std::string experimental(std::string_view a) {
  return "Флаг \"" + std::string(a) + "\" является экспериментальным и может вызывать нестабильность JVM.";
}

TEST(JvmArgRules, EveryRuleAndItsExclusions) {
  struct Case {
    std::string args;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    std::vector<std::string> kept;
  };
  // The heap limit is 64 GB inclusive, and a bare number counts as megabytes: 65536 is exactly 64
  // GB and passes, while 70000 is about 68 GB and warns. A warned flag is still kept; a refused
  // one is dropped. Matching is case-sensitive, so -xmx100g draws no warning, and a size that
  // doesn't parse, such as 1.5g, is passed on unchanged. Near misses like -agentlibx, which lacks
  // the colon, are not refused.
  const std::vector<Case> cases = {
      {"", {}, {}, {}},
      {"-Xmx4G -XX:+UseG1GC", {}, {}, {"-Xmx4G", "-XX:+UseG1GC"}},
      {"-Xmx64G", {}, {}, {"-Xmx64G"}},
      {"-Xmx65G", {large_heap}, {}, {"-Xmx65G"}},
      {"-Xmx70000m", {large_heap}, {}, {"-Xmx70000m"}},
      {"-Xmx70000", {large_heap}, {}, {"-Xmx70000"}},
      {"-Xmx65536", {}, {}, {"-Xmx65536"}},
      {"-xmx100g", {}, {}, {"-xmx100g"}},
      {"-Xmx1.5g -Xmx", {}, {}, {"-Xmx1.5g", "-Xmx"}},
      {"-agentlib:jdwp=transport=dt_socket", {}, {refused("-agentlib:jdwp=transport=dt_socket")}, {}},
      {"-agentpath:/x.so -Xrunhprof -Xdebug", {}, {refused("-agentpath:/x.so"), refused("-Xrunhprof"), refused("-Xdebug")}, {}},
      {"-XX:+DisableAttachMechanism", {}, {refused("-XX:+DisableAttachMechanism")}, {}},
      {"-XX:+DisableAttachMechanismX -agentlibx", {}, {}, {"-XX:+DisableAttachMechanismX", "-agentlibx"}},
      {"-XX:+AggressiveOpts", {experimental("-XX:+AggressiveOpts")}, {}, {"-XX:+AggressiveOpts"}},
      {"-XX:+UnlockExperimentalVMOptions -XX:+aggressiveopts",
       {experimental("-XX:+UnlockExperimentalVMOptions")}, {}, {"-XX:+UnlockExperimentalVMOptions", "-XX:+aggressiveopts"}},
      // Warnings and errors in argument order; a refused flag gets no other rule.
      {"-Xmx99G\u3000-Xdebug\t\n -XX:+AggressiveOpts -Xmx100G",
       {large_heap, experimental("-XX:+AggressiveOpts"), large_heap}, {refused("-Xdebug")},
       {"-Xmx99G", "-XX:+AggressiveOpts", "-Xmx100G"}},
      // No quoting: a quoted value with a blank is two arguments.
      {"\"-Dname=a b\"", {}, {}, {"\"-Dname=a", "b\""}},
  };
  // The split runs inside the loop too, so a row fails if either the splitting or the rules
  // change.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const RuledArgs r = apply_jvm_arg_rules(split_jvm_args(c.args));
    EXPECT_EQ(r.warnings, c.warnings);
    EXPECT_EQ(r.errors, c.errors);
    EXPECT_EQ(r.kept, c.kept);
  }
}

TEST(JvmArgRules, MemorySizesAndExitCodes) {
  // Results are in megabytes and must fit 32 bits: 4194304g is 4194304 * 1024 = 4294967296, one
  // past the maximum, so it is refused. Zero, fractions and kilobytes are refused as well. Digits
  // after the unit still join the number, so 1g2 reads as 12 GB.
  const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> sizes = {
      {"4G", 4096},         {"512m", 512},    {"2048", 2048},       {" 1gb ", 1024},  {"8MB", 8},
      {"1.5g", std::nullopt}, {"", std::nullopt}, {"  ", std::nullopt}, {"0", std::nullopt}, {"g", std::nullopt},
      {"4k", std::nullopt},   {"4294967295", 4294967295u}, {"4294967296", std::nullopt},
      {"4194304g", std::nullopt}, {"99999999999999999999", std::nullopt}, {"1g2", 12 * 1024},
  };
  for (const auto& [text, mb] : sizes) EXPECT_EQ(parse_memory_size_mb(text), mb) << text;
  EXPECT_EQ(exit_code_text(1), "exit code: 1");
  // 3221225477 is 0xc0000005; a code this large is shown in hex, while 1 stays decimal.
  EXPECT_EQ(exit_code_text(3221225477u), "exit code: 0xc0000005");
}

TEST(JavaVersionLine, MajorTable) {
  // The version is the text between double quotes. A leading "1." means the second part is the
  // major, so 1.8.0_301 gives 8, and a lone "1" or "1." gives nothing. The part must be wholly
  // numeric, which rules out 25-ea, and fit eight bits, which rules out 256. A plus sign is
  // accepted.
  const std::vector<std::pair<std::string, std::optional<std::uint8_t>>> lines = {
      {"java version \"1.8.0_301\"", 8}, {"openjdk version \"17.0.2\" 2022-01-18", 17}, {"openjdk version \"21\"", 21},
      {"java version \"1.7.0_80\"", 7}, {"openjdk version \"25-ea\"", std::nullopt}, {"x \"1\"", std::nullopt},
      {"a line without double quotes", std::nullopt}, {"only \"one quote", std::nullopt}, {"\"+9.0\"", 9},
      {"\"256\"", std::nullopt}, {"\".17\"", std::nullopt}, {"\"1.\"", std::nullopt}, {"\"1.+8\"", 8},
  };
  for (const auto& [line, major] : lines) EXPECT_EQ(major_from_version_line(line), major) << line;
}

TEST(RuntimeFolders, NamesAndTheDefaultTable) {
  // The last "-java" divides the component from the major, so a-java1-java21 gives a-java1 and 21.
  // An empty component, a missing number or text after the number makes the name no runtime
  // folder.
  const std::vector<std::pair<std::string, std::optional<RuntimeDirEntry>>> names = {
      {"java-runtime-gamma-java17", RuntimeDirEntry{17, "java-runtime-gamma"}},
      {"jre-legacy-java8", RuntimeDirEntry{8, "jre-legacy"}},
      {"a-java1-java21", RuntimeDirEntry{21, "a-java1"}},
      {"x-java+8", RuntimeDirEntry{8, "x"}},
      {"-java17", std::nullopt},
      {"jre-legacy-java", std::nullopt},
      {"x-java256", std::nullopt},
      {"x-java-8", std::nullopt},
      {"jre-legacy", std::nullopt},
      {"x-java17.reinstall", std::nullopt},
  };
  for (const auto& [name, entry] : names) EXPECT_EQ(parse_runtime_dir_name(name), entry) << name;
  EXPECT_EQ(runtime_component_for_major(8), "jre-legacy");
  EXPECT_EQ(runtime_component_for_major(17), "java-runtime-gamma");
  EXPECT_EQ(runtime_component_for_major(21), "java-runtime-delta");
  EXPECT_EQ(runtime_component_for_major(25), "java-runtime-epsilon");
  // A major outside the table gets no component, rather than that of a neighbouring version.
  EXPECT_EQ(runtime_component_for_major(9), std::nullopt);
}

TEST(RuntimeIndex, SelectionByTheHostKey) {
  auto entry = [](std::string_view url) { return "{\"manifest\":{\"url\":\"" + std::string(url) + "\"},\"version\":{}}"; };
  struct Case {
    std::string index;
    std::string result;
  };
  // The first build listed for the component wins. Other platforms' keys are never a fallback,
  // even when they alone hold the component, and an empty list fails the same way as a missing
  // one.
  const std::vector<Case> cases = {
      {"{\"linux\":{\"c\":[" + entry("first") + "," + entry("second") + "]},\"gamecore\":{\"c\":[" + entry("g") + "]}}", "first"},
      {"{\"linux\":{\"other\":[" + entry("o") + "]},\"windows-x64\":{\"c\":[" + entry("w") + "]}}", "Java не найдена для linux/c"},
      {"{\"linux\":{\"c\":[]}}", "Java не найдена для linux/c"},
      {"{\"gamecore\":{\"c\":[" + entry("g") + "]}}", "Java не найдена для linux/c"},
      {"{}", "Java не найдена для linux/c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    auto index = json::from_text<JavaIndex>(c.index);
    ASSERT_TRUE(index) << index.error();
    auto url = select_manifest_url(*index, "c");
    // Folds address and error into one string, so a single column covers both outcomes.
    EXPECT_EQ(url ? *url : url.error(), c.result);
  }
  // One malformed entry anywhere makes the whole index unreadable.
  EXPECT_FALSE(json::from_text<JavaIndex>("{\"linux\":{\"c\":[" + entry("u") + "]},\"mac-os\":{\"d\":[{}]}}"));
  EXPECT_FALSE(json::from_text<JavaIndex>("{\"linux\":{\"c\":[{\"manifest\":{}}]}}"));
  // Text after the closing brace fails the read, even though the JSON before it is complete.
  EXPECT_FALSE(json::from_text<JavaIndex>("{\"linux\":{\"c\":[]}} x"));
}

TEST(RuntimeManifest, EntriesReadAsTheServiceWritesThem) {
  auto m = json::from_text<FileManifest>(R"({"files":{
    "bin/java":{"type":"file","executable":true,"downloads":{"lzma":{"url":"l","sha1":"s","size":1},
                "raw":{"url":"r","sha1":"ab","size":5}}},
    "legal":{"type":"directory"},
    "lib/x":{"type":null,"downloads":{"lzma":{"url":"l","sha1":"s","size":1}}},
    "lib/link":{"type":"link","target":"../x"}}})");
  ASSERT_TRUE(m) << m.error();
  const FileEntry& java = m->files.at("bin/java");
  EXPECT_EQ(java.executable, true);
  EXPECT_EQ(java.downloads->raw->size, 5u);
  // A null type reads the same as an absent one.
  EXPECT_FALSE(m->files.at("lib/x").type);
  // An entry offering only lzma still reads; raw is left empty, so it must be tested before use.
  EXPECT_FALSE(m->files.at("lib/x").downloads->raw);
  // The target stays as written, relative to the link, and is not resolved on reading.
  EXPECT_EQ(m->files.at("lib/link").target, "../x");
  // A raw download without its size (or hash, or address) does not read.
  EXPECT_FALSE(json::from_text<FileManifest>(R"({"files":{"a":{"downloads":{"raw":{"url":"r","sha1":"s"}}}}})"));
  EXPECT_FALSE(json::from_text<FileManifest>(R"({"files":{"a":{"downloads":{"raw":{"url":"r","size":1}}}}})"));
  // A repeated key is refused even when both values agree.
  EXPECT_FALSE(json::from_text<FileManifest>(R"({"files":{"a":{"type":"file","type":"file"}}})"));
}

}  // namespace
}  // namespace tarnwick::java
