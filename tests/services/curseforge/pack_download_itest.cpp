// A CurseForge pack downloaded from the catalog and installed as a new profile, through its command
// row, with the fake as proxy, archive host and icon host.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "core/hashing.hpp"
#include "services/curseforge/cf_pack_home.hpp"
#include "services/curseforge/pack_download.hpp"
#include "services/settings/cache.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::curseforge {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using testing::entry;
using testing::FlagReset;
using testing::PackHome;

// Downloads a CurseForge pack archive through its command and installs it as a new profile,
// checking the answer, the progress events, the requests and what stays on disk. PackDownloadHome
// builds a pack with one mod and routes the archive and its record; a test then sets the link and
// calls download(). The command takes the address from the link or, failing that, from the record,
// and checks the archive against the record's SHA-1 before installing it. The record is derived
// from archive_bytes, so a test that changes those bytes has to route the archive and call
// file_record again.
constexpr std::string_view kLink = "/mods/7/files/70/download-url";
constexpr std::string_view kRecord = "/mods/7/files/70";

struct PackDownloadHome : PackHome {
  // The bytes served as the pack archive and the source of the record's hashes. Routes and records
  // are made from its value at that moment and do not follow later changes.
  std::string archive_bytes;
  PackDownloadHome() {
    file(1, 10, "a.jar");
    // The archive is read into memory at once, because pack() writes to the same path each time
    // and a later call replaces the file on disk.
    archive_bytes = testing::read_file(pack(json::array({entry(1, 10)}))).value_or("");
    fake.server.route("/archives/pack.zip", fakes::FakeResponse{.body = archive_bytes});
    // Comes after archive_bytes is filled, since the record's hashes are taken from it. No link is
    // set here; the tests that download choose its answer themselves.
    file_record(fake.server.url("/archives/pack.zip"));
  }
  void link(std::string url) { fake.answer_json(kLink, json{{"data", std::move(url)}}.dump()); }
  // The pack's record (CurseForge's real file record made this one) with the archive's own hashes
  // unless `hashes` are given; `download_url` discarded leaves that key out.
  void file_record(const json& download_url, const json& hashes = nullptr) {
    json data = testing::cf_file_served(70, 7, "pack.zip", "", archive_bytes, {{"displayName", "Pack"}});
    // Three states are kept apart: a discarded value removes the key, null stays as an explicit
    // null, and a string is the address.
    if (download_url.is_discarded()) data.erase("downloadUrl");
    else data["downloadUrl"] = download_url;
    if (!hashes.is_null()) data["hashes"] = hashes;
    fake.answer_json(kRecord, json{{"data", data}}.dump());
  }
  // The default name carries a folder, so messages that say "My Pack.zip" also show that only the
  // last part is used. A null icon leaves iconUrl out of the arguments instead of sending null.
  testing::CommandAnswer download(const json& icon = nullptr, std::string filename = "dir/My Pack.zip") {
    json args = {{"modId", 7}, {"fileId", 70}, {"filename", std::move(filename)}};
    if (!icon.is_null()) args["iconUrl"] = icon;
    return run("download_curseforge_modpack_and_import", args);
  }
  stdfs::path temp_folder() const { return *settings::launcher_temp_dir(env.folders) / "curseforge_modpacks"; }
  std::vector<std::string> archives() const {
    std::vector<std::string> out;
    // A temp folder that does not exist counts as holding no archives, so an empty result alone
    // does not prove that the folder was made.
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(temp_folder(), ec)) out.push_back(e.path().filename().string());
    return out;
  }
  // Profile folders other than the home's own "Build".
  std::size_t new_profiles() const {
    std::size_t n = 0;
    // The iterator throws when the instances folder is missing, so this relies on the home having
    // made its own profile there.
    for (const auto& e : stdfs::directory_iterator(game() / "instances"))
      if (e.path().filename() != "Build") ++n;
    return n;
  }
};

