// `download_curseforge_file` through its command row, with the fake as proxy and file host.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "commands/curseforge_commands.hpp"
#include "core/cancel.hpp"
#include "services/curseforge/cf_fake.hpp"
#include "services/modrinth/curseforge.hpp"
#include "core/hashing.hpp"
#include "support/corpora.hpp"
#include "support/profile_fixture.hpp"

namespace tarnwick::curseforge {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using testing::CfProxyFake;
using testing::ProfileHome;

// Drives the single-file download command against a fake server that answers as proxy and file
// host, then checks the answer text, the requests made and what lies on disk. A DownloadHome
// starts out so that a download succeeds: an address, a record whose SHA-1 fits the served bytes,
// and the bytes themselves. A test replaces some of those answers or puts files in place, and only
// then calls download(), since the command reads the routes as it runs. Address and record are
// asked for before the file is fetched, so the request log shows how far a refused call got.
constexpr std::string_view kAddressPath = "/mods/5/files/6/download-url";

// The file's record as the proxy answers it (a recorded real answer), its SHA-1 set to `sha1`.
std::string file_record(const std::string& sha1) {
  const auto corpora = testing::corpora_dir();
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void. A missing corpus is
  // reported as a failure and the code runs on with "{}", whose absent hashes give the loop below
  // nothing to visit.
  EXPECT_TRUE(corpora);
  auto text = testing::read_file(corpora.value_or("") / "api-real/curseforge/mod-238222-file-4615177.json");
  EXPECT_TRUE(text);
  json record = json::parse(text.value_or("{}"));
  // Only entries with algo 1 are rewritten. Hashes of other kinds keep their recorded values,
  // which do not fit the bytes the fake serves.
  for (auto& h : record["data"]["hashes"])
    if (h["algo"] == 1) h["value"] = sha1;
  return record.dump();
}

// The fake's fingerprint route captures this object and reads its map, so a home has to stay where
// it was built for as long as requests can arrive.
struct DownloadHome : ProfileHome {
  CfProxyFake fake;
  // Files CurseForge knows by fingerprint: the fingerprint to the file's record.
  std::map<std::uint32_t, json> known;
  // Guards `known`: put_known writes it from the test, while the fingerprint route reads it when a
  // request comes in.
  std::mutex known_mu;
  DownloadHome() : ProfileHome(commands::curseforge_group::commands) {
    // This body and the hash in the record below have to agree. A test that serves other bytes
    // here with status 200 must also change the record, or the download ends in a SHA-1 refusal.
    fake.server.route("/files/mod.jar", fakes::FakeResponse{.body = "JAR"});
    address(fake.server.url("/files/mod.jar"));
    fake.answer_json("/mods/5/files/6", file_record(hashing::sha1_hex("JAR")));
    // The fingerprints lookup as CurseForge answers it ("Get Fingerprints Matches"): an exact match
    // for each asked fingerprint it knows, {id: the file's project, file, latestFiles}, the rest unmatched.
    fake.server.route(CfProxyFake::proxy("/fingerprints/432"), [this](const fakes::FakeRequest& r) {
      std::lock_guard lock(known_mu);
      const json asked = json::parse(r.body, nullptr, false).value("fingerprints", json::array());
      json exact = json::array(), prints = json::array(), unmatched = json::array();
      for (const auto& f : asked) {
        // The number is read as 64 bits and then narrowed, so a fingerprint above the signed
        // 32-bit range still finds its key: 3000000000 stays 3000000000, and -1294967296 wraps to
        // the same value.
        auto it = known.find(static_cast<std::uint32_t>(f.get<std::int64_t>()));
        if (it == known.end()) {
          unmatched.push_back(f);
          continue;
        }
        // The id comes from the stored file's modId, which is what ties an installed jar to its
        // project. A fingerprint lands either here or in the unmatched list, never in both.
        exact.push_back({{"id", it->second["modId"]}, {"file", it->second}, {"latestFiles", json::array()}});
        prints.push_back(it->first);
      }
      return fakes::FakeResponse{.body = json{{"data", {{"isCacheBuilt", true}, {"exactMatches", exact},
                                                        {"exactFingerprints", prints}, {"partialMatches", json::array()},
                                                        {"partialMatchFingerprints", json::object()},
                                                        {"installedFingerprints", asked},
                                                        {"unmatchedFingerprints", unmatched}}}}
                                         .dump()};
    });
  }
  // mods/<name> holding `bytes`, which CurseForge knows as a file of project `mod_id`.
  void put_known(const std::string& name, const std::string& bytes, std::uint32_t mod_id) {
    put("mods/" + name, bytes);
    // The fingerprint is computed from the very bytes written to disk, so hashing the installed
    // file leads back to this entry. Putting the same bytes twice replaces the entry instead of
    // adding one.
    const std::uint32_t fp = modrinth::curseforge_fingerprint(bytes);
    // File ids count up from 900 with the size of the map: the first known file gets 900, the
    // second, with other bytes, 901.
    json file = testing::cf_file(900 + static_cast<std::uint32_t>(known.size()), mod_id, name, {{"fileFingerprint", fp}});
    std::lock_guard lock(known_mu);
    known[fp] = std::move(file);
  }
  // What the proxy answers for the file's address.
  void address(const std::string& url) { fake.answer_json(kAddressPath, json{{"data", url}}.dump()); }
  testing::CommandAnswer download(json args) {
    json full = {{"modId", 5}, {"fileId", 6}, {"category", "mod"}, {"filename", "mod.jar"}};
    // Keys in `args` override the defaults above and new ones are added. There is no default
    // profileId, so a call without one takes the game folder path.
    if (args.is_object()) full.update(args);
    return run("download_curseforge_file", full);
  }
  std::size_t file_requests() const { return fake.server.count("/files/mod.jar"); }
};

std::vector<std::string> names_under(const stdfs::path& dir) {
  std::vector<std::string> out;
  // With the error code a missing folder gives an empty list instead of an exception. Directory
  // order is unspecified, so a caller expecting several names has to sort them.
  std::error_code ec;
  for (const auto& e : stdfs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  return out;
}

TEST(DownloadCurseForgeFile, TheFileMustMatchTheSha1OfItsRecord) {
  DownloadHome home;
  json no_sha1 = json::parse(file_record(""));
  // The list is not empty but holds only an algo 2 entry, so this case tells "no SHA-1" apart from
  // "no hashes".
  no_sha1["data"]["hashes"] = json::array({{{"value", "05f4ea9c27d3f01d04f8264bcc6e1247"}, {"algo", 2}}});
  struct Case {
    const char* name;
    std::vector<fakes::FakeResponse> record;  // the proxy's answers to the record request, in turn
    std::string refusal;                      // empty: the file lands
    std::size_t record_requests;
  } cases[] = {
      {"the record's hash", {{.body = file_record(hashing::sha1_hex("JAR"))}}, "", 1},
      {"another hash", {{.body = file_record(hashing::sha1_hex("OTHER"))}},
       "SHA1 не совпал для mod.jar (ожидалось " + hashing::sha1_hex("OTHER") + ", получено " + hashing::sha1_hex("JAR") + ")", 1},
      {"the record once refused, then had", {{.status = 500}, {.body = file_record(hashing::sha1_hex("JAR"))}}, "", 2},
      // A file nobody vouched for is not used: nothing is fetched.
      {"no record", {{.status = 404, .body = "{}"}},
       "Не удалось проверить файл CurseForge: метаданные файла недоступны: CurseForge API вернул ошибку 404 Not Found: {}", 1},
      {"the record unreadable every time", {{.status = 500}},
       "Не удалось проверить файл CurseForge: метаданные файла недоступны: CurseForge API вернул ошибку 500 Internal Server Error", 3},
      {"a record without SHA-1", {{.body = no_sha1.dump()}}, "Не удалось проверить файл CurseForge: в метаданных файла нет SHA-1", 1},
  };
  // One home serves the whole table, so the old file, the request log and the record's answers are
  // set anew at the top of each round.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    home.put("mods/mod.jar", "OLD");
    home.fake.server.clear_log();
    // The answers are given in turn and the last one repeats: the row with a lone 500 expects
    // three requests and a 500 in the final message.
    home.fake.server.route_sequence(CfProxyFake::proxy("/mods/5/files/6"), c.record);
    auto a = home.download({{"profileId", home.id()}});
    EXPECT_EQ(a.ok, c.refusal.empty()) << a.text;
    if (!c.refusal.empty()) {
      EXPECT_EQ(a.text, c.refusal);
    }
    // A 404 is final after one request, while a 500 is asked again: one 500 followed by a good
    // record makes 2 requests, and 500 throughout ends after 3.
    EXPECT_EQ(home.fake.server.count(CfProxyFake::proxy("/mods/5/files/6")), c.record_requests);
    // Only refusals about the metadata come before the fetch. A differing SHA-1 starts with
    // another text and is left out here, because the file has to be fetched before its hash can be
    // compared.
    if (c.refusal.starts_with("Не удалось проверить")) {
      EXPECT_EQ(home.file_requests(), 0u);
    }
    // A refused file leaves the old one and no temporary file.
    EXPECT_EQ(names_under(home.profile() / "mods"), std::vector<std::string>{"mod.jar"});
    EXPECT_EQ(home.text("mods/mod.jar"), c.refusal.empty() ? "JAR" : "OLD");
  }
}

// CurseForge hands out the name as uploaded, blanks and brackets unescaped; the file server sees it
// escaped, as any HTTP client must send it.
TEST(DownloadCurseForgeFile, AnAddressHoldingTheNameAsUploaded) {
  DownloadHome home;
  const std::string name = "[1.20.1] Mod (Fabric).jar";
  // The route is the escaped form of the address set below: blanks become %20 and square brackets
  // %5B and %5D, while the round brackets stay. The file on disk must still carry the unescaped
  // name.
  home.fake.server.route("/files/4615/177/%5B1.20.1%5D%20Mod%20(Fabric).jar", fakes::FakeResponse{.body = "JAR"});
  home.address(home.fake.server.url("/files/4615/177/" + name));
  home.fake.answer_json("/mods/5/files/6", file_record(hashing::sha1_hex("JAR")));
  auto a = home.download({{"profileId", home.id()}, {"filename", name}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(home.text("mods/" + name), "JAR");
}

// Another version of a mod already in mods/ (CurseForge knows the old file's fingerprint as the same
// project's) gives way to the new one, switched off when it was; other mods stay; a download that
// fails takes nothing away.
TEST(DownloadCurseForgeFile, AnotherVersionOfAnInstalledModReplacesIt) {
  TW_NEED_API_REAL();
  struct Case {
    const char* installed;
    std::vector<std::string> after;
  } cases[] = {
      {"cfmod-1.2.jar", {"mod.jar", "other.jar"}},
      {"cfmod-1.2.jar.disabled", {"mod.jar.disabled", "other.jar"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.installed);
    DownloadHome home;
    // Project 5 is the modId that download() sends, so this jar counts as an older version of the
    // same mod. The other jar belongs to project 9 and has to survive.
    home.put_known(c.installed, "CF MOD 1.2", 5);
    home.put_known("other.jar", "ANOTHER MOD", 9);
    auto a = home.download({{"profileId", home.id()}});
    ASSERT_TRUE(a.ok) << a.text;
    auto names = names_under(home.profile() / "mods");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.after);
    // In sorted order the new file comes before other.jar, so the first expected name is the one
    // whose content is checked, with or without the .disabled ending.
    EXPECT_EQ(home.text("mods/" + c.after[0]), "JAR");
  }

  DownloadHome home;
  home.put_known("cfmod-1.2.jar", "CF MOD 1.2", 5);
  // Address and record still answer well and only the bytes fail, which shows that the old version
  // is not removed before the new one has arrived.
  home.fake.server.route("/files/mod.jar", fakes::FakeResponse{.status = 500});
  auto failed = home.download({{"profileId", home.id()}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(names_under(home.profile() / "mods"), std::vector<std::string>{"cfmod-1.2.jar"});
}

TEST(DownloadCurseForgeFile, CategoriesNameTheContentFolder) {
  DownloadHome home;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"mod", "mods"},           {"mods", "mods"},
      {"resourcepack", "resourcepacks"}, {"resourcepacks", "resourcepacks"},
      {"shader", "shaderpacks"}, {"shaderpack", "shaderpacks"}, {"shaderpacks", "shaderpacks"},
      {"modpack", "modpacks"},   {"modpacks", "modpacks"},
  };
  for (const auto& [category, folder] : cases) {
    // The file name is built from the category, so spellings that share a folder, such as mod and
    // mods, cannot pass on each other's file.
    auto a = home.download({{"category", category}, {"profileId", home.id()}, {"filename", category + ".zip"}});
    ASSERT_TRUE(a.ok) << category << ": " << a.text;
    EXPECT_EQ(a.text, "null");
    EXPECT_EQ(home.text(stdfs::path(folder) / (category + ".zip")), "JAR") << category;
  }
  EXPECT_EQ(home.fake.server.requests().back().target, "/files/mod.jar");
  EXPECT_EQ(home.fake.targets()[0], CfProxyFake::proxy(kAddressPath));

  // The log is cleared so that its emptiness below speaks for this call alone. Categories are
  // matched by exact case, and a wrong one is refused before the first request.
  home.fake.server.clear_log();
  auto wrong = home.download({{"category", "Mods"}, {"profileId", home.id()}});
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(wrong.text, "Неизвестный тип контента CurseForge: Mods. Ожидается mod, resourcepack, shader или modpack.");
  EXPECT_TRUE(home.fake.server.requests().empty());
}

TEST(DownloadCurseForgeFile, WithoutAProfileIntoTheGameFolder) {
  DownloadHome home;
  for (json none : {json::object(), json{{"profileId", nullptr}}}) {
    auto a = home.download(none);
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(testing::read_file(home.game() / "mods" / "mod.jar").value_or(""), "JAR");
    // Removed between the rounds, so the explicit null cannot pass on the file left by the call
    // without the key.
    stdfs::remove(home.game() / "mods" / "mod.jar");
  }
  const stdfs::path custom = home.root() / "custom games";
  // The blanks around the path have to be trimmed while the one inside "custom games" stays. The
  // setting is written after earlier downloads in this home, so it must take effect on the next
  // call.
  testing::write_file(home.env.folders.data / "settings.json", json{{"game_directory", " " + custom.string() + " "}}.dump());
  auto a = home.download(json::object());
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(testing::read_file(custom / "mods" / "mod.jar").value_or(""), "JAR");
}

TEST(DownloadCurseForgeFile, AnUnknownProfileIsRefusedBeforeAnythingHappens) {
  DownloadHome home;
  auto a = home.download({{"profileId", "nobody"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "Папка сборки не найдена");
  EXPECT_FALSE(stdfs::exists(home.game() / "instances" / "nobody"));
  EXPECT_TRUE(home.fake.server.requests().empty());
}

TEST(DownloadCurseForgeFile, AnExistingFileIsReplacedAndTheAddressTrimmed) {
  DownloadHome home;
  home.put("mods/mod.jar", "OLD CONTENT");
  home.address("  \t" + home.fake.server.url("/files/mod.jar") + " \n");
  auto a = home.download({{"profileId", home.id()}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(home.text("mods/mod.jar"), "JAR");
  // Nothing is left beside it.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : stdfs::directory_iterator(home.profile() / "mods")) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(DownloadCurseForgeFile, TheCancelFlagIsNotHeeded) {
  DownloadHome home;
  download_cancel_flag().store(true);
  auto a = home.download({{"profileId", home.id()}});
  // Cleared before the assertion, which may leave the test early. The flag is shared by the
  // process and would otherwise stay set for later tests.
  download_cancel_flag().store(false);
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(home.text("mods/mod.jar"), "JAR");
}

TEST(DownloadCurseForgeFile, NamesThatAreNotPlainAreRefusedWithNothingFetched) {
  DownloadHome home;
  // Both kinds of slash, drive prefixes with and without a separator, the dot names and the empty
  // name are refused alike on every platform.
  for (const char* name : {"..\\evil.jar", "C:\\x.jar", "C:x.jar", "a/b.jar", "/abs.jar", ".", "..", ""}) {
    auto a = home.download({{"profileId", home.id()}, {"filename", name}});
    EXPECT_FALSE(a.ok) << name;
    EXPECT_EQ(a.text, std::string("Недопустимое имя файла CurseForge: ") + name);
  }
  EXPECT_TRUE(home.fake.server.requests().empty());
  EXPECT_TRUE(stdfs::is_directory(home.profile() / "mods"));  // the folder comes first
  EXPECT_FALSE(stdfs::exists(home.profile() / "evil.jar"));
}

TEST(DownloadCurseForgeFile, AddressAndFetchFailures) {
  DownloadHome home;
  home.put("mods/mod.jar", "OLD");
  struct Case {
    const char* what;
    std::function<void()> setup;
    std::string error;
  };
  const std::string cut_url = home.fake.server.url("/files/cut.jar");
  // The status is 200 and the transfer breaks after 100 of 5000 bytes, so the error comes from
  // reading the body and not from the request.
  home.fake.server.route("/files/cut.jar", fakes::FakeResponse{.body = std::string(5000, 'x'), .cut_after = 100});
  home.fake.server.route("/files/gone.jar", fakes::FakeResponse{.status = 404, .body = "gone"});
  // A blank or empty string means that there is no link, while null does not decode as a string
  // and is reported as a parse error. The setups are stored as functions because they overwrite
  // the same route: run while the table is built, only the last would count.
  const std::vector<Case> cases = {
      {"blank address", [&] { home.address(" \t "); }, "CurseForge не вернул ссылку на скачивание."},
      {"empty address", [&] { home.address(""); }, "CurseForge не вернул ссылку на скачивание."},
      {"null address", [&] { home.fake.answer_json(kAddressPath, R"({"data": null})"); },
       "Ошибка разбора ответа CurseForge API: error decoding response body"},
      {"address request 403", [&] { home.fake.answer(kAddressPath, {.status = 403, .body = "no"}); },
       "CurseForge API вернул ошибку 403 Forbidden: no"},
      {"file 404", [&] { home.address(home.fake.server.url("/files/gone.jar")); },
       "Сервер CurseForge вернул ошибку 404 Not Found при скачивании файла."},
      {"file unreachable", [&] { home.address("http://127.0.0.1:1/x.jar"); }, "Ошибка загрузки файла CurseForge: "},
      {"file not an address", [&] { home.address("not a url"); }, "Ошибка загрузки файла CurseForge: "},
      {"body cut off", [&] { home.address(cut_url); }, "Ошибка чтения тела ответа CurseForge: "},
  };
  for (const Case& c : cases) {
    c.setup();
    auto a = home.download({{"profileId", home.id()}});
    EXPECT_FALSE(a.ok) << c.what;
    // Only the start is compared, since the rest of a transport error depends on the system and
    // the HTTP library.
    EXPECT_TRUE(a.text.starts_with(c.error)) << c.what << ": " << a.text;
    EXPECT_EQ(home.text("mods/mod.jar"), "OLD") << c.what;  // an earlier file survives every failure
  }
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : stdfs::directory_iterator(home.profile() / "mods")) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(DownloadCurseForgeFile, TheFolderStaysAfterAnAddressFailure) {
  DownloadHome home;
  home.fake.answer(kAddressPath, {.status = 500});
  // The content folder is made before the address is asked for, so it exists although the download
  // failed.
  auto a = home.download({{"category", "shader"}, {"profileId", home.id()}});
  EXPECT_EQ(a.text, "CurseForge API вернул ошибку 500 Internal Server Error");
  EXPECT_TRUE(stdfs::is_directory(home.profile() / "shaderpacks"));
}

TEST(DownloadCurseForgeFile, AFolderThatCannotBeMadeAndAFileThatCannotBeWritten) {
  DownloadHome home;
  // A plain file occupies the folder's name, so making the folder fails, and this happens before
  // the first request.
  home.put("resourcepacks", "a file where the folder should be");
  auto folder = home.download({{"category", "resourcepack"}, {"profileId", home.id()}});
  EXPECT_FALSE(folder.ok);
  EXPECT_TRUE(folder.text.starts_with("Не удалось создать папку 'resourcepacks': ")) << folder.text;
  EXPECT_TRUE(home.fake.server.requests().empty());

  // A folder standing at the file's name cannot be replaced by the file.
  stdfs::create_directories(home.profile() / "mods" / "mod.jar" / "inner");
  auto file = home.download({{"profileId", home.id()}});
  EXPECT_FALSE(file.ok);
  const std::string lead = "Не удалось сохранить файл в " + (home.profile() / "mods" / "mod.jar").string() + ": ";
  EXPECT_TRUE(file.text.starts_with(lead)) << file.text;
  EXPECT_TRUE(stdfs::is_directory(home.profile() / "mods" / "mod.jar" / "inner"));
}

}  // namespace
}  // namespace tarnwick::curseforge
