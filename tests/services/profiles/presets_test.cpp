// Build presets: build_presets.json and the preset icons, created, updated, listed, captured from a
// profile and deleted.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "profile_settings_fixture.hpp"
#include "services/profiles/presets.hpp"

namespace tarnwick::profiles {
namespace {

namespace fsys = std::filesystem;
using Json = nlohmann::json;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Turns whole Unix seconds into the clock value the service takes, so a test fixes the time of a
// save: at(1000) must come back as a created_at of 1000.
std::chrono::system_clock::time_point at(std::int64_t unix_seconds) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(unix_seconds));
}

// Compares against the ASCII ranges directly, so the locale plays no part. An empty string passes,
// which is why the caller also checks that the id has ten characters.
bool alphanumeric(const std::string& s) {
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// Tests reach the service in two ways: save() calls it directly, which lets them choose the clock,
// and run() from the base class goes through the dispatcher and shows the answer text a caller
// would get.
class PresetsTest : public testing::ProfileSettingsHome {
protected:
  // Source pictures live outside the launcher home, so a file found in the icon folder can only be
  // a copy made by the service.
  TempDir pictures{"preset-pictures"};

  // Spelled out by hand instead of asked from the service, so that a change of the location on
  // disk fails the tests.
  fsys::path presets_file() const { return folders.data / "build_presets.json"; }
  fsys::path icon_file(const std::string& id) const { return folders.data / "build_preset_icons" / (id + ".png"); }
  std::string picture(const std::string& name, std::string_view bytes) const {
    write_file(pictures / name, bytes);
    return (pictures / name).native();
  }
  // The spaces in " 1.20.1 " and "fabric " are deliberate: the expected presets hold "1.20.1" and
  // "fabric", so comparing a whole saved preset also checks the trimming. Tests that compare
  // created_at rely on the default time of 1000.
  std::expected<BuildPreset, std::string> save(std::optional<std::string_view> id, std::string_view name,
                                               std::optional<std::string_view> icon = std::nullopt,
                                               std::int64_t now = 1000) {
    return save_build_preset(folders, at(now), id, name, " 1.20.1 ", "fabric ", "0.15.11",
                             settings::InstanceSettings{.ram_mb = 6144}, icon);
  }
  // A missing file gives an empty list without complaint. A file that does not parse gives an
  // empty list too, but also records a test failure, so the two cases cannot be confused.
  std::vector<BuildPreset> stored() const {
    auto text = read_file(presets_file());
    if (!text) return {};
    auto file = json::from_text<BuildPresetsFile>(*text);
    EXPECT_TRUE(file) << file.error();
    return file ? file->presets : std::vector<BuildPreset>{};
  }
};

TEST_F(PresetsTest, NewPresetRoundTripsTheFileAndItsIcon) {
  auto made = save(std::nullopt, "  Survival  ", picture("logo.webp", "abc"));
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->id.size(), 10u);
  EXPECT_TRUE(alphanumeric(made->id)) << made->id;
  // Only the id is taken from the result, because it is generated anew on each run. The other
  // values are stated independently, with the name and versions already trimmed.
  const BuildPreset want{.id = made->id,
                         .name = "Survival",
                         .game_version = "1.20.1",
                         .loader = "fabric",
                         .loader_version = "0.15.11",
                         .settings = settings::InstanceSettings{.ram_mb = 6144},
                         .created_at = 1000,
                         .icon_path = icon_file(made->id).native()};
  EXPECT_EQ(*made, want);
  // Comparing the whole text pins the layout and the field order of the file, which a parse and
  // compare would let through.
  EXPECT_EQ(read_file(presets_file()), json::to_pretty(BuildPresetsFile{{want}}));
  EXPECT_EQ(read_file(icon_file(made->id)), "abc");  // the bytes as they are, under a .png name

  EXPECT_EQ(run("list_build_presets").text, "[" + json::to_compact(want) + "]");
  // The three bytes of "abc" encode to the four characters YWJj without padding. The type is
  // image/png although the source was logo.webp, because the copy carries a .png name.
  EXPECT_EQ(run("get_build_preset_icon_data_uri", {{"presetId", made->id}}).text, R"("data:image/png;base64,YWJj")");
}