TEST(CfPackDownload, TheLinkFirstThenInstalledWithItsIconAndTheArchiveGone) {
  PackDownloadHome home;
  // The blanks and the line break around the address have to be trimmed before it can be used.
  home.link("  " + home.fake.server.url("/archives/pack.zip") + "\n");
  home.fake.server.route("/icon.png", fakes::FakeResponse{.body = "PNGDATA"});
  auto a = home.download(home.fake.server.url("/icon.png"));
  ASSERT_TRUE(a.ok) << a.text;
  const json answer = json::parse(a.text);
  EXPECT_EQ(answer["missingFiles"], json::array()) << "every file came";
  const json summary = answer["profile"];
  EXPECT_EQ(summary["name"], "Test Pack");
  EXPECT_EQ(summary["loader"], "forge");
  EXPECT_EQ(summary["mods_count"], 1);
  const stdfs::path dir = summary["directory"].get<std::string>();
  EXPECT_EQ(summary["icon_path"], (dir / "icon.png").string());
  EXPECT_EQ(testing::read_file(dir / "icon.png").value_or(""), "PNGDATA");
  EXPECT_NE(testing::read_file(dir / "config.json").value_or("").find("icon.png"), std::string::npos);
  EXPECT_EQ(testing::read_file(dir / "mods" / "a.jar").value_or(""), "jar a.jar");
  // The link gives the address; the record is asked for the archive's SHA-1.
  EXPECT_EQ(home.fake.server.count(testing::CfProxyFake::proxy(kRecord)), 1u);
  // The folder itself stays after the installation; only the archive inside it is removed.
  EXPECT_TRUE(stdfs::is_directory(home.temp_folder()));
  EXPECT_TRUE(home.archives().empty());
  // ASSERT, because the next lines index the first two events and would read past the end of a
  // shorter list.
  ASSERT_GE(home.events.size(), 2u);
  // The whole text can be compared because the JSON library writes object keys in sorted order.
  // Both counters are null at the start, as no amount is known yet.
  EXPECT_EQ(home.events[0].dump(), R"({"current":null,"message":"Скачивание архива CurseForge…","phase":"start","total":null})");
  EXPECT_EQ(home.events[1]["message"], "Чтение manifest.json");
  EXPECT_EQ(home.events.back()["phase"], "done");
}

