// The profile store: folder names, the listing with its repairs and legacy renames, and the selection.
#include <gtest/gtest.h>

#include <fstream>

#include "profiles_fixture.hpp"
#include "services/profiles/store.hpp"

namespace fsys = std::filesystem;
using namespace tarnwick;
using namespace tarnwick::profiles;
using tarnwick::testing::read_file;
using tarnwick::testing::write_file;

namespace {

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(FolderName, SanitisesTrimsAndCaps) {
  struct Case {
    std::string name, folder;
  };
  const Case cases[] = {
      {"My Build", "My Build"},
      {"  \u3000 ", "Build"},
      {" \t ", "_"},  // a tab is a control character before it is white space
      {"", "Build"},
      {"a/b:c", "a_b_c"},
      {"q\"*<>?\\|x", "q_______x"},
      {std::string("ctl\x01\x7f") + "\xc2\x85" + "end", "ctl___end"},
      {"Survival...", "Survival"},
      {"name. .", "name."},
      {"...", "Build"},
      {"\u3000Wide\u3000", "Wide"},
      {repeat("ж", 200), repeat("ж", 60)},
      {"a" + repeat("ж", 100), "a" + repeat("ж", 59)},  // 119 bytes: the next letter would cross 120
  };
  for (const Case& c : cases) EXPECT_EQ(instance_folder_name(c.name), c.folder) << c.name;
}

TEST(ProfileId, TwelveLettersAndDigits) {
  const std::string a = new_profile_id(), b = new_profile_id();
  EXPECT_EQ(a.size(), 12u);
  EXPECT_NE(a, b);
  for (char c : a + b) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
}

using ProfileStore = tarnwick::testing::ProfilesHome;

TEST_F(ProfileStore, NoInstancesFolderListsNothingAndCreatesNothing) {
  EXPECT_EQ(ok("get_profiles"), nlohmann::json::array());
  EXPECT_FALSE(fsys::exists(folders.data));
}

TEST_F(ProfileStore, SummaryCarriesEveryKeyAndTheContentCounts) {
  auto c = config("AbC123xyz789", "Alpha", 5);
  c.loader = "fabric";
  c.loader_version = "0.15.0";
  c.play_time_seconds = 77;
  c.last_played_at = 9;
  c.icon_path = "/elsewhere/icon.png";
  const auto dir = make_profile("Alpha", c);
  write_file(dir / "mods" / "a.jar", "12345");
  write_file(dir / "mods" / "b.jar.disabled", "12");
  write_file(dir / "resourcepacks" / "unpacked" / "pack.mcmeta", "123");
  write_file(dir / "resourcepacks" / "unpacked" / "assets" / "x.png", "1");
  fsys::create_directories(dir / "shaderpacks");
  fsys::create_directory_symlink(dir, dir / "mods" / "loop");  // links are neither followed nor counted

  const auto list = ok("get_profiles");
  ASSERT_EQ(list.size(), 1u);
  auto expected = nlohmann::json::parse(R"({"id":"AbC123xyz789","name":"Alpha","icon_path":"/elsewhere/icon.png",
      "game_version":"1.20.1","loader":"fabric","loader_version":"0.15.0","created_at":5,
      "play_time_seconds":77,"last_played_at":9,"mods_count":2,"resourcepacks_count":2,
      "shaderpacks_count":0,"total_size_bytes":11})");
  expected["directory"] = dir.native();
  EXPECT_EQ(list[0], expected);
  // An icon.png where icons are kept wins over the config's path; a world's icon deeper down is
  // not looked for.
  write_file(dir / "saves" / "World" / "ICON.PNG", "png");
  EXPECT_EQ(ok("get_profiles")[0]["icon_path"], "/elsewhere/icon.png");
  write_file(dir / ".minecraft" / "ICON.PNG", "png");
  EXPECT_EQ(ok("get_profiles")[0]["icon_path"], (dir / ".minecraft" / "ICON.PNG").native());
  // Key order is the record's.
  EXPECT_TRUE(run("get_profiles").text.starts_with(R"([{"id":"AbC123xyz789","name":"Alpha","icon_path":)"));
}

