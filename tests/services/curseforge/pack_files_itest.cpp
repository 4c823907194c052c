// One pack file's download against the fake proxy and file host.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "core/hashing.hpp"
#include "core/text.hpp"
#include "services/curseforge/cf_fake.hpp"
#include "services/curseforge/pack_files.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::curseforge {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using testing::CfProxyFake;

// Drives the resolving and saving of single pack files against a local fake that plays both the
// API proxy and the file host. A test puts bytes up with host, publishes a record that points at
// them, calls the resolve or download function, and then checks the returned failure, the mods
// folder, the progress notes and the request log. host has to run before record for the same
// address, because record looks the bytes up in hosted to give the record their hash. Calls within
// one test share one CfPackJobs, so the progress count and the claimed names carry over from call
// to call.
struct PackFiles {
  CfProxyFake fake;
  testing::TempDir dir{"cfpackfiles"};
  CfPackJobs jobs;
  std::vector<CfInstallProgress> notes;
  PackFiles() {
    jobs.mods = dir / "mods";
    jobs.total = 3;
    jobs.client = http::shared_http1_client();
    jobs.cancel = CancelToken::never();
    // The callback holds this, so the fixture must stay where it was built: a copy or a move would
    // still write into the old object's notes.
    jobs.progress = [this](const CfInstallProgress& p) { notes.push_back(p); };
  }
  // The record of file `fid` of project `pid`: CurseForge's real file record made this one, with the
  // length and hashes of what `host` put at its address, and whatever `set` sets.
  void record(std::uint32_t pid, std::uint32_t fid, const std::string& file_name, json set = json::object()) {
    // This plain record stays in use when the address was never passed to host, as with a route
    // that only answers 404.
    json file = testing::cf_file(fid, pid, file_name, {{"displayName", "d"}});
    // downloadUrl may be absent or null in set, and get on a null would throw, so its type is
    // checked first. The lookup trims the address because hosted is keyed by the bare one.
    if (auto url = set.find("downloadUrl"); url != set.end() && url->is_string())
      if (auto served = hosted.find(std::string(text::trim(url->get<std::string>()))); served != hosted.end())
        file = testing::cf_file_served(fid, pid, file_name, "", served->second, {{"displayName", "d"}});
    // Merged last so that set wins over the generated fields. That is how a test swaps the right
    // SHA-1 for a wrong or malformed one.
    file.update(set);
    fake.answer_json("/mods/" + std::to_string(pid) + "/files/" + std::to_string(fid), json{{"data", file}}.dump());
  }
  std::string host(const std::string& path, std::string body) {
    // Copied before the next line moves body into the route. Hosting a path again replaces its
    // bytes here, so the next record gets the new hash.
    hosted[fake.server.url(path)] = body;
    fake.server.route(path, fakes::FakeResponse{.body = std::move(body)});
    return fake.server.url(path);
  }
  // The double braces make an object with one member; a single pair of braces would make an array
  // of two strings.
  json url_field(const std::string& url) { return {{"downloadUrl", url}}; }
  std::map<std::string, std::string> hosted;  // address -> bytes
};

