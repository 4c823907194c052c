/*
 * Runs the download, install and update commands against a fake Modrinth server and a temporary
 * home, then judges them by their answer text, the requests the server logged and the files left
 * on disk. A test first sets up routes and existing files, often takes a tree() snapshot, runs the
 * command and compares. ContentDownloads and PresentFiles go through the command layer with JSON
 * arguments, while HashMend calls the download function directly to reach its hash, retry and
 * cancel rules. The cancel flag is shared by the whole process, so a test that sets it has to
 * clear it again.
 */
#include <cctype>
#include <functional>
#include <future>
#include <thread>
#include <span>

#include <gtest/gtest.h>

#include "core/cancel.hpp"
#include "core/fs_faults.hpp"
#include "core/hashing.hpp"
#include "modrinth_fake.hpp"
#include "services/downloads/modrinth_file.hpp"
#include "services/modrinth/mod.hpp"
#include "services/modrinth/updates.hpp"
#include "commands/content_commands.hpp"
#include "commands/curseforge_commands.hpp"
#include "commands/modpack_commands.hpp"

namespace tarnwick::modrinth {
namespace {

namespace stdfs = std::filesystem;
using testing::ContentHome;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::tree;
using testing::version_json;
using tarnwick::testing::read_file;
using tarnwick::testing::write_file;

class ContentDownloads : public ContentHome {
 protected:
  // Modrinth knows none of the files these tests put in a folder: its hash lookup answers {}.
  ContentDownloads() { server.route("/v2/version_files", FakeResponse{.body = "{}"}); }
  // Leaving profileId out, rather than sending it empty, is what makes a download go to the shared
  // game folder instead of the profile.
  nlohmann::json args(std::string category, std::string url, std::string filename, bool with_profile = true) {
    nlohmann::json a{{"category", category}, {"url", url}, {"filename", filename}};
    if (with_profile) a["profileId"] = home.id();
    return a;
  }
};

TEST_F(ContentDownloads, CategoryWordsPickTheFolder) {
  const std::string url = serve("a.jar", "AAA");
  struct Row {
    std::string category, folder;
  };
  const Row rows[] = {{"mod", "mods"}, {"mods", "mods"}, {"resourcepack", "resourcepacks"},
                      {"resourcepacks", "resourcepacks"}, {"shader", "shaderpacks"}, {"shaderpack", "shaderpacks"},
                      {"shaderpacks", "shaderpacks"}};
  for (const auto& r : rows) {
    auto a = home.run("download_modrinth_file", args(r.category, url, "a.jar"));
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(a.text, "null");
    EXPECT_EQ(home.text(stdfs::path(r.folder) / "a.jar"), "AAA") << r.category;
  }
  // Taken after the accepted words have written their files, so the comparison below sees only
  // what the refused call does. The match is case-sensitive: mods is a known word, Mods is not.
  const auto before = tree(home.root());
  auto bad = home.run("download_modrinth_file", args("Mods", url, "a.jar"));
  EXPECT_EQ(bad.text, "Неизвестный тип контента Modrinth: Mods. Ожидается mod, resourcepack или shader.");
  EXPECT_EQ(tree(home.root()), before);
}

TEST_F(ContentDownloads, NoProfileMeansTheGameFolderAndStatusesFailAtOnce) {
  const std::string url = serve("g.jar", "GGG");
  // The old copy in the profile shows that a download without a profile writes to the game folder
  // only; the same name is replaced once the profile is given.
  home.put("mods/g.jar", "old");
  ASSERT_TRUE(home.run("download_modrinth_file", args("mod", url, "g.jar", false)).ok);
  EXPECT_EQ(read_file(home.game() / "mods" / "g.jar"), "GGG");
  EXPECT_EQ(home.text("mods/g.jar"), "old");
  ASSERT_TRUE(home.run("download_modrinth_file", args("mod", url, "g.jar")).ok);
  EXPECT_EQ(home.text("mods/g.jar"), "GGG");  // a same-name file is replaced

  server.route("/files/gone.jar", FakeResponse{.status = 404, .body = "nope"});
  auto gone = home.run("download_modrinth_file", args("mod", server.url("/files/gone.jar"), "gone.jar"));
  EXPECT_EQ(gone.text, "Сервер Modrinth вернул ошибку 404 Not Found при скачивании файла.");
  // A 404 is final and is asked for once, unlike the 503 and 429 answers further down, which are
  // tried again.
  EXPECT_EQ(server.count("/files/gone.jar"), 1u);
  EXPECT_FALSE(home.has("mods/gone.jar"));
}

TEST_F(ContentDownloads, CatalogPacksAreCheckedAgainstThePublishedHashes) {
  const std::string url = serve("p.zip", "PACK");
  // One download of p.zip whose body is PACK. In the third case the SHA1 is right and the SHA512
  // is wrong, and the file is still refused, so a matching SHA1 does not make up for a failed
  // SHA512.
  struct Case {
    const char* category;
    const char* folder;
    std::optional<std::string> sha1, sha512;
    std::string refusal;  // empty: the file lands
  } cases[] = {
      {"resourcepack", "resourcepacks", hashing::sha1_hex("PACK"), std::nullopt, ""},
      {"shader", "shaderpacks", std::nullopt, hashing::sha512_hex("PACK"), ""},
      {"resourcepack", "resourcepacks", hashing::sha1_hex("PACK"), hashing::sha512_hex("OTHER"),
       "SHA512 не совпал для p.zip (ожидалось " + hashing::sha512_hex("OTHER") + ", получено " +
           hashing::sha512_hex("PACK") + ")"},
      {"shaderpack", "shaderpacks", hashing::sha1_hex("OTHER"), std::nullopt,
       "SHA1 не совпал для p.zip (ожидалось " + hashing::sha1_hex("OTHER") + ", получено " + hashing::sha1_hex("PACK") +
           ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.category) + " " + c.refusal);
    // Cases share folders, so a p.zip that landed in an earlier case would otherwise still be
    // there when a later case expects the folder to be empty.
    stdfs::remove_all(home.profile() / c.folder);
    auto a = args(c.category, url, "p.zip");
    if (c.sha1) a["sha1"] = *c.sha1;
    if (c.sha512) a["sha512"] = *c.sha512;
    auto answer = home.run("download_modrinth_file", a);
    if (c.refusal.empty()) {
      ASSERT_TRUE(answer.ok) << answer.text;
      EXPECT_EQ(tree(home.profile() / c.folder), (std::map<std::string, std::string>{{"p.zip", "PACK"}}));
    } else {
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.text, c.refusal);
      EXPECT_TRUE(tree(home.profile() / c.folder).empty());  // nothing under the name, no temporary file
    }
  }
}