TEST(CfPackDownload, AddressAndArchiveFailures) {
  // A discarded value marks "leave the key out", which null could not do, as null is a case of its
  // own in the table.
  const json no_key = json(json::value_t::discarded);
  struct Case {
    const char* what;
    std::optional<int> link_status;  // none: a blank link; 200: the link gives the archive's address
    std::optional<json> record;      // the record's downloadUrl ("@" for the archive); none: the record is a 403
    int archive_status;
    json hashes;
    std::string answer;  // "" : success
  };
  // A placeholder like "@": the real hash and address exist only once the loop has built a home,
  // so they are filled in there.
  const std::string good_sha1 = "@sha1";
  // When link and record both fail, the record's 403 is reported and not the link's 500. The SHA-1
  // rows come with and without a link, because the check must hold wherever the address came from.
  const std::vector<Case> cases = {
      {"blank link, record's address", std::nullopt, json("@"), 200, nullptr, ""},
      {"failed link, record's address", 500, json("@"), 200, nullptr, ""},
      {"both fail", 500, std::nullopt, 200, nullptr,
       "Не удалось проверить файл CurseForge: метаданные файла недоступны: CurseForge API вернул ошибку 403 Forbidden"},
      {"record without address", std::nullopt, no_key, 200, nullptr, "CurseForge не вернул ссылку на скачивание сборки."},
      {"record with null address", 404, json(nullptr), 200, nullptr, "CurseForge не вернул ссылку на скачивание сборки."},
      {"record with blank address", 404, json(" \t"), 200, nullptr, "CurseForge не вернул ссылку на скачивание сборки."},
      {"archive 404", std::nullopt, json("@"), 404, nullptr, "CurseForge вернул ошибку 404 Not Found при скачивании сборки"},
      {"record's SHA-1 matches", std::nullopt, json("@"), 200, json::array({{{"value", good_sha1}, {"algo", 1}}}), ""},
      {"record's SHA-1 differs", std::nullopt, json("@"), 200,
       json::array({{{"value", std::string(40, '0')}, {"algo", 1}}}), "SHA1 не совпал для My Pack.zip"},
      {"link, record's SHA-1 matches", 200, json("@"), 200, json::array({{{"value", good_sha1}, {"algo", 1}}}), ""},
      {"link, record's SHA-1 differs", 200, json("@"), 200,
       json::array({{{"value", std::string(40, '0')}, {"algo", 1}}}), "SHA1 не совпал для My Pack.zip"},
      // An archive nobody vouched for is not used.
      {"link, record unreadable", 200, std::nullopt, 200, nullptr,
       "Не удалось проверить файл CurseForge: метаданные файла недоступны: CurseForge API вернул ошибку 403 Forbidden"},
      {"link, record without SHA-1", 200, json("@"), 200, json::array({{{"value", "05f4ea9c27d3f01d04f8264bcc6e1247"}, {"algo", 2}}}),
       "Не удалось проверить файл CurseForge: в метаданных файла нет SHA-1"},
      {"record's address, without SHA-1", std::nullopt, json("@"), 200,
       json::array({{{"value", "05f4ea9c27d3f01d04f8264bcc6e1247"}, {"algo", 2}}}),
       "Не удалось проверить файл CurseForge: в метаданных файла нет SHA-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new home for each row, so that profile counts start at 0 and no route is left over from
    // the row before.
    PackDownloadHome home;
    const std::string address = home.fake.server.url("/archives/pack.zip");
    // An empty status compares unequal to 200 and false in the next test, so it ends at the blank
    // link. A blank link counts as missing and leads to the record's address, just as a failed one
    // does.
    if (c.link_status == 200) home.link(address);
    else if (c.link_status) home.fake.answer(kLink, {.status = *c.link_status, .body = "{}"});
    else home.link(" ");
    if (c.record) {
      json hashes = c.hashes;
      // Only the placeholder is exchanged for the archive's hash. The row with forty zeros keeps
      // its value and so has to be refused, and a null list leaves the record's own hashes in
      // place.
      if (hashes.is_array() && hashes[0]["value"] == good_sha1) hashes[0]["value"] = hashing::sha1_hex(home.archive_bytes);
      home.file_record(*c.record == "@" ? json(address) : *c.record, hashes);
    } else {
      home.fake.answer(kRecord, {.status = 403, .body = "{}"});
    }
    home.fake.server.route("/archives/pack.zip", fakes::FakeResponse{.status = c.archive_status, .body = home.archive_bytes});
    auto a = home.download();
    if (c.answer.empty()) {
      EXPECT_TRUE(a.ok) << a.text;
      EXPECT_EQ(home.new_profiles(), 1u);
      EXPECT_TRUE(home.archives().empty());
    } else {
      EXPECT_FALSE(a.ok);
      // The start is enough: the SHA-1 message goes on after the file name, and the proxy messages
      // may carry the answer's body.
      EXPECT_TRUE(a.text.starts_with(c.answer)) << a.text;
      EXPECT_EQ(home.new_profiles(), 0u);
      EXPECT_TRUE(home.archives().empty()) << "nothing kept of a refused archive";
    }
  }
}

// A record the proxy could not give at once is asked again; one it never gives leaves nothing.
TEST(CfPackDownload, TheRecordIsRetriedAndWithoutItNothingIsKept) {
  PackDownloadHome home;
  home.link(home.fake.server.url("/archives/pack.zip"));
  auto answer = [&](std::vector<fakes::FakeResponse> seq) {
    home.fake.server.route_sequence(testing::CfProxyFake::proxy(kRecord), std::move(seq));
  };
  home.fake.server.clear_log();
  // The first request gets 503 and the second the record, which gives the count of 2 below.
  answer({{.status = 503}, {.body = json{{"data", testing::cf_file_served(70, 7, "pack.zip", home.fake.server.url("/archives/pack.zip"),
                                                                           home.archive_bytes)}}.dump()}});
  auto a = home.download();
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(home.fake.server.count(testing::CfProxyFake::proxy(kRecord)), 2u);

  home.fake.server.clear_log();
  // The single 500 repeats for as long as it is asked, and the command gives up after the third
  // request.
  answer({{.status = 500}});
  auto refused = home.download();
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text,
            "Не удалось проверить файл CurseForge: метаданные файла недоступны: CurseForge API вернул ошибку 500 Internal Server Error");
  EXPECT_EQ(home.fake.server.count(testing::CfProxyFake::proxy(kRecord)), 3u);
  EXPECT_EQ(home.fake.server.count("/archives/pack.zip"), 0u) << "an unverifiable archive is not even fetched";
  EXPECT_EQ(home.new_profiles(), 1u) << "only the first call made a profile";
  EXPECT_TRUE(home.archives().empty());
}