TEST(CfPackFile, ResolveOrderAndTexts) {
  PackFiles p;
  const std::string url = p.host("/files/a.jar", "A");
  // Blanks around a record's address stay; a blank one leads to "/download-url", trimmed there.
  p.record(1, 10, "a.jar", p.url_field(" " + url + " "));
  auto direct = resolve_cf_file_download_url(1, 10);
  ASSERT_TRUE(direct.has_value());
  EXPECT_EQ(direct->url, " " + url + " ");
  // The whole log is compared, so this also proves that "/download-url" is not asked while the
  // record has an address.
  EXPECT_EQ(p.fake.targets(), std::vector<std::string>{CfProxyFake::proxy("/mods/1/files/10")});

  p.record(1, 11, "b.jar", {{"downloadUrl", "  "}});
  p.fake.answer_json("/mods/1/files/11/download-url", json{{"data", " " + url + "\n"}}.dump());
  auto fallback = resolve_cf_file_download_url(1, 11);
  ASSERT_TRUE(fallback.has_value());
  EXPECT_EQ(fallback->url, url);
  EXPECT_EQ(fallback->file_name, "b.jar");

  struct Case {
    const char* what;
    std::uint32_t fid;
    std::function<void()> setup;
    // Empty as long as the record could not be read, since the name comes from it.
    std::optional<std::string> file_name;
    std::string reason;
    // All requests of the case: 1 when the record alone settles it, 2 when "/download-url" was
    // asked as well.
    std::size_t requests;
  };
  // The reasons are nested: the outer sentence names the step, then comes the API's error, then
  // the answer's body if there was one. The 403 with body "no" ends in ": no", while the 404
  // without a body stops after the status.
  const std::vector<Case> cases = {
      {"record forbidden", 20, [&] { p.fake.answer("/mods/1/files/20", {.status = 403, .body = "no"}); }, std::nullopt,
       "Не удалось проверить файл CurseForge: метаданные файла недоступны: CurseForge API вернул ошибку 403 Forbidden: no", 1},
      {"record unreadable", 21, [&] {
         // Valid JSON without fileName fails decoding, so it is reported like an unreadable answer
         // and not as a file without a name.
         json nameless = testing::cf_file(21, 1, "x.jar");
         nameless.erase("fileName");
         p.fake.answer_json("/mods/1/files/21", json{{"data", nameless}}.dump());
       }, std::nullopt,
       "Не удалось проверить файл CurseForge: метаданные файла недоступны: Ошибка разбора ответа CurseForge API: error "
       "decoding response body", 1},
      {"record without SHA-1", 24, [&] { p.record(1, 24, "e.jar", {{"downloadUrl", url}, {"hashes", json::array()}}); },
       "e.jar", "Не удалось проверить файл CurseForge: в метаданных файла нет SHA-1", 1},
      {"no address anywhere", 22, [&] {
         p.record(1, 22, "c.jar");
         p.fake.answer("/mods/1/files/22/download-url", {.status = 404});
       }, "c.jar", "downloadUrl отсутствует и /download-url недоступен: CurseForge API вернул ошибку 404 Not Found", 2},
      {"a blank address from /download-url", 23, [&] {
         // Failures from resolving quote the record's name with its folder, here "sub/d.jar". The
         // clash in ANameClaimedByAnotherFileIsNotFetched is found after the name was cut down, so
         // it reports the bare one.
         p.record(1, 23, "sub/d.jar", {{"downloadUrl", nullptr}});
         p.fake.answer_json("/mods/1/files/23/download-url", R"({"data": " "})");
       }, "sub/d.jar", "downloadUrl отсутствует и /download-url недоступен: CurseForge не вернул ссылку на скачивание.", 2},
  };
  for (const Case& c : cases) {
    // Without this the request count below would include the earlier cases.
    p.fake.server.clear_log();
    c.setup();
    auto got = resolve_cf_file_download_url(1, c.fid);
    ASSERT_FALSE(got.has_value()) << c.what;
    EXPECT_EQ(got.error().projectId, 1u);
    EXPECT_EQ(got.error().fileId, c.fid);
    EXPECT_EQ(got.error().fileName, c.file_name) << c.what;
    EXPECT_EQ(got.error().reason, c.reason) << c.what;
    EXPECT_EQ(p.fake.server.requests().size(), c.requests) << c.what;
  }
}