TEST_F(PresetsTest, SavingUnderAnIdUpdatesInPlace) {
  auto first = save(std::nullopt, "First", picture("a.png", "old"));
  // A second preset is needed to see that an update keeps its place in the list instead of moving
  // the entry to the end.
  auto second = save(std::nullopt, "Second");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->id, second->id);

  // New texts, cleared loader version and settings; the id, position, created_at and icon stay.
  auto updated = save_build_preset(folders, at(5000), first->id, " Renamed ", "1.21", "quilt", std::nullopt,
                                   std::nullopt, (pictures / "not-there.png").native());
  // The picture path in this update names no file, and the save still succeeds; the image copied
  // earlier stays in use.
  ASSERT_TRUE(updated) << updated.error();
  // loader_version and settings are left out here because passing nullopt clears them. The icon
  // differs: without a usable new picture the old path is kept. created_at stays 1000 although the
  // update ran at 5000.
  const BuildPreset want{.id = first->id, .name = "Renamed", .game_version = "1.21", .loader = "quilt",
                         .created_at = 1000, .icon_path = first->icon_path};
  EXPECT_EQ(*updated, want);
  EXPECT_EQ(stored(), (std::vector<BuildPreset>{want, *second}));
  EXPECT_EQ(read_file(icon_file(first->id)), "old");

  // A new icon replaces the image in the same file.
  ASSERT_TRUE(save(first->id, "Renamed", picture("b.png", "new")));
  EXPECT_EQ(read_file(icon_file(first->id)), "new");

  // The list is written atomically: the previous file stays as the ".bak" copy.
  EXPECT_TRUE(fsys::is_regular_file(folders.data / "build_presets.json.bak"));
}

TEST_F(PresetsTest, IdsAsGiven) {
  // A blank id makes a new one; an id with spaces around it is kept, spaces and all.
  auto blank = save("   ", "A");
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->id.size(), 10u);
  // No stored preset has this id, so the save creates one under the id it was given instead of
  // refusing or generating another.
  auto spaced = save(" my id ", "B", picture("s.png", "s"));
  ASSERT_TRUE(spaced) << spaced.error();
  EXPECT_EQ(spaced->id, " my id ");
  EXPECT_EQ(read_file(icon_file(" my id ")), "s");

  // An id that is not a plain file name never reaches the icon folder, and nothing is saved.
  for (const std::string& bad : std::vector<std::string>{"../escape", "a/b", "..", std::string("x\0y", 3)}) {
    // The last id in the list is built with an explicit length of 3, since a plain literal would
    // end at the NUL and test only "x".
    auto refused = save(bad, "C", picture("c.png", "c"));
    EXPECT_FALSE(refused) << bad;
  }
  // This is where "../escape" would land if it were joined to the icon folder:
  // build_preset_icons/../escape.png is escape.png in the data folder.
  EXPECT_FALSE(fsys::exists(folders.data / "escape.png"));
  // The two entries are the blank-id preset and " my id "; none of the four refused saves added
  // one.
  EXPECT_EQ(stored().size(), 2u);
}

TEST_F(PresetsTest, RequiredTextsAreCheckedFirstInOrder) {
  // The broken file is there from the start, so the first three refusals prove that the texts are
  // checked before the list is read. Only the fourth case, with all texts filled, gets as far as
  // the parse error.
  write_file(presets_file(), "not json");
  struct Case {
    std::string name, game_version, loader, refusal;
  };
  // Each of the first three rows also leaves the later texts blank, so the answer shows which
  // check comes first and not merely that one failed.
  const std::vector<Case> cases = {
      {"  ", "", "", "Укажите название пресета."},
      {"N", "\t", "", "Укажите версию игры."},
      {"N", "1.20.1", " ", "Укажите загрузчик."},
      {"N", "1.20.1", "fabric", "Ошибка разбора build_presets.json: "},
  };
  for (const auto& c : cases) {
    const auto a = run("save_build_preset", {{"name", c.name}, {"gameVersion", c.game_version}, {"loader", c.loader}});
    EXPECT_FALSE(a.ok);
    // rfind with position 0 is a prefix test. It is needed because the parser's own detail follows
    // the fixed part of the last message.
    EXPECT_EQ(a.text.rfind(c.refusal, 0), 0u) << a.text;
  }
  // A list that cannot be parsed must survive a failed save byte for byte, or the user's presets
  // would be lost.
  EXPECT_EQ(read_file(presets_file()), "not json");
}