// A pack archive and a member file named as CurseForge writes them: blanks and brackets unescaped
// in the link and in the record's address.
TEST(CfPackDownload, AddressesHoldingNamesAsUploaded) {
  PackDownloadHome home;
  const std::string mod = "[1.20.1] Mod (Fabric).jar";
  home.fake.server.route("/files/20/%5B1.20.1%5D%20Mod%20(Fabric).jar", fakes::FakeResponse{.body = "FABRIC MOD"});
  home.record(2, 20, mod, "/files/20/" + mod, "FABRIC MOD");
  // The new archive needs the mod routed by the constructor as well as the one just added, which
  // makes the mods_count of 2.
  home.archive_bytes = testing::read_file(home.pack(json::array({entry(1, 10), entry(2, 20)}))).value_or("");
  home.fake.server.route("/archives/4712/%5BAll%5D%20Pack%20Name-1.2.zip", fakes::FakeResponse{.body = home.archive_bytes});
  const std::string address = home.fake.server.url("/archives/4712/[All] Pack Name-1.2.zip");
  home.link(address);
  // Has to follow the change of archive_bytes. The record from the constructor holds the hash of
  // the one-mod archive and would have the new one refused.
  home.file_record(json(address));
  auto a = home.download(nullptr, "[All] Pack Name-1.2.zip");
  ASSERT_TRUE(a.ok) << a.text;
  const json summary = json::parse(a.text)["profile"];
  EXPECT_EQ(summary["mods_count"], 2);
  const stdfs::path dir = summary["directory"].get<std::string>();
  EXPECT_EQ(testing::read_file(dir / "mods" / mod).value_or(""), "FABRIC MOD");
  EXPECT_TRUE(home.archives().empty());
}