// The record is retried like any request, with the waits between; the address request is not.
TEST(CfPackFile, TheRecordIsAskedAgainOnlyWhenWorthIt) {
  PackFiles p;
  const std::string url = p.host("/files/a.jar", "A");
  const json record = {{"data", testing::cf_file_served(10, 1, "a.jar", url, "A")}};
  struct Case {
    const char* what;
    // Given out in order, the last one again and again once the list is used up: the single 503
    // answers all three tries.
    std::vector<fakes::FakeResponse> answers;
    bool resolved;
    std::size_t requests;
    // The pauses asked for between tries. Three tries make two pauses, 1000 and 2000, and none
    // follows the last failure.
    std::vector<long long> waits;  // ms
  };
  // Server errors, 429 and a body that breaks off are worth another try; 404 and 403 settle the
  // matter with the first request.
  const std::vector<Case> cases = {
      {"at once", {{.body = record.dump()}}, true, 1, {}},
      {"after a 500 and a 429", {{.status = 500}, {.status = 429}, {.body = record.dump()}}, true, 3, {1000, 2000}},
      {"cut off, then whole", {{.body = record.dump(), .cut_after = 10}, {.body = record.dump()}}, true, 2, {1000}},
      {"503 every time", {{.status = 503}}, false, 3, {1000, 2000}},
      {"a 404 is an answer", {{.status = 404}}, false, 1, {}},
      {"a 403 is an answer", {{.status = 403}}, false, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p.fake.server.clear_log();
    p.fake.server.route_sequence(CfProxyFake::proxy("/mods/1/files/10"), c.answers);
    std::vector<long long> waits;
    // The last argument stands in for sleeping: it only notes the delay, so the cases with two
    // pauses do not take three real seconds.
    auto got = resolve_cf_file(1, 10, CfAddressFrom::record_then_link,
                               [&](std::chrono::milliseconds d) { waits.push_back(d.count()); });
    EXPECT_EQ(got.has_value(), c.resolved);
    if (got) {
      EXPECT_EQ(got->sha1, hashing::sha1_hex("A"));
    } else {
      EXPECT_TRUE(got.error().reason.starts_with("Не удалось проверить файл CurseForge: ")) << got.error().reason;
    }
    EXPECT_EQ(p.fake.server.count(CfProxyFake::proxy("/mods/1/files/10")), c.requests);
    EXPECT_EQ(waits, c.waits);
  }
}

// The name is cut to its last component, with both slashes as separators and a drive prefix
// dropped: "C:\x\d.jar" gives "d.jar". A trailing "/" or "/." is ignored. Where nothing usable is
// left, or the last component is "..", the result is "mod.jar", so a record cannot steer the file
// out of the mods folder.
TEST(CfPackFile, SavedNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a.jar", "a.jar"},       {"mods/sub/b.jar", "b.jar"}, {"mods\\sub\\c.jar", "c.jar"},
      {"C:\\x\\d.jar", "d.jar"}, {"C:e.jar", "e.jar"},        {"f.jar/", "f.jar"},
      {"g.jar/.", "g.jar"},     {"", "mod.jar"},             {"/", "mod.jar"},
      {"C:", "mod.jar"},        {"a/..", "mod.jar"},         {"..", "mod.jar"},
  };
  for (const auto& [name, saved] : cases) EXPECT_EQ(cf_saved_name(name), saved) << name;
}

TEST(CfPackFile, SavesCountsAndReports) {
  PackFiles p;
  const std::string body = "JAR BYTES";
  const std::string sha1 = hashing::sha1_hex(body);
  json saved = p.url_field(p.host("/files/a.jar", body));
  // The SHA-1 is the entry with algo 1 and stands second on purpose: taking the first entry would
  // compare the bytes with "x" and fail.
  saved["hashes"] = json::array({{{"value", "x"}, {"algo", 2}}, {{"value", sha1}, {"algo", 1}}});
  p.record(1, 10, "dir/a.jar", saved);
  testing::write_file(p.jobs.mods / "a.jar", "old");
  // The function returns the failure, so nullopt is success. The "old" file already at the name is
  // replaced, not treated as a clash.
  EXPECT_EQ(download_cf_pack_file(p.jobs, 1, 10), std::nullopt);
  EXPECT_EQ(testing::read_file(p.jobs.mods / "a.jar").value_or(""), body);
  ASSERT_EQ(p.notes.size(), 1u);
  EXPECT_EQ(p.notes[0].phase, "files");
  EXPECT_EQ(p.notes[0].message, "a.jar");
  EXPECT_EQ(p.notes[0].current, 1u);
  EXPECT_EQ(p.notes[0].total, 3u);

  // "hashes" of other shapes count as no hash, and a file without one is not used.
  for (const char* hashes : {R"("x")", R"({"value": "y", "algo": 1})", "[1, null]", R"([{"value": 5, "algo": 1}])",
                             R"([{"value": "abc", "algo": 1}])"}) {
    // record first works out the right hash of "B", then this value replaces it. In the last shape
    // "abc" is too short for a SHA-1 and is refused as missing, not as a mismatch.
    json odd = p.url_field(p.host("/files/b.jar", "B"));
    odd["hashes"] = json::parse(hashes);
    p.record(1, 11, "b.jar", odd);
    auto refused = download_cf_pack_file(p.jobs, 1, 11);
    ASSERT_TRUE(refused.has_value()) << hashes;
    EXPECT_EQ(refused->fileName, std::optional<std::string>("b.jar"));
    EXPECT_EQ(refused->reason, "Не удалось проверить файл CurseForge: в метаданных файла нет SHA-1");
  }
  // The refusal comes before the transfer, so the file host is never asked.
  EXPECT_EQ(p.fake.server.count("/files/b.jar"), 0u);
  EXPECT_FALSE(stdfs::exists(p.jobs.mods / "b.jar"));
  // Still 1 from a.jar: refused files do not move the count.
  EXPECT_EQ(p.notes.back().current, 1u);
}