// One resolved version "v" whose file is x.jar with the given hashes.
class PresentFiles : public ContentDownloads {
 protected:
  // Has to run before install(), which asks for version v by id. The dependency list is empty, so
  // the answer concerns x.jar alone, and its body NEW can be told apart from the HAVE already on
  // disk.
  void offer(nlohmann::json hashes) {
    url = serve("x.jar", "NEW");
    server.route("/v2/version/v", FakeResponse{.body = version_json("v", url, nlohmann::json::array(), hashes, "x.jar").dump()});
  }
  tarnwick::testing::CommandAnswer install() {
    return home.run("download_modrinth_with_dependencies", {{"category", "mods"}, {"versionId", "v"},
                                                            {"gameVersion", "1.20.1"}, {"loader", "fabric"},
                                                            {"profileId", home.id()}});
  }
  std::string url;
};

TEST_F(PresentFiles, SkipRules) {
  const std::string present_sha1 = hashing::sha1_hex("HAVE");
  struct Row {
    std::string name;
    nlohmann::json hashes;
    std::string present_as;  // file name in mods/, or empty
    bool skipped;
  };
  // A file counts as present under its own name or with .disabled added. If a SHA1 is published it
  // must match: HAVE against the hash of HAVE is skipped, HAVE against the hash of NEW is
  // downloaded. Without a published SHA1 the name alone is enough to skip.
  const Row rows[] = {
      {"right hash", {{"sha1", present_sha1}}, "x.jar", true},
      {"right hash, disabled only", {{"sha1", present_sha1}}, "x.jar.disabled", true},
      {"no sha1 published", nlohmann::json::object(), "x.jar", true},
      {"wrong hash", {{"sha1", hashing::sha1_hex("NEW")}}, "x.jar", false},
      {"wrong hash, disabled only", {{"sha1", hashing::sha1_hex("NEW")}}, "x.jar.disabled", false},
      {"absent", {{"sha1", hashing::sha1_hex("NEW")}}, "", false},
  };
  for (const auto& r : rows) {
    std::filesystem::remove_all(home.profile() / "mods");
    if (!r.present_as.empty()) home.put("mods/" + r.present_as, "HAVE");
    offer(r.hashes);
    // The request count below is for one row, so downloads logged by earlier rows have to be
    // dropped first.
    server.clear_log();
    auto a = install();
    ASSERT_TRUE(a.ok) << r.name << ": " << a.text;
    EXPECT_EQ(nlohmann::json::parse(a.text)[0]["skipped"], r.skipped) << r.name;
    EXPECT_EQ(file_requests(), r.skipped ? 0u : 1u) << r.name;
    if (!r.skipped) {
      EXPECT_EQ(home.text("mods/x.jar"), "NEW") << r.name;
    }
    // The disabled copy stays untouched in both outcomes: when skipped it is the installed file,
    // and when its hash is wrong the new x.jar is placed beside it.
    if (r.present_as == "x.jar.disabled") {
      EXPECT_EQ(home.text("mods/x.jar.disabled"), "HAVE") << r.name;
    }
  }
}