// A file whose authors allow no third-party download has no address anywhere: the pack installs
// without it, and the answer names it with its project, once for each such file.
TEST(CfPackDownload, FilesNotFetchedAreNamedWithTheirProjects) {
  PackDownloadHome home;
  for (std::uint32_t fid : {20u, 21u}) {
    // These records carry no address, and the separate address request below is answered with 403,
    // so both ways to the file are closed.
    home.fake.answer_json("/mods/2/files/" + std::to_string(fid),
                          json{{"data", testing::cf_file(fid, 2, "locked-" + std::to_string(fid) + ".jar")}}.dump());
    home.fake.answer("/mods/2/files/" + std::to_string(fid) + "/download-url", {.status = 403});
  }
  home.fake.answer_json("/mods/2", json{{"data", testing::cf_mod(2, "Locked Mod", {{"allowModDistribution", false}})}}.dump());
  home.fake.answer("/mods/3/files/30", {.status = 404});  // gone, and so is its project
  // The two files of project 2 are listed with project 3 between them, so looking the project up
  // once cannot rest on their being neighbours.
  home.archive_bytes = testing::read_file(home.pack(json::array({entry(1, 10), entry(2, 20), entry(3, 30), entry(2, 21)}))).value_or("");
  home.fake.server.route("/archives/pack.zip", fakes::FakeResponse{.body = home.archive_bytes});
  home.file_record(home.fake.server.url("/archives/pack.zip"));
  home.link(home.fake.server.url("/archives/pack.zip"));
  auto a = home.download();
  ASSERT_TRUE(a.ok) << a.text;
  const json answer = json::parse(a.text);
  EXPECT_EQ(answer["profile"]["mods_count"], 1);
  json missing = answer["missingFiles"];
  ASSERT_EQ(missing.size(), 3u) << missing.dump();
  // The order of the missing files is not relied on. Sorted by file id they are 20, 21 and 30, so
  // the last one belongs to project 3.
  std::sort(missing.begin(), missing.end(), [](const json& x, const json& y) { return x["fileId"] < y["fileId"]; });
  const std::string no_address = "downloadUrl отсутствует и /download-url недоступен: CurseForge API вернул ошибку 403 Forbidden";
  EXPECT_EQ(missing[0], (json{{"projectId", 2}, {"fileId", 20}, {"fileName", "locked-20.jar"}, {"projectName", "Locked Mod"},
                              {"projectUrl", "https://www.curseforge.com/minecraft/mc-mods/jei"}, {"reason", no_address}}));
  EXPECT_EQ(missing[1]["fileName"], "locked-21.jar");
  EXPECT_EQ(missing[1]["projectName"], "Locked Mod");
  EXPECT_EQ(missing[2]["projectId"], 3);
  EXPECT_TRUE(missing[2]["fileName"].is_null());
  EXPECT_TRUE(missing[2]["projectName"].is_null()) << "a project whose record is not had keeps no name";
  EXPECT_TRUE(missing[2]["projectUrl"].is_null());
  // Two files of this project are missing, yet its record is asked for once and the name is used
  // for both.
  EXPECT_EQ(home.fake.server.count(testing::CfProxyFake::proxy("/mods/2")), 1u) << "one look-up per project";
}

// An installation that fails takes its profile away, and its archive goes with it.
TEST(CfPackDownload, AFailedInstallationLeavesNoArchive) {
  PackDownloadHome home;
  home.link(home.fake.server.url("/archives/broken.zip"));
  home.fake.server.route("/archives/broken.zip", fakes::FakeResponse{.body = "not a zip"});
  // The record's SHA-1 fits the broken bytes, so the check passes and the failure comes from the
  // installation itself.
  home.file_record(home.fake.server.url("/archives/broken.zip"),
                   json::array({{{"value", hashing::sha1_hex("not a zip")}, {"algo", 1}}}));
  // The name climbs out of its folder; only its last part may become part of the archive's path.
  auto a = home.download(nullptr, "../../up/Broken.zip");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(home.fake.server.count("/archives/broken.zip"), 1u);
  EXPECT_EQ(home.archives(), std::vector<std::string>{});
  EXPECT_EQ(home.new_profiles(), 0u);
}

