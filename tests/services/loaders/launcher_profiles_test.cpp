/*
 * Checks ensure_launcher_profiles_stub, which makes sure launcher_profiles.json has a selected
 * profile for the game folder with the requested version. The tests plant a file, call stub and
 * compare either the exact text or the parsed document. Content that cannot be used is replaced by
 * a fresh stub, with a backup unless it was blank, while a usable object is kept and only
 * completed. Either way the file is written in one fixed form, indented and with sorted keys.
 */
#include "services/loaders/launcher_profiles.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/install/install_support.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::loaders {
namespace {

using testing::names_in;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

class LauncherProfiles : public ::testing::Test {
 protected:
  std::filesystem::path game() const { return dir / "game"; }
  std::filesystem::path file() const { return game() / "launcher_profiles.json"; }
  // The placeholder makes a missing file show up as a plain text mismatch; doc() throws on it,
  // since it is not JSON.
  std::string text() const { return read_file(file()).value_or("<missing>"); }
  nlohmann::json doc() const { return nlohmann::json::parse(text()); }
  // Returns nothing because ASSERT_TRUE needs a void function. A failure here ends this helper,
  // not the test that called it.
  void stub(std::string_view id = "1.20.1") {
    auto r = ensure_launcher_profiles_stub(game(), id);
    ASSERT_TRUE(r) << r.error();
  }

  TempDir dir{"profiles"};
};

TEST_F(LauncherProfiles, AFreshStubFromNothingUsable) {
  // Pasted into the expected JSON unescaped, which holds as long as the temp path has no quotes or
  // backslashes.
  const std::string g = game().string();
  const std::string fresh = R"({
  "authenticationDatabase": {},
  "clientToken": "00000000-0000-0000-0000-000000000000",
  "launcherVersion": {
    "format": 17,
    "name": "1.5.3"
  },
  "profiles": {
    "mctarnwick-forge-1.20.1": {
      "created": "1970-01-01T00:00:00.000Z",
      "gameDir": ")" + g + R"(",
      "lastUsed": "1970-01-01T00:00:00.000Z",
      "lastVersionId": "1.20.1",
      "name": "mctarnwick-forge-1.20.1",
      "type": "custom"
    }
  },
  "selectedProfile": "mctarnwick-forge-1.20.1",
  "selectedUser": "00000000000000000000000000000000"
})";
  struct Case {
    const char* name;
    std::optional<std::string> before;
    bool backup;  // the old content kept as .bak
  } cases[] = {
      {"missing", std::nullopt, false},
      {"empty", "", false},
      {"blank", " \n", false},
      {"not JSON", "{\"profiles\": {", true},
      {"an array root", "[{\"gameDir\": 1}]", true},
      {"a text root", "\"profiles\"", true},
      {"ill-formed UTF-8 inside a text", "{\"a\": \"\xC3\x28\"}", true},
  };
  // Only content with something in it earns a backup, kept byte for byte. In the last case C3
  // opens a two-byte character but 28 cannot continue it, so the text is refused although its
  // brackets and quotes match.
  for (const auto& c : cases) {
    // Clears the previous case's .bak too, which the listing below would otherwise report.
    std::filesystem::remove_all(game());
    std::filesystem::create_directories(game());
    if (c.before) write_file(file(), *c.before);
    stub();
    EXPECT_EQ(text(), fresh) << c.name;
    if (c.backup) {
      EXPECT_EQ(read_file(game() / "launcher_profiles.json.bak"), c.before) << c.name;
      // The exact listing also shows that no temporary file is left behind.
      EXPECT_EQ(names_in(game()), (std::vector<std::string>{"launcher_profiles.json", "launcher_profiles.json.bak"}));
    } else {
      EXPECT_EQ(names_in(game()), std::vector<std::string>{"launcher_profiles.json"}) << c.name;
    }
  }
}

