// Packs that try to write outside the new profile.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/modpacks/mrpack_fixture.hpp"

namespace tarnwick::modpacks {
namespace {

using nlohmann::json;
using testing::files_below;
using testing::row;

class HostilePack : public testing::MrpackHome {};

// After each import the whole home folder is listed and compared with an exact list of allowed
// files, so an entry that lands elsewhere in the home shows up wherever it went.
TEST_F(HostilePack, NothingLandsOutsideTheNewProfile) {
  // The absolute path points into the test's own home, so a file written there would appear in the
  // final listing.
  const std::string absolute = (home.path() / "abs-escape.jar").native();
  struct Case {
    std::string name;
    std::optional<std::string> file_path;    // an entry of "files" with this path
    std::optional<std::string> override_name;  // an archive entry with this name
  };
  const std::vector<Case> cases = {
      {"climbing file", "../../escape.jar", std::nullopt},
      {"absolute file", absolute, std::nullopt},
      {"backslash climb", "..\\x", std::nullopt},
      {"drive", "C:\\x", std::nullopt},
      {"empty path", "", std::nullopt},
      {"only separators", "/\\", std::nullopt},
      {"climb in the middle", "mods/../../../x.jar", std::nullopt},
      {"climbing override", std::nullopt, "overrides/../../x"},
      {"absolute override", std::nullopt, "overrides/" + absolute},
      {"climbing client override", std::nullopt, "client-overrides/..\\..\\y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.seen.clear();
    // Profiles of earlier cases go, so the allowed list needs only this case's files. The packs
    // folder lies outside the data folder and holds one archive, which each case overwrites.
    std::filesystem::remove_all(folders.data);
    json index = {{"name", "Hostile"}};
    std::vector<testing::PackEntry> entries = {{"overrides/config/fine.txt", "fine"}};
    // The address is served and the hashes match, which leaves the path as the only reason to
    // refuse the entry.
    if (c.file_path) index["files"] = {testing::file_entry(*c.file_path, serve("/f/evil", "evil"), "evil")};
    if (c.override_name) entries.push_back({*c.override_name, "evil"});
    const auto path = pack(index, entries);
    auto summary = import_mrpack_as_new_profile(ctx(), path.native(), std::nullopt);

    std::vector<std::string> allowed = {"packs/pack.mrpack"};
    if (c.file_path) {
      // A refused path names itself, and nothing is made or fetched.
      ASSERT_FALSE(summary);
      // The path is quoted as written, so for the empty path the text ends right after the colon
      // and space.
      EXPECT_EQ(summary.error(), "Недопустимый путь файла в modrinth.index.json: " + *c.file_path);
      EXPECT_EQ(profile_dirs(), std::vector<std::filesystem::path>{});
      EXPECT_EQ(progress(), std::vector<json>{row("start")});
      EXPECT_EQ(server.count("/f/evil"), 0u);
    } else {
      // An escaping override is passed over; the rest of the pack is imported.
      ASSERT_TRUE(summary) << summary.error();
      const auto dir = std::filesystem::relative(summary->directory, home.path()).generic_string();
      // The pack supplies only fine.txt; the two JSON files come from making the profile.
      for (const char* f : {"config.json", "settings.json", "config/fine.txt"}) allowed.push_back(dir + "/" + f);
    }
    // files_below() returns a sorted list and the vectors are compared in order.
    std::sort(allowed.begin(), allowed.end());
    EXPECT_EQ(files_below(home.path()), allowed);
  }
}

}  // namespace
}  // namespace tarnwick::modpacks
