// Listing, verification and reinstall of the managed runtimes, against the fake metadata service.
#include "services/java/runtimes.hpp"

#include <gtest/gtest.h>

#include "commands/java_commands.hpp"
#include "services/java/java_fixture.hpp"
#include "support/command_runner.hpp"
#include "support/env_guard.hpp"

namespace tarnwick::java {
namespace {

namespace fsys = std::filesystem;
using testing::write_file;

// Checks how runtimes on disk are listed, verified and reinstalled, with a fake metadata server in
// place of the network. Folders come either from plant_runtime or from components described with
// minimal_runtime and its companions, which the server hands out after publish. Within a test the
// calls work on the same folders and server, so later steps build on what earlier ones left. The
// server's request log shows what was fetched and is cleared before a step whose requests are
// counted.
struct Runtimes : testing::JavaHome {
  std::vector<std::string> versions(const std::vector<JavaRuntimeInfo>& list) {
    std::vector<std::string> out;
    for (const auto& i : list) out.push_back(i.version);
    return out;
  }
};

TEST_F(Runtimes, ListingOrderTextsAndWhatIsLeftOut) {
  EXPECT_EQ(list_installed_java_runtimes(folders).value(), std::vector<JavaRuntimeInfo>{});
  plant_runtime("java-runtime-gamma", 17);
  plant_runtime("jre-legacy", 8);
  plant_runtime("java-runtime-delta", 21);
  // The next three parse as Java 17 folders but stay out of the listing: one has no marker, one
  // has a folder in the marker's place, and one is planted with 100 instead of 2 * 1048576.
  plant_runtime("unmarked", 17, 2 * 1048576, false);
  fsys::create_directories(plant_runtime("marker-folder", 17, 2 * 1048576, false) / ".install-complete");
  plant_runtime("small", 17, 100);
  // The name would parse as a Java 8 runtime, but this is a plain file, so neither list contains
  // it.
  write_file(runtimes() / "plain-java8", "a file");
  plant_runtime("x-java", 17);  // folder "x-java-java17" parses as (17, x-java)
  fsys::create_directories(runtimes() / "not-a-runtime");

  auto list = list_installed_java_runtimes(folders);
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->size(), 4u);
  EXPECT_EQ((*list)[0], (JavaRuntimeInfo{(runtime_dir("java-runtime-delta", 21) / "bin" / "java").string(), "Java 21",
                                         "Mojang runtime"}));
  EXPECT_EQ(versions(*list), (std::vector<std::string>{"Java 21", "Java 17", "Java 17", "Java 8"}));
  // Same major: enumeration order.
  std::vector<std::string> seventeen_expected;
  // Ties are not sorted further, so the expected order is taken from a directory walk instead of
  // being written down.
  for (const auto& e : fsys::directory_iterator(runtimes())) {
    const auto name = e.path().filename().string();
    if (name == "java-runtime-gamma-java17" || name == "x-java-java17") seventeen_expected.push_back((e.path() / "bin" / "java").string());
  }
  EXPECT_EQ((std::vector<std::string>{(*list)[1].path, (*list)[2].path}), seventeen_expected);
  EXPECT_EQ((*list)[3].version, "Java 8");

  // list_runtime_dirs takes every parsed folder, with no check of its files.
  auto dirs = list_runtime_dirs(folders);
  ASSERT_TRUE(dirs);
  EXPECT_EQ(dirs->size(), 7u);
  EXPECT_EQ(dirs->front(), (RuntimeDirEntry{21, "java-runtime-delta"}));
  // Of the five Java 17 folders gamma must come first whatever order the directory is read in,
  // unlike the ties in the listing above.
  EXPECT_EQ((*dirs)[1], (RuntimeDirEntry{17, "java-runtime-gamma"}));
  EXPECT_EQ(dirs->back(), (RuntimeDirEntry{8, "jre-legacy"}));

  // The command answers the same list.
  commands::Env env;
  env.folders = folders;
  auto answer = testing::run_command_row(commands::java_group::commands, env, "list_installed_java_runtimes");
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, json::to_compact(*list));
}

TEST_F(Runtimes, VerificationCounts) {
  const std::string c = "java-runtime-gamma";
  minimal_runtime(c, 17);
  file(c, "release", "JAVA_VERSION=17");
  file(c, "conf/a", "aaa");
  directory(c, "legal");
  link(c, "lib/l", "../release");
  entry(c, "man/x", {{"type", "file"}});
  // Paths that lead out of the runtime folder, relative or absolute, do not make the install fail
  // and are not counted by the verification.
  file(c, "../outside", "never looked at");
  directory(c, "/etc");
  publish();
  ASSERT_TRUE(ensure_java_runtime(folders, source(), c, 17, false));

  const JavaRuntimeIntegrityReport zeros{true, 0, 0, 0, 0};
  server.clear_log();
  // An empty selection means no runtime, while nullopt means every installed one. Major 8 is not
  // installed, so both calls end with zeros and without a request.
  EXPECT_EQ(verify_java_runtimes(folders, source(), std::vector<std::uint8_t>{}).value(), zeros);
  EXPECT_EQ(verify_java_runtimes(folders, source(), std::vector<std::uint8_t>{8}).value(), zeros);
  EXPECT_TRUE(server.requests().empty());

  // Five files with downloads and one folder.
  EXPECT_EQ(verify_java_runtimes(folders, source(), std::nullopt).value(), (JavaRuntimeIntegrityReport{true, 6, 0, 0, 1}));
  const auto dir = runtime_dir(c, 17);
  fsys::remove(dir / "release");
  // Same length as the original "aaa", so a size comparison alone would miss the change.
  write_file(dir / "conf" / "a", "bbb");
  fsys::remove(dir / "legal");
  // Naming 17 twice still verifies it once: six entries, one runtime. The missing file and folder
  // give 2, the changed file gives 1.
  EXPECT_EQ(verify_java_runtimes(folders, source(), std::vector<std::uint8_t>{17, 17}).value(),
            (JavaRuntimeIntegrityReport{false, 6, 2, 1, 1}));
  // A layout that fails the readiness test adds one.
  fsys::resize_file(dir / "lib" / "modules", 10);
  // The damaged count goes from 1 to 3: lib/modules no longer matches its manifest entry, and the
  // readiness test adds the other.
  EXPECT_EQ(verify_java_runtimes(folders, source(), std::nullopt).value(), (JavaRuntimeIntegrityReport{false, 6, 2, 3, 1}));
  EXPECT_EQ(seen_lines().back(), "[Java] Проверка файлов Java 17 (java-runtime-gamma)");

  // A manifest that cannot be fetched fails the whole verification.
  server.route(std::string(kRuntimeIndexPath), {.status = 500});
  auto failed = verify_java_runtimes(folders, source(), std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().rfind("HTTP 500 Internal Server Error для ", 0), 0u);
}

