/*
 * Checks how profile files are split for a pack: a file whose SHA-1 is answered with a usable
 * address becomes a download, and the rest stay overrides. The resolving tests write real files,
 * pass their sorted list to resolve_export_files() and read the returned plan; where a local fake
 * is running, its request log shows what was asked. The fake's answers have to be set before that
 * call. A failed lookup is not an error here, it shows as an empty list of downloads.
 */
#include "services/export/modrinth_plan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "services/export/export_fixture.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::exporting {
namespace {
namespace stdfs = std::filesystem;
using test::FakeModrinth;
using test::KnownFile;

struct Files {
  testing::TempDir dir{"export-plan"};
  std::vector<ExportFile> list;
  // Writes the file and lists it with its true size, then sorts again, so the list is in path
  // order whatever order a test adds files in. Putting the same path twice would list it twice.
  void put(const std::string& rel, std::string_view bytes) {
    testing::write_file(dir / rel, bytes);
    list.push_back({dir / rel, rel, bytes.size()});
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.relative < b.relative; });
  }
};

std::vector<std::string> index_paths(const ExportResolution& r) {
  std::vector<std::string> out;
  for (const auto& d : r.downloads) out.push_back(d.index_path);
  return out;
}

TEST(ModrinthPlan, CandidatePathsAndIndexPaths) {
  // Folder and extension match in any case, subfolders count, and a .disabled ending does not rule
  // a file out.
  for (std::string_view yes : {"mods/extra/a.jar", "Mods/A.JAR", "shaderpacks/x.zip.disabled", "resourcepacks/r.zip"})
    EXPECT_TRUE(is_modrinth_candidate_path(yes)) << yes;
  // One reason each: a hidden name, a wrong extension, a wrong folder, a folder that merely starts
  // with "mods", and the folder without a file.
  for (std::string_view no : {"mods/.hidden.jar", "mods/readme.txt", "config/a.jar", "modsx/a.jar", "mods"})
    EXPECT_FALSE(is_modrinth_candidate_path(no)) << no;
  // The .disabled ending is dropped in any case, while the letters that remain keep theirs:
  // "Sodium.JAR.DISABLED" gives "Sodium.JAR".
  EXPECT_EQ(mrpack_index_path("mods/Sodium.JAR.DISABLED"), "mods/Sodium.JAR");
  EXPECT_EQ(mrpack_index_path("mods/a.jar"), "mods/a.jar");
}

TEST(ModrinthPlan, BatchesOf96AndTheRequestItself) {
  FakeModrinth fake;
  Files files;
  // The contents all differ, so there are 200 distinct hashes and they split as 96 + 96 + 8. Equal
  // contents would share a hash and shrink the batches.
  for (int i = 0; i < 200; ++i) files.put("mods/m" + std::to_string(i) + ".jar", "content " + std::to_string(i));
  // Set before default_modrinth_lookup() is called, since that call is given no address; the
  // requests logged by the fake show that this one was used.
  testing::EnvGuard env("TARNWICK_MODRINTH_API_URL", fake.server.url());
  const ExportResolution plan = resolve_export_files(files.list, default_modrinth_lookup(), {});
  EXPECT_TRUE(plan.downloads.empty());
  EXPECT_TRUE(plan.resolved.empty());
  const auto batches = fake.batches();
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0].size(), 96u);
  EXPECT_EQ(batches[1].size(), 96u);
  EXPECT_EQ(batches[2].size(), 8u);
  const auto req = fake.server.requests().front();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.header("User-Agent"), "Tarnwick/2.0.0 (https://github.com/pellmore/tarnwick)");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  EXPECT_TRUE(req.header("Accept").empty()) << req.header("Accept");  // Modrinth's rules: no Accept
  // The two checks on the body pin the key order, hashes before algorithm. An object with sorted
  // keys would put algorithm first and fail here.
  EXPECT_TRUE(req.body.starts_with("{\"hashes\":[\"")) << req.body;
  EXPECT_TRUE(req.body.ends_with("],\"algorithm\":\"sha1\"}")) << req.body;
}