TEST(CfPackDownload, ArchiveNames) {
  // The last part counts after either kind of slash. Empty and "." parts are skipped, so "a/./"
  // gives "a", while names ending in ".." or holding only a drive fall back to pack.zip.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"pack.zip", "pack.zip"},      {"a/b/My Pack.zip", "My Pack.zip"}, {"a\\b\\c.zip", "c.zip"},
      {"../../x.zip", "x.zip"},      {"", "pack.zip"},                   {"/", "pack.zip"},
      {"C:", "pack.zip"},            {"a/..", "pack.zip"},               {"a/./", "a"},
  };
  std::set<std::string> stamps;
  for (const auto& [filename, last] : cases) {
    const std::string name = cf_pack_archive_name(filename);
    // The stamp holds digits only, so the first dash ends it even when the file name has dashes of
    // its own.
    const std::size_t dash = name.find('-');
    ASSERT_NE(dash, std::string::npos) << name;
    EXPECT_EQ(name.substr(dash + 1), last) << filename;
    const std::string stamp = name.substr(0, dash);
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << name;
    // Also catches an empty stamp, which the digit test above lets through: stoull throws when
    // there is nothing to convert.
    EXPECT_GT(std::stoull(stamp), 1'600'000'000'000ull);
    stamps.insert(stamp);
  }
  // The nine calls follow one another without a pause, so nine different stamps show that the
  // names stay unique even for immediate repeats.
  EXPECT_EQ(stamps.size(), cases.size()) << "two calls shared a stamp";
}

TEST(CfPackDownload, IconRows) {
  struct Case {
    const char* what;
    json icon;           // null: no iconUrl
    int icon_status;
    bool icon_expected;
    bool fetched;
  };
  // An icon that is missing or cannot be had does not fail the pack. `fetched` counts requests at
  // the fake only, so the unreachable icon has false although its address lies elsewhere.
  for (const Case& c : {Case{"no icon", nullptr, 200, false, false}, Case{"blank icon", "  ", 200, false, false},
                        Case{"icon 404", "@", 404, false, true}, Case{"icon unreachable", "http://127.0.0.1:1/x.png", 200, false, false}}) {
    SCOPED_TRACE(c.what);
    PackDownloadHome home;
    home.link(home.fake.server.url("/archives/pack.zip"));
    home.fake.server.route("/icon.png", fakes::FakeResponse{.status = c.icon_status, .body = "PNG"});
    auto a = home.download(c.icon == "@" ? json(home.fake.server.url("/icon.png")) : c.icon);
    ASSERT_TRUE(a.ok) << a.text;
    const json summary = json::parse(a.text)["profile"];
    EXPECT_TRUE(summary["icon_path"].is_null());
    // The 404 row expects exactly one request, so a failed icon is not asked for again.
    EXPECT_EQ(home.fake.server.count("/icon.png"), c.fetched ? 1u : 0u);
    EXPECT_FALSE(stdfs::exists(stdfs::path(summary["directory"].get<std::string>()) / "icon.png"));
  }
}

TEST(CfPackDownload, ACancelDuringTheTransferAndAStaleOne) {
  // Declared before the home, so it is destroyed after it and clears the shared flag even when an
  // assertion leaves the test early.
  FlagReset reset;
  PackDownloadHome home;
  home.link(home.fake.server.url("/archives/pack.zip"));
  download_cancel_flag().store(true);  // left over from an earlier download: cleared at the start
  auto stale = home.download();
  ASSERT_TRUE(stale.ok) << stale.text;
  ASSERT_EQ(home.new_profiles(), 1u);

  // The cancel arrives with the archive, before the installation could begin: it still counts.
  home.fake.server.route("/archives/pack.zip", [&](const fakes::FakeRequest&) {
    cancel_running_downloads();
    return fakes::FakeResponse{.body = home.archive_bytes};
  });
  auto cancelled = home.download();
  EXPECT_FALSE(cancelled.ok);
  EXPECT_EQ(cancelled.text, "Загрузка отменена пользователем");
  EXPECT_EQ(home.new_profiles(), 1u) << "no profile made after the cancel";
  EXPECT_TRUE(home.archives().empty());
  // The log is not cleared between the calls, so the one request is that of the first download.
  EXPECT_EQ(home.fake.server.count("/files/10/a.jar"), 1u) << "the cancelled call fetched no pack file";
}

}  // namespace
}  // namespace tarnwick::curseforge