TEST_F(ProfileStore, ListingRepairsSkipsAndKeepsCreationOrder) {
  make_profile("Late", config("late00000001", "Late", 30));
  // Only the copy: listed, and config.json is written from it.
  const auto bak_only = instances() / "Bak only";
  write_file(bak_only / "config.json.bak", json::to_pretty(config("bakonly00001", "Bak only", 10)));
  // A blank main file: the copy is used, the blank text becomes the copy.
  const auto blank = instances() / "Blank";
  write_file(blank / "config.json", "  ");
  write_file(blank / "config.json.bak", json::to_pretty(config("blank0000001", "Blank", 10)));
  // Not profiles: no config at all, a plain file, a link that loops.
  fsys::create_directories(instances() / "No config" / "mods");
  write_file(instances() / "stray.txt", "x");
  fsys::create_symlink(instances() / "loop", instances() / "loop");
  // Unreadable configs: skipped with one line each, the non-UTF-8 name shown as "<unknown>".
  write_file(instances() / "Broken" / "config.json", "{ not json");
  write_file(instances() / "bad\xff" / "config.json", "{ not json");
  // A good config in a folder whose name is not UTF-8: left out without a line.
  make_profile("odd\xfe", config("odd000000001", "Odd", 1));

  ::testing::internal::CaptureStderr();
  const auto list = ok("get_profiles");
  const std::string err = ::testing::internal::GetCapturedStderr();

  std::vector<std::string> ids;
  for (const auto& p : list) ids.push_back(p["id"]);
  // Equal creation times keep the listing's order, which the platform chooses.
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids.back(), "late00000001");
  EXPECT_TRUE((ids[0] == "bakonly00001" && ids[1] == "blank0000001") ||
              (ids[1] == "bakonly00001" && ids[0] == "blank0000001"));

  EXPECT_EQ(*read_file(bak_only / "config.json"), *read_file(bak_only / "config.json.bak"));
  EXPECT_EQ(*read_file(blank / "config.json.bak"), "  ");
  EXPECT_EQ(*read_file(blank / "config.json"), json::to_pretty(config("blank0000001", "Blank", 10)));

  const fsys::path broken = instances() / "Broken" / "config.json";
  EXPECT_NE(err.find("[Profiles] skip instance Broken: Ошибка разбора config.json " + broken.native() +
                     ": невалидный JSON (backup: No such file or directory)\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[Profiles] skip instance <unknown>: "), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

TEST_F(ProfileStore, StableOrderForEqualCreationTimes) {
  // Several profiles with one creation time come back in the listing's order on every call.
  for (int i = 0; i < 6; ++i) make_profile("P" + std::to_string(i), config("same0000000" + std::to_string(i), "P", 7));
  make_profile("First", config("first0000001", "First", 1));
  std::vector<std::string> order;
  for (fsys::directory_iterator it(instances()), end; it != end; ++it)
    if (it->path().filename() != "First") order.push_back(json::from_text<InstanceConfig>(*read_file(it->path() / "config.json"))->id);
  const auto list = ok("get_profiles");
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[0]["id"], "first0000001");
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(list[i + 1]["id"], order[i]);
}