class HashMend : public ContentDownloads {
 protected:
  // Saves as a.jar in the profile's mods folder whatever the URL ends in, which is why tests that
  // fetch b.jar or held.jar look at mods/a.jar afterwards.
  std::expected<void, std::string> get(const std::string& url, std::optional<std::string> sha1,
                                       std::optional<std::string> sha512) {
    auto c = ctx();
    // The hash views point into the by-value parameters sha1 and sha512. These live until get()
    // returns, so the views hold for the whole call but must not be kept beyond it.
    return download_modrinth_file_into(
        c, "mod",
        {url, "a.jar", sha1 ? std::optional<std::string_view>(*sha1) : std::nullopt,
         sha512 ? std::optional<std::string_view>(*sha512) : std::nullopt},
        home.id());
  }
};

TEST_F(HashMend, WrongHashIsFetchedThreeTimesThenRefusedAndTheOldFileKept) {
  home.put("mods/a.jar", "OLD");
  const std::string url = serve("a.jar", "BAD");
  const auto before = tree(home.root());
  auto r = get(url, hashing::sha1_hex("GOOD"), std::nullopt);
  EXPECT_EQ(r.error(), "SHA1 не совпал для a.jar (ожидалось " + hashing::sha1_hex("GOOD") + ", получено " +
                           hashing::sha1_hex("BAD") + ")");
  // Three attempts with a pause between them make two waits; there is none after the last failure.
  // The snapshot then shows that OLD was kept and no partial file remained.
  EXPECT_EQ(server.count("/files/a.jar"), 3u);
  EXPECT_EQ(waits.size(), 2u);
  EXPECT_EQ(tree(home.root()), before);
}

TEST_F(HashMend, Sha512DecidesWhenPublished) {
  const std::string url = serve("a.jar", "BODY");
  // The SHA1 is correct here, so the refusal can only come from the SHA512. The next call passes a
  // SHA512 alone, which is enough to accept the file.
  auto wrong512 = get(url, hashing::sha1_hex("BODY"), hashing::sha512_hex("OTHER"));
  ASSERT_FALSE(wrong512);
  EXPECT_TRUE(wrong512.error().starts_with("SHA512 не совпал для a.jar (ожидалось ")) << wrong512.error();
  EXPECT_FALSE(home.has("mods/a.jar"));
  ASSERT_TRUE(get(url, std::nullopt, hashing::sha512_hex("BODY")));
  EXPECT_EQ(home.text("mods/a.jar"), "BODY");
  std::string upper = hashing::sha1_hex("BODY");
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, and char may be signed.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Published hashes are compared without regard to letter case or surrounding white space, so a
  // leading space, capitals and a trailing newline still match.
  ASSERT_TRUE(get(url, " " + upper + "\n", std::nullopt));
}