TEST_F(Runtimes, ReinstallTargets) {
  for (const auto& [component, major] : std::vector<std::pair<std::string, int>>{
           {"jre-legacy", 8}, {"java-runtime-gamma", 17}, {"java-runtime-delta", 21}, {"java-runtime-epsilon", 25}})
    minimal_runtime(component, major);
  publish();
  auto install_count = [this](std::string_view component) { return server.count(manifest_route(component)); };
  using Majors = std::optional<std::vector<std::uint8_t>>;

  EXPECT_EQ(reinstall_java_runtimes(folders, source(), Majors{std::vector<std::uint8_t>{}}).error(), "Не выбрана ни одна версия Java");
  EXPECT_EQ(reinstall_java_runtimes(folders, source(), Majors{std::vector<std::uint8_t>{9, 16}}).error(), "Неизвестные версии Java");
  EXPECT_TRUE(server.requests().empty());

  // Nothing installed: the standard set, listed from 25 down to 8.
  auto all = reinstall_java_runtimes(folders, source(), std::nullopt);
  ASSERT_TRUE(all) << all.error();
  EXPECT_EQ(versions(*all), (std::vector<std::string>{"Java 25", "Java 21", "Java 17", "Java 8"}));
  EXPECT_EQ(seen_lines().front(), "[Java] Локальных runtime нет — устанавливаем стандартный набор");
  std::vector<std::string> manifests;
  for (const auto& p : requested_paths())
    if (p.starts_with("/manifests/")) manifests.push_back(p);
  // Installs run in the opposite order to the listing, from 8 up to 25.
  EXPECT_EQ(manifests, (std::vector<std::string>{manifest_route("jre-legacy"), manifest_route("java-runtime-gamma"),
                                                 manifest_route("java-runtime-delta"), manifest_route("java-runtime-epsilon")}));

  server.clear_log();
  // The unknown 9 is dropped as long as a known major stays. The answer lists all four installed
  // runtimes, not just the one reinstalled.
  auto eight = reinstall_java_runtimes(folders, source(), Majors{std::vector<std::uint8_t>{8, 9}});
  ASSERT_TRUE(eight) << eight.error();
  EXPECT_EQ(eight->size(), 4u);
  EXPECT_EQ(install_count("jre-legacy"), 1u);
  EXPECT_EQ(install_count("java-runtime-gamma"), 0u);

  server.clear_log();
  ASSERT_TRUE(reinstall_java_runtimes(folders, source(), Majors{std::vector<std::uint8_t>{17, 17}}));
  // Duplicates are not merged here as they are in the verification: 17 twice installs twice.
  EXPECT_EQ(install_count("java-runtime-gamma"), 2u);
}

TEST_F(Runtimes, ReinstallOfAnUnknownFolderKeepsIt) {
  minimal_runtime("jre-legacy", 8);
  publish();
  // The folder parses as component x, but no such component is published, so its reinstall fails
  // at the lookup.
  const auto dir = plant_runtime("x", 17);
  plant_runtime("jre-legacy", 8);
  commands::Env env;
  env.folders = folders;
  // Reached through the command row, with the service table pointed at the fake.
  testing::EnvGuard guard("TARNWICK_GAME_META_URL", server.url());
  auto answer = testing::run_command_row(commands::java_group::commands, env, "reinstall_java_runtimes",
                                                nlohmann::json::parse(R"({"majors":null})"));
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "Java не найдена для linux/x");
  // The marker is still there, so the old files are not removed before the component has been
  // found.
  EXPECT_TRUE(fsys::exists(dir / ".install-complete"));
  // The target before it (highest major first) is done; nothing after it is touched.
  EXPECT_EQ(server.count(manifest_route("jre-legacy")), 0u);

  // Majors are 8-bit values; 300 does not fit and must be refused, not wrapped to 44.
  auto refused = testing::run_command_row(commands::java_group::commands, env, "verify_java_runtimes",
                                                 nlohmann::json::parse(R"({"majors":[8,300]})"));
  EXPECT_FALSE(refused.ok);
}

}  // namespace
}  // namespace tarnwick::java