TEST_F(PresetsTest, MissingOrOddFiles) {
  EXPECT_EQ(run("list_build_presets").text, "[]");
  EXPECT_EQ(run("get_build_preset_icon_data_uri", {{"presetId", "x"}}).text, "Пресет не найден.");
  EXPECT_EQ(run("delete_build_preset", {{"presetId", "x"}}).text, "Пресет не найден.");
  // Neither listing, nor asking for an icon, nor a failed delete may create the file as a side
  // effect.
  EXPECT_FALSE(fsys::exists(presets_file()));

  // A folder in the file's place cannot be read: an error, and no save puts a list in its place.
  fsys::create_directories(presets_file());
  EXPECT_EQ(run("list_build_presets").text.rfind("Ошибка чтения build_presets.json: ", 0), 0u);
  EXPECT_FALSE(run("save_build_preset", {{"name", "N"}, {"gameVersion", "1"}, {"loader", "v"}}).ok);
  EXPECT_TRUE(fsys::is_directory(presets_file()));
  // Clears the way for the real file written next. This call removes only an empty folder, so it
  // would throw if a save had left something inside.
  fsys::remove(presets_file());

  // An object without the presets key counts as an empty list, unlike a preset that lacks a
  // required field.
  write_file(presets_file(), "{}");
  EXPECT_EQ(run("list_build_presets").text, "[]");

  // One preset without `created_at` blocks every command with the reader's message.
  write_file(presets_file(), R"({"presets": [{"id": "a", "name": "A", "game_version": "1", "loader": "v"}]})");
  const std::vector<std::pair<std::string, Json>> calls = {
      {"list_build_presets", Json::object()},
      {"save_build_preset", {{"name", "N"}, {"gameVersion", "1"}, {"loader", "v"}}},
      {"delete_build_preset", {{"presetId", "a"}}},
      {"get_build_preset_icon_data_uri", {{"presetId", "a"}}},
  };
  for (const auto& [cmd, args] : calls) {
    const auto a = run(cmd, args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text.rfind("Ошибка разбора build_presets.json: missing field `created_at`", 0), 0u) << cmd << ": " << a.text;
  }
  // The JSON itself is complete, but the trailing byte 0xff is not valid UTF-8. That is reported
  // as a read error, not as a parse error.
  write_file(presets_file(), "{\"presets\": []}\xff");
  EXPECT_EQ(run("list_build_presets").text.rfind("Ошибка чтения build_presets.json: ", 0), 0u);
}

TEST_F(PresetsTest, ListIsNewestFirstWithTiesInFileOrder) {
  const auto preset = [](std::string id, std::uint64_t created) {
    return BuildPreset{.id = std::move(id), .name = "N", .game_version = "1", .loader = "v", .created_at = created};
  };
  write_file(presets_file(), json::to_pretty(BuildPresetsFile{{preset("a", 5), preset("b", 9), preset("c", 5)}}));
  // With times 5, 9 and 5 for a, b and c, b comes first, and a stays ahead of c because equal
  // times keep their file order. An unstable sort could swap them.
  EXPECT_EQ(run("list_build_presets").text, json::to_compact(std::vector<BuildPreset>{
                                                preset("b", 9), preset("a", 5), preset("c", 5)}));
}

TEST_F(PresetsTest, DeleteRemovesThePresetAndItsIconOnly) {
  auto keep = save(std::nullopt, "Keep", picture("k.png", "k"));
  auto gone = save(std::nullopt, "Gone", picture("g.png", "g"));
  ASSERT_TRUE(keep && gone);
  // Kept as raw text, so the check after the failed delete also notices a rewrite that changes
  // only the formatting.
  const auto before = read_file(presets_file());
  EXPECT_EQ(run("delete_build_preset", {{"presetId", "nobody"}}).text, "Пресет не найден.");
  EXPECT_EQ(read_file(presets_file()), before);

  EXPECT_EQ(run("delete_build_preset", {{"presetId", gone->id}}).text, "null");
  EXPECT_EQ(stored(), std::vector<BuildPreset>{*keep});
  EXPECT_FALSE(fsys::exists(icon_file(gone->id)));
  EXPECT_TRUE(fsys::exists(icon_file(keep->id)));
}