TEST(CfPackFile, SaveFailures) {
  PackFiles p;
  // Routed directly and not through host, so record finds no bytes to hash. The 404 ends the
  // download before a hash could matter.
  p.fake.server.route("/files/gone.jar", fakes::FakeResponse{.status = 404});
  const std::string gone = p.fake.server.url("/files/gone.jar");
  p.record(1, 10, "gone.jar", p.url_field(gone));
  auto missing = download_cf_pack_file(p.jobs, 1, 10);
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->fileName, std::optional<std::string>("gone.jar"));
  EXPECT_EQ(missing->reason, "Сервер вернул 404 Not Found при скачивании " + gone);

  // A folder standing at the name: the quoted destination in the text.
  stdfs::create_directories(p.jobs.mods / "dir.jar" / "inside");
  // The folder dir.jar holds a subfolder, so neither a rename over it nor a plain remove can clear
  // the way for the file.
  p.record(1, 11, "dir.jar", p.url_field(p.host("/files/dir.jar", "D")));
  auto blocked = download_cf_pack_file(p.jobs, 1, 11);
  ASSERT_TRUE(blocked.has_value());
  EXPECT_TRUE(blocked->reason.starts_with("Не удалось сохранить мод \"" + (p.jobs.mods / "dir.jar").string() + "\": "))
      << blocked->reason;
  EXPECT_TRUE(p.notes.empty());
}

TEST(CfPackFile, AMismatchingSha1KeepsNothing) {
  PackFiles p;
  // Forty characters is the length of a SHA-1 in hex, so this passes as a hash and gets as far as
  // the comparison.
  const std::string wrong(40, 'a');
  json tampered = p.url_field(p.host("/files/a.jar", "tampered"));
  tampered["hashes"] = json::array({{{"value", wrong}, {"algo", 1}}});
  p.record(1, 10, "a.jar", tampered);
  auto failed = download_cf_pack_file(p.jobs, 1, 10);
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->fileName, std::optional<std::string>("a.jar"));
  EXPECT_EQ(failed->reason, "SHA1 не совпал для a.jar (ожидалось " + wrong + ", получено " +
                                hashing::sha1_hex("tampered") + ")");
  EXPECT_FALSE(stdfs::exists(p.jobs.mods / "a.jar"));
  std::error_code ec;
  // The mods folder may be empty or absent. With ec, is_empty returns false for an absent folder
  // instead of throwing, and the second half then decides. A leftover partial file under another
  // name would fail here.
  EXPECT_TRUE(stdfs::is_empty(p.jobs.mods, ec) || !stdfs::exists(p.jobs.mods));
}

TEST(CfPackFile, ANameClaimedByAnotherFileIsNotFetched) {
  PackFiles p;
  const std::string first = p.host("/files/first.jar", "FIRST");
  const std::string second = p.host("/files/second.jar", "SECOND");
  p.record(1, 10, "same.jar", p.url_field(first));
  // Both names come down to "same.jar", so the second file asks for a name that project 1 already
  // holds.
  p.record(2, 20, "other/same.jar", p.url_field(second));
  EXPECT_EQ(download_cf_pack_file(p.jobs, 1, 10), std::nullopt);
  auto clash = download_cf_pack_file(p.jobs, 2, 20);
  ASSERT_TRUE(clash.has_value());
  EXPECT_EQ(clash->fileName, std::optional<std::string>("same.jar"));
  EXPECT_EQ(clash->reason, "Имя файла уже занято другим модом сборки: same.jar");
  EXPECT_EQ(p.fake.server.count("/files/second.jar"), 0u);
  EXPECT_EQ(testing::read_file(p.jobs.mods / "same.jar").value_or(""), "FIRST");
  // The same file listed twice is fetched and counted again.
  EXPECT_EQ(download_cf_pack_file(p.jobs, 1, 10), std::nullopt);
  // The two downloads of the first file make 2; the clash between them added nothing.
  EXPECT_EQ(p.notes.back().current, 2u);
}

TEST(CfPackFile, ACancelBeforeTheStartFailsAtOnce) {
  PackFiles p;
  // Replaces the never-cancelled token of the fixture, and has to be tripped before the call for
  // the check at its start to see it.
  p.jobs.cancel = CancelToken::make();
  p.jobs.cancel.trip();
  auto cancelled = download_cf_pack_file(p.jobs, 1, 10);
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_EQ(cancelled->reason, "Загрузка отменена пользователем");
  // No record was requested, so there is no name to report.
  EXPECT_EQ(cancelled->fileName, std::nullopt);
  EXPECT_TRUE(p.fake.server.requests().empty());
}

}  // namespace
}  // namespace tarnwick::curseforge