TEST_F(LauncherProfiles, AnotherLaunchersFileKeepsEverythingButWhatTheInstallersNeed) {
  const std::string g = game().string();
  // Keys out of order at every level, a foreign token of another type, extra members.
  write_file(file(), R"({"zeta": {"b": 1, "a": {"y": 2, "x": 3}, "B": 0},
    "profiles": {"K": {"name": "Mine", "gameDir": ")" + g + R"(", "lastVersionId": "1.19", "icon": "Grass"},
                 "other": {"gameDir": "/elsewhere", "lastVersionId": "1.8"}},
    "clientToken": 42, "authenticationDatabase": [], "selectedUser": "abc", "selectedProfile": "other"})");
  stub("1.20.1");
  // K is picked because its gameDir is the game folder, so its version moves from 1.19 to 1.20.1
  // and the selection from other to K. The token 42 stays although it is no text, but the array
  // under authenticationDatabase gives way to an object. Keys are sorted by byte, which puts B
  // before a.
  EXPECT_EQ(text(), R"({
  "authenticationDatabase": {},
  "clientToken": 42,
  "launcherVersion": {
    "format": 17,
    "name": "1.5.3"
  },
  "profiles": {
    "K": {
      "gameDir": ")" + g + R"(",
      "icon": "Grass",
      "lastVersionId": "1.20.1",
      "name": "Mine"
    },
    "other": {
      "gameDir": "/elsewhere",
      "lastVersionId": "1.8"
    }
  },
  "selectedProfile": "K",
  "selectedUser": "abc",
  "zeta": {
    "B": 0,
    "a": {
      "x": 3,
      "y": 2
    },
    "b": 1
  }
})");
  // The old root was a usable object and its content lives on in the new file, so no backup is
  // made.
  EXPECT_FALSE(std::filesystem::exists(game() / "launcher_profiles.json.bak"));
}

TEST_F(LauncherProfiles, WhichProfileIsTheGameFolders) {
  const std::string g = game().string();
  std::string swapped = g;
  for (auto& ch : swapped)
    if (ch == '/') ch = '\\';
  std::string upper = g;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  struct Case {
    const char* name;
    // nlohmann::json keeps object keys sorted, so b planted before a still leaves a as the first
    // key.
    nlohmann::json profiles;
    std::string selected;
    // Two means that a near match was left alone and a new profile added beside it. One means that
    // the launcher's own key was reused, its gameDir /old being overwritten.
    std::size_t count;
  } cases[] = {
      {"two matches: the first key wins", {{"b", {{"gameDir", g}}}, {"a", {{"gameDir", g}}}}, "a", 2},
      {"letter case differs", {{"a", {{"gameDir", upper}}}}, "mctarnwick-forge-1.20.1", 2},
      {"separators differ", {{"a", {{"gameDir", swapped}}}}, "mctarnwick-forge-1.20.1", 2},
      {"a trailing slash", {{"a", {{"gameDir", g + "/"}}}}, "mctarnwick-forge-1.20.1", 2},
      {"gameDir not a text", {{"a", {{"gameDir", {g}}}}}, "mctarnwick-forge-1.20.1", 2},
      {"a profile that is no object", {{"a", g}}, "mctarnwick-forge-1.20.1", 2},
      {"the launcher's own key, elsewhere", {{"mctarnwick-forge-1.20.1", {{"gameDir", "/old"}}}},
       "mctarnwick-forge-1.20.1", 1},
  };
  for (const auto& c : cases) {
    // Everything but profiles is left out, so selectedProfile has to come from the call.
    write_file(file(), nlohmann::json{{"profiles", c.profiles}}.dump());
    stub();
    const auto d = doc();
    EXPECT_EQ(d["selectedProfile"], c.selected) << c.name;
    EXPECT_EQ(d["profiles"].size(), c.count) << c.name;
    EXPECT_EQ(d["profiles"][c.selected]["lastVersionId"], "1.20.1") << c.name;
    EXPECT_EQ(d["profiles"][c.selected]["gameDir"], g) << c.name;
  }
}

TEST_F(LauncherProfiles, RewrittenOnEveryCall) {
  std::filesystem::create_directories(game());
  stub("1.20.1");
  const std::string first = text();
  // The same content, compact: the call writes it out again in its own form.
  write_file(file(), doc().dump());
  stub("1.20.1");
  // Equal bytes although the file was compact in between: the form does not depend on what was
  // read.
  EXPECT_EQ(text(), first);
  // A second version for the same folder moves the same profile along.
  stub("1.21.1");
  EXPECT_EQ(doc()["profiles"].size(), 1u);
  // The key still says 1.20.1. The profile is found by its folder, so a later version changes only
  // lastVersionId and does not rename it.
  EXPECT_EQ(doc()["profiles"]["mctarnwick-forge-1.20.1"]["lastVersionId"], "1.21.1");
  EXPECT_EQ(names_in(game()), std::vector<std::string>{"launcher_profiles.json"});
}

TEST_F(LauncherProfiles, Refusals) {
  // The byte FF occurs in no UTF-8 text, so this path could not be written into the JSON as
  // gameDir.
  EXPECT_EQ(ensure_launcher_profiles_stub(dir / "g\xFF", "1.20.1").error(), "Путь к gameDir не в UTF-8");
  std::filesystem::create_directories(file());  // a folder where the file belongs
  auto r = ensure_launcher_profiles_stub(game(), "1.20.1");
  ASSERT_FALSE(r);
  // The end of the message is the system's own text for the failed write.
  EXPECT_EQ(r.error(), "Не удалось записать launcher_profiles.json: Is a directory");
}

}  // namespace
}  // namespace tarnwick::loaders