TEST_F(ProfileStore, LegacyIdFoldersAreRenamedAfterTheirNames) {
  make_profile("AbC123xyz789", config("AbC123xyz789", "My Build", 1));
  make_profile("XyZ987abc654", config("XyZ987abc654", "My Build", 2));   // same name: "-1"
  make_profile("Survival1234", config("Survival1234", "Survival1234", 3));  // already matches
  make_profile("Blocked12345", config("Blocked12345", "Taken", 4));
  fsys::create_directories(instances() / "Taken");  // a folder that is no profile blocks the rename
  make_profile("Short", config("Short", "Other", 5));  // not an id-shaped name: left alone

  const auto list = ok("get_profiles");
  std::map<std::string, std::string> folder_of;
  for (const auto& p : list) folder_of[p["id"]] = fsys::path(std::string(p["directory"])).filename();
  EXPECT_EQ(folder_of["Survival1234"], "Survival1234");
  EXPECT_EQ(folder_of["Blocked12345"], "Blocked12345");
  EXPECT_EQ(folder_of["Short"], "Short");
  // The two renames take "My Build" and "My Build-1" in listing order.
  std::set<std::string> renamed{folder_of["AbC123xyz789"], folder_of["XyZ987abc654"]};
  EXPECT_EQ(renamed, (std::set<std::string>{"My Build", "My Build-1"}));
  EXPECT_FALSE(fsys::exists(instances() / "AbC123xyz789"));
  EXPECT_TRUE(fsys::exists(instances() / folder_of["AbC123xyz789"] / "config.json"));
  // A second listing changes nothing.
  EXPECT_EQ(ok("get_profiles"), list);
}

TEST_F(ProfileStore, LegacyRenameSkipsTheNameOfAnotherListedProfile) {
  make_profile("My Build", config("other0000001", "Something", 1));
  make_profile("AbC123xyz789", config("AbC123xyz789", "My Build", 2));
  ok("get_profiles");
  EXPECT_TRUE(fsys::exists(instances() / "My Build-1" / "config.json"));
  EXPECT_EQ(json::from_text<InstanceConfig>(*read_file(instances() / "My Build" / "config.json"))->id, "other0000001");
}

TEST_F(ProfileStore, SelectionIsStoredClearedAndResolved) {
  const auto dir = make_profile("Sel", config("sel000000001", "Sel"));
  EXPECT_EQ(run("get_selected_profile").text, "null");

  ASSERT_TRUE(run("set_selected_profile", {{"id", " sel000000001"}}).ok);  // stored untrimmed
  EXPECT_EQ(*read_file(folders.data / "selected_profile.json"), "{\n  \"id\": \" sel000000001\"\n}");
  EXPECT_EQ(run("get_selected_profile").text, "null");  // no profile has that exact id

  ASSERT_TRUE(run("set_selected_profile", {{"id", "sel000000001"}}).ok);
  EXPECT_EQ(ok("get_selected_profile")["directory"], dir.native());
  EXPECT_EQ(selected_profile_dir(folders), dir);
  auto with_settings = read_selected_profile_settings(folders);
  ASSERT_TRUE(with_settings && *with_settings);
  EXPECT_EQ((*with_settings)->first, "sel000000001");
  EXPECT_EQ((*with_settings)->second, settings::InstanceSettings{});  // no settings.json: all unset
  write_file(dir / "settings.json", R"({"ram_mb": 2048})");
  EXPECT_EQ((*read_selected_profile_settings(folders))->second.ram_mb, 2048u);
  write_file(dir / "settings.json", R"({"ram_mb": "lots"})");
  EXPECT_TRUE(read_selected_profile_settings(folders).error().starts_with("Ошибка разбора настроек сборки: "));

  // An empty object, null and blanks all clear the selection.
  for (const auto& args : {nlohmann::json::object(), nlohmann::json{{"id", nullptr}}, nlohmann::json{{"id", "  "}}}) {
    ASSERT_TRUE(run("set_selected_profile", {{"id", "sel000000001"}}).ok);
    ASSERT_TRUE(run("set_selected_profile", args).ok) << args;
    EXPECT_FALSE(fsys::exists(folders.data / "selected_profile.json")) << args;
    EXPECT_EQ(read_selected_profile_id(folders), std::nullopt);
  }
  EXPECT_TRUE(run("set_selected_profile").ok);  // nothing to remove is no error

  write_file(folders.data / "selected_profile.json", R"({"id": ""})");
  EXPECT_EQ(read_selected_profile_id(folders), std::nullopt);
  auto none = read_selected_profile_settings(folders);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  write_file(folders.data / "selected_profile.json", R"({"id": "gone"})");
  EXPECT_EQ(run("get_selected_profile").text, "null");
  EXPECT_EQ(selected_profile_dir(folders), std::nullopt);
}

}  // namespace