TEST(ModrinthPlan, AnswersBecomeDownloads) {
  FakeModrinth fake;
  Files files;
  files.put("mods/a.jar", "A");
  files.put("mods/old/a.jar", "A");                // same content: one hash, two downloads
  files.put("mods/upper.jar", "U");                // answered under an upper-case key
  files.put("mods/computed.jar", "C");             // no SHA-512 from Modrinth
  files.put("mods/ftp.jar", "F");                  // not an http address
  files.put("mods/caps.jar", "H");                 // "HTTPS://" is no address either
  files.put("mods/unknown.jar", "?");
  files.put("config/a.jar", "A");                  // no candidate
  // The address has spaces around it and the SHA-512 is in capitals; the plan must hold the
  // trimmed address and the lower-case digest.
  fake.know("A", {" https://cdn.test/a.jar ", std::string(128, 'A')});
  fake.know("U", {"https://cdn.test/u.jar", std::string(128, 'b'), hashing::sha1_hex("U")});
  // Replaces the key given just above with the same hash in capitals behind a space, so matching
  // an answer to a file must trim and ignore case. The map is written without its lock, which
  // works because no request has been sent yet.
  fake.known[hashing::sha1_hex("U")].key = [] {
    std::string k = hashing::sha1_hex("U");
    for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return " " + k;
  }();
  fake.know("C", {"http://cdn.test/c.jar", std::nullopt});
  fake.know("F", {"ftp://cdn.test/f.jar", std::string(128, 'f')});
  fake.know("H", {"HTTPS://cdn.test/h.jar", std::string(128, 'f')});

  std::vector<ExportProgress> events;
  const ExportResolution plan =
      resolve_export_files(files.list, fake.lookup(), [&](const ExportProgress& p) { events.push_back(p); });
  EXPECT_EQ(index_paths(plan), (std::vector<std::string>{"mods/a.jar", "mods/computed.jar", "mods/old/a.jar",
                                                         "mods/upper.jar"}));
  EXPECT_EQ(plan.resolved, (std::set<std::string>{"mods/a.jar", "mods/computed.jar", "mods/old/a.jar", "mods/upper.jar"}));
  const auto batches = fake.batches();
  ASSERT_EQ(batches.size(), 1u);
  // Eight files give six hashes: the two mods with content "A" share one, and config/a.jar is not
  // asked about.
  EXPECT_EQ(batches[0].size(), 6u);  // A, U, C, F, H, ? once each
  const ExportDownload& a = plan.downloads[0];
  EXPECT_EQ(a.sha1, hashing::sha1_hex("A"));
  EXPECT_EQ(a.sha512, std::string(128, 'a'));
  EXPECT_EQ(a.downloads, std::vector<std::string>{"https://cdn.test/a.jar"});
  EXPECT_EQ(a.file_size, 1u);
  // Index 2 is mods/old/a.jar, the second file with content "A": one answer has to serve both
  // paths.
  EXPECT_EQ(plan.downloads[2].downloads, a.downloads);
  // No SHA-512 was reported for this one, so the digest must be computed from the file's own
  // bytes.
  EXPECT_EQ(plan.downloads[1].sha512, hashing::sha512_hex("C"));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (ExportProgress{0, "Хеширование модов…", 0}));
  EXPECT_EQ(events[1], (ExportProgress{0, "Поиск на Modrinth…", 0}));
  EXPECT_EQ(json::to_compact(events[0]), R"({"bytes_written":0,"current_file":"Хеширование модов…","total_bytes":0})");
}

// All three contents are known, yet only the enabled mod is linked. Without .disabled,
// "mods/a.jar.disabled" would take the index path of the enabled "mods/a.jar"; b.jar.disabled has
// no such twin and still stays an override.
TEST(ModrinthPlan, DisabledModsStayOverridesUnderTheirOwnName) {
  FakeModrinth fake;
  Files files;
  files.put("mods/a.jar", "enabled");
  files.put("mods/a.jar.disabled", "disabled build");
  files.put("mods/b.jar.disabled", "B");
  fake.know("enabled", {"https://cdn.test/a.jar", std::string(128, 'a')});
  fake.know("disabled build", {"https://cdn.test/a2.jar", std::string(128, 'a')});
  fake.know("B", {"https://cdn.test/b.jar", std::string(128, 'a')});
  const ExportResolution plan = resolve_export_files(files.list, fake.lookup(), {});
  EXPECT_EQ(index_paths(plan), std::vector<std::string>{"mods/a.jar"});
  EXPECT_EQ(plan.resolved, std::set<std::string>{"mods/a.jar"});
}

TEST(ModrinthPlan, FailedBatchesAndNoCandidates) {
  FakeModrinth fake;
  Files files;
  // 97 files are one more than a batch holds, which forces a second request of a single hash. All
  // are known to the fake, so the empty plans below come from the scripted answers and not from
  // unknown files.
  for (int i = 0; i < 97; ++i) files.put("mods/m" + std::to_string(i) + ".jar", "content " + std::to_string(i));
  for (int i = 0; i < 97; ++i)
    fake.know("content " + std::to_string(i), {"https://cdn.test/" + std::to_string(i), std::string(128, 'a')});
  fake.server.route_sequence("/v2/version_files", {{.status = 429}});
  // The first batch is refused; the second is still sent (and refused too): every file stays.
  auto plan = resolve_export_files(files.list, fake.lookup(), {});
  EXPECT_TRUE(plan.downloads.empty());
  EXPECT_EQ(fake.batches().size(), 2u);

  fake.server.clear_log();
  // Unreadable JSON must not stop the second batch from being sent, and a valid answer without
  // matches adds no download. The log was cleared first, so the count of two belongs to this run.
  fake.server.route_sequence("/v2/version_files", {{.body = "not json"}, {.body = "{}"}});
  plan = resolve_export_files(files.list, fake.lookup(), {});
  EXPECT_TRUE(plan.downloads.empty());
  EXPECT_EQ(fake.batches().size(), 2u);

  fake.server.clear_log();
  Files none;
  none.put("config/a.jar", "A");
  none.put("mods/readme.txt", "R");
  int events = 0;
  // With no candidate in the list the call ends without a progress event and without a request.
  plan = resolve_export_files(none.list, fake.lookup(), [&](const ExportProgress&) { ++events; });
  EXPECT_TRUE(plan.downloads.empty());
  EXPECT_EQ(events, 0);
  EXPECT_TRUE(fake.server.requests().empty());
}

// The result type carries no error, so a refused connection has to end as a plan without downloads
// and the export can go on with the file as an override.
TEST(ModrinthPlan, UnreachableModrinthLeavesOverrides) {
  Files files;
  files.put("mods/a.jar", "A");
  const ExportResolution plan =
      resolve_export_files(files.list, ModrinthLookup{http::Client(), "http://127.0.0.1:1", "ua"}, {});
  EXPECT_TRUE(plan.downloads.empty());
}

}  // namespace
}  // namespace tarnwick::exporting
