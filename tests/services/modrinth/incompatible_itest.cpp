/*
 * Runs the incompatible-content command on a test profile while one loopback server plays both
 * Modrinth and CurseForge. Each test puts files into the profile, scripts what the sources know
 * through `current`, `latest` and `cf_matches`, and compares the rows that come back. A file's
 * SHA-1 ties it to the Modrinth maps, while a jar's own metadata needs no source. Scripts have to
 * be in place before the command runs, since the fake reads them at request time.
 */
#include <gtest/gtest.h>

#include "core/fs_faults.hpp"
#include "modrinth_fake.hpp"
#include "services/modrinth/curseforge.hpp"
#include "services/modrinth/updates.hpp"
#include "support/zip_fixture.hpp"

namespace tarnwick::modrinth {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using testing::UpdateCheck;
using testing::version_json;

class IncompatibleCheck : public UpdateCheck {
 protected:
  // A jar whose fabric.mod.json asks for `range`; answers its SHA-1.
  std::string jar(const std::string& relative, const std::string& range, const std::string& name = "") {
    const auto path = home.profile() / relative;
    nlohmann::json meta = {{"depends", {{"minecraft", range}}}};
    if (!name.empty()) meta["name"] = name;
    tarnwick::testing::write_archive(path, {{"fabric.mod.json", meta.dump()}});
    return hashing::sha1_hex(tarnwick::testing::read_file(path).value());
  }
  // Modrinth knows the file, and no version of its project fits.
  void modrinth_only_current(const std::string& name, const std::string& version_name = "") {
    home.put("mods/" + name, "bytes of " + name);
    json v = version_json("cur-" + name, "u");
    if (!version_name.empty()) v["name"] = version_name;
    // `latest` gets no entry, so the update lookup leaves this hash out of its answer, which
    // stands for "nothing fits the build".
    current[hashing::sha1_hex("bytes of " + name)] = v;
  }
  json match(const std::string& file_name, std::vector<std::string> tags, json latest = json::array()) {
    // Unlike cf_match, this does not set the fingerprint of the installed bytes, so `file_name`
    // has to equal the installed name for the two to be paired.
    return {{"file", cf_file(1, file_name, std::move(tags))}, {"latestFiles", std::move(latest)}};
  }
  json incompatible(const std::string& category = "mods") {
    auto a = home.run("check_profile_incompatible_content", {{"profileId", home.id()}, {"category", category}});
    EXPECT_TRUE(a.ok) << a.text;
    // A failed command gives null here, so a comparison fails cleanly instead of the parse
    // throwing on an error text.
    return a.ok ? json::parse(a.text) : json();
  }
};

TEST_F(IncompatibleCheck, SourcesDedupAndUpdatableNames) {
  modrinth_only_current("a.jar");
  modrinth_mod("upd.jar", "Upd");  // Modrinth offers an update: never listed
  const std::string fresh = jar("mods/fresh.jar", "1.19", "fresh by its jar");
  current[fresh] = version_json("same", "u");
  latest[fresh] = version_json("same", "u");  // up to date at Modrinth, still tested as a jar
  modrinth_only_current("both.jar");
  modrinth_only_current("cfupd.jar");
  home.put("mods/cfonly.jar", "cf only");
  home.put("mods/cffit.jar", "cf fit");
  jar("mods/x.jar.disabled", ">=1.21");
  jar("mods/fits.jar", "1.20.x", "Fits");
  // Modrinth alone would list cfupd.jar, but a latest file tagged 1.20.1 and Fabric takes it off.
  // both.jar is flagged by both sources and must appear once, with Modrinth's title and project.
  cf_matches = json::array({
      match("both.jar", {"1.19"}),
      match("cfupd.jar", {"1.19"}, json::array({cf_file(2, "cfupd-2.jar", {"1.20.1", "Fabric"})})),
      // Paired by its fingerprint: a Forge file in a Fabric profile.
      cf_match("cf only", cf_file(1, "cfonly-forge.jar", {"1.20.1", "Forge"})),
      match("cffit.jar", {"1.19"}, json::array({cf_file(3, "cffit-3.jar", {"1.20.1", "Fabric"})})),
  });
  // A disabled file is named without its .disabled suffix.
  EXPECT_EQ(incompatible(), json::parse(R"([
    {"filename":"cfonly.jar","enabled":true,"title":"D1","projectId":"77"},
    {"filename":"a.jar","enabled":true,"title":"Name cur-a.jar","projectId":"p-cur-a.jar"},
    {"filename":"both.jar","enabled":true,"title":"Name cur-both.jar","projectId":"p-cur-both.jar"},
    {"filename":"fresh.jar","enabled":true,"title":"fresh by its jar","projectId":null},
    {"filename":"x.jar","enabled":false,"title":"x.jar","projectId":null}])"));
}

TEST_F(IncompatibleCheck, TitlesSortStablyByBytes) {
  for (const char* name : {"m1.jar", "m2.jar", "m3.jar"}) modrinth_only_current(name, "Same");
  modrinth_only_current("low.jar", "alpha");
  modrinth_only_current("up.jar", "Zeta");
  std::vector<std::string> same_order;
  const InstalledHashes installed = hash_content_folder(home.profile() / "mods").value();
  // Rows with equal titles keep the folder's order, which is not fixed across file systems, so it
  // is read here rather than written down.
  for (const auto& [name, sha1] : installed.entries)
    if (name.starts_with("m")) same_order.push_back(name);
  std::vector<std::string> got;
  for (const auto& item : incompatible()) got.push_back(item["filename"]);
  // Bytes decide the order: S is 0x53, Z is 0x5A and a is 0x61, so "Same" comes before "Zeta" and
  // "alpha" is last.
  same_order.push_back("up.jar");
  same_order.push_back("low.jar");
  EXPECT_EQ(got, same_order);

  home.put("resourcepacks/r.zip", "bytes of r.zip");
  current[hashing::sha1_hex("bytes of r.zip")] = version_json("cur-r", "u");
  EXPECT_EQ(incompatible("resourcepacks").size(), 1u);
}

TEST_F(IncompatibleCheck, FailedSourcesLeaveTheJarTest) {
  modrinth_only_current("a.jar");
  jar("mods/x.jar.disabled", ">=1.21", "  ");
  // With both sources down nothing speaks for a.jar: its bytes are no archive, so it stays off the
  // list. x.jar is still judged by its range, and its blank name gives way to the file name.
  modrinth_status = 500;
  cf_status = 500;
  ::testing::internal::CaptureStderr();
  const json got = incompatible();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(got, json::parse(R"([{"filename":"x.jar","enabled":false,"title":"x.jar","projectId":null}])"));
  EXPECT_EQ(err,
            "Modrinth incompatible check failed (ignored): идентификация файлов Modrinth: Modrinth HTTP 500 Internal "
            "Server Error\nCurseForge incompatible check failed (ignored).\n");
}

// A mod that cannot be read (a refused read) fails the check, as it fails the update check:
// "nothing is incompatible" would leave a mod for another game version switched on.
TEST_F(IncompatibleCheck, AFileThatCannotBeReadFailsTheCheck) {
  jar("mods/old.jar", ">=1.21", "Old");
  home.put("mods/fine.jar", "fine");
  fs::faults::ScopedClear clear;
  fs::faults::inject(fs::faults::Op::read, "old.jar", std::errc::permission_denied);
  auto a = home.run("check_profile_incompatible_content", {{"profileId", home.id()}, {"category", "mods"}});
  EXPECT_FALSE(a.ok) << a.text;
  EXPECT_TRUE(a.text.starts_with("Не удалось проверить совместимость: Не удалось прочитать файл '")) << a.text;
  EXPECT_NE(a.text.find("old.jar"), std::string::npos) << a.text;
  EXPECT_FALSE(check().ok);  // the update check on the same folder fails too
  // Lifted before the last call: old.jar wants 1.21 or later and is listed, while fine.jar holds
  // no metadata to judge.
  fs::faults::clear();
  EXPECT_EQ(incompatible().size(), 1u);  // readable again: judged by its jar
}

TEST_F(IncompatibleCheck, EmptyAndMissingFolders) {
  EXPECT_EQ(incompatible(), json::array());
  stdfs::create_directories(home.profile() / "mods");
  EXPECT_EQ(incompatible(), json::array());
  // With no file to look up, neither source may be asked.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tarnwick::modrinth
