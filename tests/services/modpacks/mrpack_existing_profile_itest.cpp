// Importing a pack into a profile that exists.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/modpacks/mrpack_fixture.hpp"

namespace tarnwick::modpacks {
namespace {

using namespace testing;  // the pack home, its packs and helpers, the fake host's requests and answers
using nlohmann::json;

// The tests ask for the profile by the id "p1" while its folder is called "Build", so the import
// has to find it by the id in this file. The text is also compared byte for byte after imports,
// which shows any rewrite, even one that keeps the values.
constexpr std::string_view kConfig =
    R"({"id":"p1","name":"Build","game_version":"1.20.1","loader":"fabric","created_at":1})";

// The profile starts with a jar that no pack contains and a config file that the packs override,
// so each test can tell what an import keeps from what it replaces.
class ExistingProfileImport : public testing::MrpackHome {
 protected:
  void SetUp() override {
    // The base clears the cancel flag here; without this call a flag left set would stop the
    // import.
    MrpackHome::SetUp();
    testing::write_file(dir / "config.json", kConfig);
    testing::write_file(dir / "mods/own.jar", "own");
    testing::write_file(dir / "config/a.txt", "old");
  }
  // The base class is built first, so instances() can already use its folders here.
  std::filesystem::path dir = instances() / "Build";
};

// In the first call both the profile and the archive are missing, and the profile's error wins.
// The second call has a valid id and so gets as far as the archive. The "start" event goes out
// even when the profile is unknown.
TEST_F(ExistingProfileImport, UnknownProfileFailsBeforeThePackIsRead) {
  auto r = import_mrpack(ctx(), "nobody", (home.path() / "missing.mrpack").native());
  EXPECT_EQ(r, std::unexpected(std::string("Папка сборки не найдена")));
  EXPECT_EQ(progress(), std::vector<json>{row("start")});
  EXPECT_EQ(import_mrpack(ctx(), "p1", (home.path() / "missing.mrpack").native()),
            std::unexpected(std::string("Файл .mrpack не найден")));
}

// Without an index there are no "files" events and nothing to download. Both override folders lose
// their prefix and land in the profile's root, so "client-overrides/config/b.txt" becomes
// "config/b.txt".
TEST_F(ExistingProfileImport, PackWithoutIndexWritesItsOverrides) {
  const auto path = pack(std::nullopt, {{"overrides/config/a.txt", "new"}, {"client-overrides/config/b.txt", "b"}});
  ASSERT_TRUE(import_mrpack(ctx(), "p1", path.native()));
  EXPECT_EQ(progress(), (std::vector<json>{row("start"), row("overrides")}));
  EXPECT_EQ(read_file(dir / "config/a.txt"), "new");
  EXPECT_EQ(read_file(dir / "config/b.txt"), "b");
  EXPECT_EQ(read_file(dir / "mods/own.jar"), "own");
}

// The archive holds two entries named modrinth.index.json, and the one written last is used. Its
// name, Minecraft 1.12.2 and Forge must not reach the existing profile's config.json.
TEST_F(ExistingProfileImport, TheLaterIndexCountsAndTheConfigStays) {
  const std::string one = bytes_of(100, 1), two = bytes_of(200, 2);
  const json first = {{"files", {file_entry("mods/one.jar", serve("/f/one.jar", one), one)}}};
  const json second = {{"name", "Other"},
                       {"dependencies", {{"minecraft", "1.12.2"}, {"forge", "14.23"}}},
                       {"files", {file_entry("mods/two.jar", serve("/f/two.jar", two), two)}}};
  const auto path = pack(first, {{"overrides/config/a.txt", "new"}, {"modrinth.index.json", second.dump()}});
  ASSERT_TRUE(import_mrpack(ctx(), "p1", "  file://" + path.native()));
  // The overrides are reported before the files. The count starts at 0 of 1 without a label and
  // moves to 1 of 1 with the name of the finished file.
  EXPECT_EQ(progress(), (std::vector<json>{row("start"), row("overrides"), row(0, 1), row(1, 1, "two.jar")}));
  EXPECT_EQ(server.count("/f/one.jar"), 0u);
  EXPECT_EQ(files_below(dir / "mods"), (std::vector<std::string>{"own.jar", "two.jar"}));
  EXPECT_EQ(read_file(dir / "mods/two.jar"), two);
  EXPECT_EQ(read_file(dir / "config.json"), std::string(kConfig));
}

// An import into an existing profile is not rolled back: the override written before the failure
// stays, while the jar that was cut short leaves nothing in "mods".
TEST_F(ExistingProfileImport, FailuresKeepWhatWasWritten) {
  const std::string big = bytes_of(400000);
  server.route("/f/big.jar", [&](const FakeRequest&) {
    cancel_running_downloads();
    return FakeResponse{.body = big, .trickle_bytes = 16384, .trickle_interval = std::chrono::milliseconds(5)};
  });
  struct Case {
    std::string name;
    json index;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"cancel during a download", {{"files", {file_entry("mods/big.jar", server.url("/f/big.jar"), big)}}},
       "Загрузка отменена пользователем"},
      {"unreadable index", {{"files", nullptr}}, "Ошибка разбора modrinth.index.json: "},
      {"refused path", {{"files", {file_entry("../x.jar", server.url("/f/big.jar"), big)}}},
       "Недопустимый путь файла в modrinth.index.json: ../x.jar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    download_cancel_flag() = false;
    // The case before left "new" in this file, so it goes back to "old"; otherwise the check after
    // the import would pass without any write.
    testing::write_file(dir / "config/a.txt", "old");
    // The index comes last, after the override it must not undo.
    const auto path = pack(std::nullopt, {{"overrides/config/a.txt", "new"}, {"modrinth.index.json", c.index.dump()}});
    auto r = import_mrpack(ctx(), "p1", path.native());
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with(c.text)) << r.error();
    EXPECT_EQ(read_file(dir / "config/a.txt"), "new");
    EXPECT_EQ(files_below(dir / "mods"), std::vector<std::string>{"own.jar"});
    EXPECT_EQ(read_file(dir / "config.json"), std::string(kConfig));
  }
  // A flag left set stops the import at the first entry.
  download_cancel_flag() = true;
  // With "old" in place again, finding it unchanged proves that the import stopped before writing
  // the entry.
  testing::write_file(dir / "config/a.txt", "old");
  EXPECT_EQ(import_mrpack(ctx(), "p1", pack(std::nullopt, {{"overrides/config/a.txt", "new"}}).native()),
            std::unexpected(std::string("Загрузка отменена пользователем")));
  EXPECT_EQ(read_file(dir / "config/a.txt"), "old");
}

}  // namespace
}  // namespace tarnwick::modpacks
