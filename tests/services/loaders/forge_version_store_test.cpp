/*
 * Checks the rewriting of the id in a version JSON, and the search for the version file that an
 * installer run left behind. The fixture's tests take a snapshot of the versions folder, plant
 * files as an installer would and pass that snapshot to store, so only what changed in between is
 * a candidate. A file that is found ends up as id/id.json under the requested id; otherwise the
 * error names that path.
 */
#include "services/loaders/forge_version_store.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tarnwick::loaders {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
namespace stdfs = std::filesystem;

// Whole texts are compared, so parsing and writing the document out again would fail on the first
// case. The new id has to be spliced into the original text, and input that is no JSON object, or
// has no text as its id, comes back byte for byte.
TEST(VersionId, OnlyTheTopLevelIdChanges) {
  struct Case {
    const char* name;
    std::string text;
    std::string id;
    std::string expected;
  } cases[] = {
      {"spacing and order kept", "{ \"mainClass\":\"m\" ,\n  \"id\" : \"neoforge-1\", \"x\": [1]}", "1.21-neoforge-1",
       "{ \"mainClass\":\"m\" ,\n  \"id\" : \"1.21-neoforge-1\", \"x\": [1]}"},
      {"nested ids and texts naming the old id stay",
       R"({"libraries": [{"id": "neoforge-1", "path": "neoforge-1/neoforge-1.jar"}], "id": "neoforge-1", "args": {"id": "a"}})", "v",
       R"({"libraries": [{"id": "neoforge-1", "path": "neoforge-1/neoforge-1.jar"}], "id": "v", "args": {"id": "a"}})"},
      {"an escaped old id", R"({"id": "neo\u0066orge"})", "v", R"({"id": "v"})"},
      {"a new id that needs escaping", R"({"id": "x"})", "a\"b\\c", R"({"id": "a\"b\\c"})"},
      {"given twice", R"({"id": "a", "id": "b"})", "v", R"({"id": "v", "id": "v"})"},
      {"an id that is no text", R"({"id": 5})", "v", R"({"id": 5})"},
      {"no id", R"({"mainClass": "m"})", "v", R"({"mainClass": "m"})"},
      {"not an object", R"(["id", "x"])", "v", R"(["id", "x"])"},
      {"not JSON", R"({"id": "x")", "v", R"({"id": "x")"},
      {"trailing text", R"({"id": "x"} junk)", "v", R"({"id": "x"} junk)"},
  };
  // In the escaped case the old value takes 13 characters in the text but 8 once decoded, so the
  // replaced span must be measured in the raw text. With a repeated key both values change,
  // whichever one a reader of the file would pick.
  for (const auto& c : cases) EXPECT_EQ(with_version_id(c.text, c.id), c.expected) << c.name;
}

class VersionStore : public ::testing::Test {
 protected:
  stdfs::path versions() const { return dir / "versions"; }
  void plant(const std::string& rel, const std::string& text) { write_file(versions() / rel, text); }
  // The game version is fixed at 1.20.1; id names the target, while loader is what the search
  // looks for in folder names.
  std::expected<void, std::string> store(const VersionSnapshot& before, bool neoforge = false,
                                         std::string id = "1.20.1-forge-47.2.0", std::string loader = "47.2.0") {
    return store_installed_version({versions(), id, "1.20.1", loader, neoforge}, before);
  }
  std::optional<std::string> stored(const std::string& id = "1.20.1-forge-47.2.0") const {
    return read_file(versions() / id / (id + ".json"));
  }
  // The message carries the target path, not the folders that were looked at.
  std::string not_found(const std::string& id = "1.20.1-forge-47.2.0") const {
    return "После установки Forge не найден файл версии: " + (versions() / id / (id + ".json")).string();
  }

  TempDir dir{"store"};
};