TEST_F(HashMend, ACutOffBodyLeavesNothingUnderTheName) {
  // No hash is given, so the failure has to be noticed from the broken transfer itself: the
  // connection stops after 100 of 5000 bytes. It is retried like a wrong hash, three requests in
  // all.
  server.route("/files/a.jar", FakeResponse{.body = std::string(5000, 'x'), .cut_after = 100});
  auto r = get(server.url("/files/a.jar"), std::nullopt, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Ошибка чтения тела ответа Modrinth: ")) << r.error();
  EXPECT_EQ(server.count("/files/a.jar"), 3u);
  EXPECT_EQ(tree(home.profile() / "mods"), (std::map<std::string, std::string>{}));
}

// A Modrinth file follows the rules of every other file: a busy server is asked again, and a cancel
// ends a transfer in flight; a cancel left from before the download began does not stop it.
TEST_F(HashMend, BusyAnswersAreAskedAgainAndACancelEndsATransferInFlight) {
  server.route_sequence("/files/b.jar", {{.status = 503}, {.status = 429}, {.body = "BODY"}});
  download_cancel_flag() = true;  // an earlier cancel's flag
  auto busy = get(server.url("/files/b.jar"), hashing::sha1_hex("BODY"), std::nullopt);
  // Cleared before the assertion, because a failed ASSERT leaves the test at once and the set flag
  // would carry over into later tests.
  download_cancel_flag() = false;
  ASSERT_TRUE(busy) << busy.error();
  EXPECT_EQ(server.count("/files/b.jar"), 3u);
  EXPECT_EQ(home.text("mods/a.jar"), "BODY");

  std::promise<void> release;
  // The route handler is a copyable callable, and a plain future can only be moved; a
  // shared_future can be captured by value and waited on from the server's side.
  std::shared_future<void> released = release.get_future().share();
  server.route("/files/held.jar", [released](const FakeRequest&) {
    released.wait();
    return FakeResponse{.body = "late"};
  });
  // Cancels only once the server has logged the request. A cancel raised earlier would count as
  // left over from before the download and would not stop it, and get() would then wait for a
  // reply that is held until after it returns.
  std::thread canceller([&] {
    while (server.count("/files/held.jar") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cancel_running_downloads();
  });
  auto held = get(server.url("/files/held.jar"), std::nullopt, std::nullopt);
  // The order matters. Joining first makes sure the cancel is finished before the flag is cleared,
  // and a thread still joinable at a failed ASSERT would end the program. The reply is released
  // only after get() has returned, so the body "late" cannot win against the cancel, and it must
  // be released so that the waiting handler can finish.
  canceller.join();
  download_cancel_flag() = false;
  release.set_value();
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error(), kCancelledText);
  // A cancelled transfer is not retried, and the BODY saved by the first half of the test stays in
  // place.
  EXPECT_EQ(server.count("/files/held.jar"), 1u);
  EXPECT_EQ(home.text("mods/a.jar"), "BODY");
}

TEST_F(HashMend, ALinkAtTheNameIsReplacedNotWrittenThrough) {
  const stdfs::path outside = home.root() / "outside.jar";
  write_file(outside, "PRECIOUS");
  stdfs::create_directories(home.profile() / "mods");
  // The name inside mods is a link to a file outside the profile. Opening it for writing would
  // overwrite PRECIOUS, so the download has to put a new file in place of the link itself.
  stdfs::create_symlink(outside, home.profile() / "mods" / "a.jar");
  ASSERT_TRUE(get(serve("a.jar", "NEW"), std::nullopt, std::nullopt));
  EXPECT_FALSE(stdfs::is_symlink(home.profile() / "mods" / "a.jar"));
  EXPECT_EQ(home.text("mods/a.jar"), "NEW");
  EXPECT_EQ(read_file(outside), "PRECIOUS");
}

TEST_F(ContentDownloads, NamesThatAreNotPlainAreRefusedEverywhere) {
  // The last name is built with an explicit length of 7, since a plain literal would end at the
  // NUL and become just "a". Backslash and drive forms are refused on every platform, not only
  // where they act as paths.
  const std::vector<std::string> names = {"../evil.jar", "..\\evil.jar", "C:\\evil.jar", "C:evil.jar", "/tmp/evil.jar",
                                          "", ".", "..", "a/b.jar", std::string("a\0b.jar", 7)};
  const std::string url = serve("evil.jar", "EVIL");
  for (const auto& name : names) {
    server.clear_log();
    server.route("/v2/version/v", FakeResponse{.body = version_json("v", url, nlohmann::json::array(),
                                                                    nlohmann::json::object(), name.empty() ? "x" : name)
                                                           .dump()});
    if (name.empty()) {
      // For the blank name the version is written out by hand with an empty filename and takes the
      // place of the route set just above, which carried x.
      server.route("/v2/version/v", FakeResponse{.body = nlohmann::json{{"id", "v"}, {"project_id", "p"},
                                                                       {"files", {{{"id", "f"}, {"url", url},
                                                                                   {"filename", ""}}}}}
                                                           .dump()});
    }
    const auto before = tree(home.root());
    // The name reaches the commands by different ways: as a direct argument with and without a
    // profile, from the server's version data, and as the current file of an update. The name in
    // the version data is checked just like one sent by the caller.
    std::vector<tarnwick::testing::CommandAnswer> answers = {
        home.run("download_modrinth_file", args("mod", url, name)),
        home.run("download_modrinth_file", args("mod", url, name, false)),
        home.run("download_modrinth_with_dependencies", {{"category", "mods"}, {"versionId", "v"},
                                                         {"gameVersion", "1.20.1"}, {"loader", ""},
                                                         {"profileId", home.id()}}),
        home.run("apply_profile_content_updates",
                 {{"profileId", home.id()}, {"category", "mods"},
                  {"updates", {{{"filename", name}, {"enabled", true}, {"latestUrl", url}, {"latestFilename", "ok.jar"}}}}}),
    };
    // A blank new name falls back to the current one, so only a name that is not blank is tried there.
    if (!name.empty()) {
      answers.push_back(home.run(
          "apply_profile_content_updates",
          {{"profileId", home.id()}, {"category", "mods"},
           {"updates", {{{"filename", "ok.jar"}, {"enabled", true}, {"latestUrl", url}, {"latestFilename", name}}}}}));
    }
    for (std::size_t i = 0; i < answers.size(); ++i) {
      EXPECT_FALSE(answers[i].ok) << "entry " << i << " name " << name;
      // A name holding NUL is already refused by the argument decoding.
      EXPECT_TRUE(answers[i].text.starts_with("Недопустимое имя файла: ") ||
                  answers[i].text.find("cannot hold a NUL character") != std::string::npos)
          << i << ": " << answers[i].text;
    }
    // Counts file downloads only, because the dependency command has to ask for version v before
    // it can see the name.
    EXPECT_EQ(file_requests(), 0u) << name;
    EXPECT_EQ(tree(home.root()), before) << name;
  }
}

// Every content command refuses a profile that is not there (never made, or deleted) before it
// makes a folder or asks any service.
TEST_F(ContentDownloads, UnknownProfilesAreRefusedBeforeAnythingIsMade) {
  const std::string url = serve("a.jar", "AAA");
  // The version, the file and both outside files exist, so a command that skipped the profile
  // check would have real data to work with and could leave traces.
  server.route("/v2/version/v", FakeResponse{.body = version_json("v", url).dump()});
  write_file(home.root() / "outside" / "pick.jar", "picked");
  write_file(home.root() / "outside" / "pack.zip", "PK");
  // A profile that existed and was deleted.
  write_file(home.game() / "instances" / "Gone" / "config.json",
             R"({"id":"gone","name":"Gone","game_version":"1.20.1","loader":"fabric","created_at":1})");
  std::filesystem::remove_all(home.game() / "instances" / "Gone");

  const std::string pick = (home.root() / "outside" / "pick.jar").string();
  const std::string zip = (home.root() / "outside" / "pack.zip").string();
  // One command with the table that holds it. The arguments are a function of the id because
  // commands name that field differently, id or profileId. The refusal has a default text, which
  // the two check commands replace since they report a missing config.json instead.
  struct Row {
    std::span<const commands::CommandDef> table;
    std::string cmd;
    std::function<nlohmann::json(const std::string&)> args;
    std::string refusal = "Папка сборки не найдена";
  };
  const std::span<const commands::CommandDef> modrinth = commands::modrinth_group::commands;
  const std::span<const commands::CommandDef> content = commands::content_group::commands;
  const std::span<const commands::CommandDef> curseforge = commands::curseforge_group::commands;
  const std::span<const commands::CommandDef> packs = commands::modpack_group::commands;
  const std::vector<Row> rows = {
      {modrinth, "download_modrinth_file",
       [&](const std::string& id) { return nlohmann::json{{"category", "mod"}, {"url", url}, {"filename", "a.jar"}, {"profileId", id}}; }},
      {modrinth, "download_modrinth_with_dependencies",
       [](const std::string& id) {
         return nlohmann::json{{"category", "mods"}, {"versionId", "v"}, {"gameVersion", "1.20.1"}, {"loader", "fabric"},
                               {"profileId", id}};
       }},
      {modrinth, "apply_profile_content_updates",
       [&](const std::string& id) {
         return nlohmann::json{{"profileId", id}, {"category", "mods"},
                               {"updates", {{{"filename", "a.jar"}, {"enabled", true}, {"latestUrl", url},
                                             {"latestFilename", "b.jar"}}}}};
       }},
      {modrinth, "resolve_profile_item_metadata",
       [](const std::string& id) { return nlohmann::json{{"profileId", id}, {"category", "mods"}}; }},
      {modrinth, "check_profile_content_updates",
       [](const std::string& id) { return nlohmann::json{{"profileId", id}, {"category", "mods"}}; },
       "config.json сборки не найден"},
      {modrinth, "check_profile_incompatible_content",
       [](const std::string& id) { return nlohmann::json{{"profileId", id}, {"category", "mods"}}; },
       "config.json сборки не найден"},
      {content, "list_profile_items", [](const std::string& id) { return nlohmann::json{{"id", id}, {"category", "mods"}}; }},
      {content, "set_profile_item_enabled",
       [](const std::string& id) {
         return nlohmann::json{{"id", id}, {"category", "mods"}, {"filename", "a.jar"}, {"enabled", false}};
       }},
      {content, "delete_item",
       [](const std::string& id) { return nlohmann::json{{"id", id}, {"category", "mods"}, {"filename", "a.jar"}}; }},
      {content, "reorder_profile_resource_packs",
       [](const std::string& id) { return nlohmann::json{{"id", id}, {"orderedNames", {"a.zip"}}}; }},
      {content, "add_profile_files",
       [&](const std::string& id) { return nlohmann::json{{"id", id}, {"category", "mods"}, {"files", {pick}}}; }},
      {curseforge, "download_curseforge_file",
       [](const std::string& id) {
         return nlohmann::json{{"modId", 1}, {"fileId", 2}, {"category", "mods"}, {"filename", "a.jar"}, {"profileId", id}};
       }},
      {curseforge, "install_curseforge_zip_into_profile",
       [&](const std::string& id) { return nlohmann::json{{"profileId", id}, {"zipPath", zip}}; }},
      {packs, "import_mrpack", [&](const std::string& id) { return nlohmann::json{{"profileId", id}, {"mrpackPath", zip}}; }},
  };
  home.env.send_event = [](std::string_view, std::string_view) {};
  // The id nobody never existed, while gone belonged to a profile whose folder has been removed;
  // both must get the same refusal.
  for (const std::string id : {"nobody", "gone"}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(r.cmd + " " + id);
      server.clear_log();
      const auto before = tree(home.root());
      // Runs against the row's own table, as the commands are spread over four groups. The trees
      // are compared around each single call, so a stray folder is traced to the command that made
      // it.
      const auto answer = tarnwick::testing::run_command_row(r.table, home.env, r.cmd, r.args(id));
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.text, r.refusal);
      EXPECT_EQ(tree(home.root()), before);
      // Stricter than counting file downloads: even a version or hash lookup sent before the
      // profile check would fail the row.
      EXPECT_EQ(server.requests().size(), 0u);
    }
  }
}

}  // namespace
}  // namespace tarnwick::modrinth