TEST_F(PresetsTest, IconDataUriPrefersTheStoredPathThenTheIdFile) {
  auto p = save(std::nullopt, "P", picture("p.png", "abc"));
  ASSERT_TRUE(p);
  auto file = BuildPresetsFile{stored()};
  // The stored path is pointed at a picture outside the icon folder, while the copy under the id
  // still holds "abc". The different bytes tell which of the two files was served.
  file.presets[0].icon_path = picture("shot.JPG", "GIF89a");
  write_file(presets_file(), json::to_pretty(file));
  const Json ask = {{"presetId", p->id}};
  // The type follows the extension, ignoring its case, and not the content: GIF bytes in a .JPG
  // file are announced as image/jpeg.
  EXPECT_EQ(run("get_build_preset_icon_data_uri", ask).text, R"("data:image/jpeg;base64,R0lGODlh")");
  fsys::remove(pictures / "shot.JPG");
  EXPECT_EQ(run("get_build_preset_icon_data_uri", ask).text, R"("data:image/png;base64,YWJj")");
  fsys::remove(icon_file(p->id));
  // With both files gone the answer is null and not an error, since the preset itself still
  // exists.
  EXPECT_EQ(run("get_build_preset_icon_data_uri", ask).text, "null");
}

// SetUp writes pictures but no config.json, so a test must call with_config_icon() before
// capture() can find the profile. One test uses the missing config on purpose.
class PresetFromProfileTest : public PresetsTest {
protected:
  void SetUp() override {
    // A decoy: an icon.png in the profile must not be picked up unless the config names it.
    write_file(profile / "icon.png", "PNG0");
    write_file(profile / "art" / "pic.webp", "abc");
  }
  void with_config_icon(std::optional<std::string> icon) const {
    auto c = profile_config();
    c.icon_path = std::move(icon);
    write_config(c);
  }
  // The time 4242 differs from the profile's own created_at, so a preset that copied the profile's
  // date would not match.
  std::expected<BuildPreset, std::string> capture(std::string_view name = " From profile ") {
    return create_build_preset_from_profile(folders, at(4242), profile_id, name);
  }
};

TEST_F(PresetFromProfileTest, TakesVersionsSettingsAndTheConfiguredIcon) {
  with_config_icon((profile / "art" / "pic.webp").native());
  write_file(profile / "settings.json", json::to_pretty(settings::InstanceSettings{.jvm_args = "-Dp=1"}));
  auto p = capture();
  ASSERT_TRUE(p) << p.error();
  const BuildPreset want{.id = p->id,
                         .name = "From profile",
                         .game_version = "1.20.1",
                         .loader = "fabric",
                         .loader_version = "0.15.11",
                         .settings = settings::InstanceSettings{.jvm_args = "-Dp=1"},
                         .created_at = 4242,
                         .icon_path = icon_file(p->id).native()};
  EXPECT_EQ(*p, want);
  EXPECT_EQ(read_file(icon_file(p->id)), "abc");
  EXPECT_EQ(stored(), std::vector<BuildPreset>{want});
}

TEST_F(PresetFromProfileTest, IconOnlyFromTheConfigAndOnlyInsideTheProfile) {
  TempDir outside{"preset-outside"};
  write_file(outside / "secret.png", "secret");
  // No settings.json: no settings. An icon path naming no file: no icon, even beside an icon.png.
  // An icon path out of the profile folder: not copied.
  for (const auto& icon : {std::optional<std::string>{}, std::optional<std::string>{(profile / "gone.png").native()},
                           std::optional<std::string>{(outside / "secret.png").native()}}) {
    // Each round rewrites the config, then captures a new preset with its own id, so the icon
    // check below cannot see a file from an earlier round.
    with_config_icon(icon);
    auto p = capture();
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->settings, std::nullopt);
    EXPECT_EQ(p->icon_path, std::nullopt);
    EXPECT_FALSE(fsys::exists(icon_file(p->id)));
  }
}

TEST_F(PresetFromProfileTest, Refusals) {
  // The profile has no config.json yet, but the answer is about the name, so the name is checked
  // before the profile is looked up.
  EXPECT_EQ(capture("  ").error(), "Укажите название пресета.");
  EXPECT_EQ(capture().error(), "Сборка не найдена.");  // a folder without config.json
  EXPECT_FALSE(fsys::exists(presets_file()));
  // With a valid config in place, the refusal below can only come from the missing name argument.
  with_config_icon(std::nullopt);
  const auto a = run("create_build_preset_from_profile", {{"profileId", profile_id}});
  EXPECT_NE(a.text.find("missing required key name"), std::string::npos) << a.text;
}

}  // namespace
}  // namespace tarnwick::profiles