TEST_F(VersionStore, TheScanOfTheVersionsFolder) {
  // A folder counts when its name holds the loader version and the word forge, or neoforge for
  // NeoForge, in any letter case. Inside it the JSON named like the folder is taken, or else the
  // only JSON there. Two files with other names leave no clear choice, so nothing is stored.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> written;  // by the "installer"
    bool neoforge;
    std::optional<std::string> result;  // nothing: not found
    std::string kept;                   // a folder that stays
  } cases[] = {
      {"a folder named otherwise, its own JSON", {{"Forge-47.2.0-custom/Forge-47.2.0-custom.json", R"({"id": "Forge-47.2.0-custom"})"}},
       false, R"({"id": "1.20.1-forge-47.2.0"})", "Forge-47.2.0-custom"},
      {"the only JSON file, any letter case", {{"forge 47.2.0/profile.JSON", R"({"id": "p"})"}, {"forge 47.2.0/readme.txt", "x"}},
       false, R"({"id": "1.20.1-forge-47.2.0"})", "forge 47.2.0"},
      {"two JSON files", {{"forge-47.2.0/a.json", "{}"}, {"forge-47.2.0/b.json", "{}"}}, false, std::nullopt, ""},
      {"another build", {{"forge-47.2.1/forge-47.2.1.json", "{}"}}, false, std::nullopt, ""},
      {"no forge in the name", {{"47.2.0/47.2.0.json", "{}"}}, false, std::nullopt, ""},
      {"NeoForge needs neoforge in the name", {{"forge-47.2.0/forge-47.2.0.json", "{}"}}, true, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    stdfs::remove_all(versions());
    stdfs::create_directories(versions());
    // Taken while the folder is still empty, so every file planted next counts as written by the
    // run.
    const auto before = snapshot_versions(versions());
    for (const auto& [rel, text] : c.written) plant(rel, text);
    auto r = store(before, c.neoforge);
    if (c.result) {
      ASSERT_TRUE(r) << c.name << ": " << r.error();
      EXPECT_EQ(stored(), c.result) << c.name;
      // The folder found by the scan stays where it was, unlike the installer's own named folders
      // in the last test, which are gone afterwards.
      EXPECT_TRUE(stdfs::exists(versions() / c.kept)) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), not_found()) << c.name;
    }
  }
}

TEST_F(VersionStore, OnlyWhatTheRunWroteCounts) {
  // Every rule's file from an earlier install, unchanged since the snapshot.
  plant("1.20.1-forge-47.2.0.1/1.20.1-forge-47.2.0.1.json", R"({"id": "old"})");
  plant("neoforge-47.2.0/neoforge-47.2.0.json", R"({"id": "old"})");
  plant("1.20.1-forge-47.2.0-old/1.20.1-forge-47.2.0-old.json", R"({"id": "old"})");
  const auto before = snapshot_versions(versions());
  // Asked as NeoForge, so the neoforge-47.2.0 folder would match by name if its file were not as
  // old as the snapshot.
  EXPECT_EQ(store(before, true, "1.20.1-forge-47.2.0", "47.2.0").error(), not_found());
  // 47.2 is also part of the longer name 1.20.1-forge-47.2.0-old, so the scan would accept that
  // folder if its file had changed.
  EXPECT_EQ(store(before, false, "1.20.1-forge-47.2", "47.2").error(), not_found("1.20.1-forge-47.2"));

  // The same file rewritten by the run counts.
  const stdfs::path old = versions() / "1.20.1-forge-47.2.0-old" / "1.20.1-forge-47.2.0-old.json";
  write_file(old, R"({"id": "new"})");
  // The new text is exactly as long as the old one, so only the time can give the rewrite away.
  // The extra second covers clocks too coarse to tell the two writes apart, and it must follow the
  // write, which sets the time anew.
  stdfs::last_write_time(old, stdfs::last_write_time(old) + std::chrono::seconds(1));
  ASSERT_TRUE(store(before, false, "1.20.1-forge-47.2", "47.2"));
  EXPECT_EQ(stored("1.20.1-forge-47.2"), R"({"id": "1.20.1-forge-47.2"})");

  // A target already there ends it at once, whatever else lies about.
  EXPECT_TRUE(store(before, false, "1.20.1-forge-47.2", "47.2"));
}

TEST_F(VersionStore, TheInstallersOwnNamesAreMovedUnderTheRequestedId) {
  stdfs::create_directories(versions());
  const auto before = snapshot_versions(versions());
  // Both named results present: the Forge-named one comes first.
  plant("1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json", R"({"id": "1.20.1-forge-47.2.0", "n": 1})");
  plant("neoforge-47.2.0/neoforge-47.2.0.json", R"({"id": "neoforge-47.2.0", "n": 2})");
  // The requested id matches neither folder, so the result has to come from one of the installer's
  // own names; the member n tells which one was used.
  ASSERT_TRUE(store(before, true, "mine", "47.2.0"));
  EXPECT_EQ(stored("mine"), R"({"id": "mine", "n": 1})");
  EXPECT_FALSE(stdfs::exists(versions() / "1.20.1-forge-47.2.0"));
  // The same snapshot works again: the first call took the Forge-named folder away, so the search
  // now reaches neoforge-47.2.0.
  ASSERT_TRUE(store(before, true, "mine2", "47.2.0"));
  EXPECT_EQ(stored("mine2"), R"({"id": "mine2", "n": 2})");
  EXPECT_FALSE(stdfs::exists(versions() / "neoforge-47.2.0"));
}

}  // namespace
}  // namespace tarnwick::loaders
