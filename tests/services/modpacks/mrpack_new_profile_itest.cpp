// Importing a pack as a new profile, against the fake file host.
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "services/modpacks/mrpack_fixture.hpp"

namespace tarnwick::modpacks {
namespace {

using namespace testing;  // the pack home, its packs and helpers, the fake host's requests and answers
using nlohmann::json;

// Packs built in the test home are imported as new profiles, and the returned summary or error
// text, the recorded progress events, the profile folders on disk and the fake host's request log
// are compared with what the pack asked for. Files for the index come from serve() or
// server.route(), file_entry() ties an address to the hashes of a body, and pack() or raw_pack()
// writes the archive. The event list, the request log and the cancel flag outlive one import, so
// tests that loop over cases reset the ones they check before the next import. Failing imports are
// judged by profile_dirs(), which must be left as it was.
class NewProfileImport : public testing::MrpackHome {};

TEST_F(NewProfileImport, FullPackMakesTheProfileTheIndexAsks) {
  const std::string a = bytes_of(200000, 1), b = bytes_of(3000, 2), c = bytes_of(10, 3);
  json entry_a = file_entry("mods/a.jar", serve("/f/a.jar", a), a);
  // Expected hashes are compared ignoring case.
  for (const char* key : {"sha1", "sha512"})
    for (auto& ch : entry_a["hashes"][key].get_ref<std::string&>()) ch = static_cast<char>(std::toupper(ch));
  // Shares its ten bytes with the optional file below, so the address alone tells whether it was
  // fetched.
  json server_only = file_entry("mods/server.jar", serve("/f/server.jar", c), c);
  server_only["env"]["client"] = "unsupported";
  // Optional for the client is installed like a required file: opt.txt counts in the total and
  // ends up on disk.
  json optional = file_entry("config/opt.txt", serve("/f/opt.txt", c), c);
  optional["env"]["client"] = "optional";
  // Six entries, three transfers. The server-only file and the two entries without a usable
  // address drop out before the total is fixed, which leaves a.jar, b.zip and opt.txt and makes
  // the events count to 3.
  const json index = {
      {"formatVersion", 1},
      {"name", "Test Pack"},
      {"dependencies", {{"minecraft", "1.21.1"}, {"fabric-loader", "0.16.9"}}},
      {"files",
       {entry_a, server_only, {{"path", "mods/none.jar"}}, {{"path", "mods/empty.jar"}, {"downloads", {""}}},
        file_entry("resourcepacks\\b.zip", serve("/f/b.zip", b), b), optional}},
  };
  // Prefixes are matched exactly, case included, so "Overrides/" is no override folder. x.txt sits
  // in both the common and the client folder to show which wins, and y.txt shows that a common
  // file without a client copy survives.
  const auto path = pack(index, {
                                    {"overrides/", ""},
                                    {"overrides/config/x.txt", "common"},
                                    {"overrides/config/y.txt", "common"},
                                    {"overrides/mods/a.jar", "from overrides"},
                                    {"client-overrides/config/x.txt", "client"},
                                    {"server-overrides/config/z.txt", "server"},
                                    {"other/ignored.txt", "no"},
                                    {"Overrides/ignored.txt", "no"},
                                });
  auto summary = import_mrpack_as_new_profile(ctx(), path.native(), std::nullopt);
  ASSERT_TRUE(summary) << summary.error();

  // The whole list is compared, so an extra or reordered event fails too. The label is what
  // follows the last "/" of the index path: "config/opt.txt" gives "opt.txt", while the path
  // written with a backslash is shown whole.
  EXPECT_EQ(progress(), (std::vector<json>{row("start"), row("overrides"), row(0, 3), row(1, 3, "a.jar"),
                                           row(2, 3, "resourcepacks\\b.zip"), row(3, 3, "opt.txt")}));
  EXPECT_EQ(summary->name, "Test Pack");
  EXPECT_EQ(summary->game_version, "1.21.1");
  EXPECT_EQ(summary->loader, "fabric");
  EXPECT_EQ(summary->loader_version, std::optional<std::string>("0.16.9"));  // the pack's own
  // The downloaded a.jar and the override of the same name are one mod, and server.jar is not
  // counted.
  EXPECT_EQ(summary->mods_count, 1u);
  EXPECT_EQ(summary->resourcepacks_count, 1u);
  // 200000 + 3000 = 203000: the ten bytes of opt.txt and the sizes of the overrides stay out of
  // the sum.
  EXPECT_EQ(summary->total_size_bytes, a.size() + b.size());
  EXPECT_EQ(summary->icon_path, std::nullopt);
  const std::filesystem::path dir = summary->directory;
  // Equality with a one-element list checks both that a single folder was made and that the
  // summary points at it.
  ASSERT_EQ(profile_dirs(), std::vector<std::filesystem::path>{dir});
  // Read back from disk, because a value could reach the summary and still be missing from the
  // stored file.
  const json config = json::parse(read_file(dir / "config.json").value());
  EXPECT_EQ(config.at("id"), summary->id);
  EXPECT_EQ(config.at("name"), "Test Pack");
  EXPECT_EQ(config.at("game_version"), "1.21.1");
  EXPECT_EQ(config.at("loader"), "fabric");
  EXPECT_EQ(config.at("loader_version"), "0.16.9");

  // The download replaces the override; the client copy wins over the common one; server-only
  // files and server overrides are not installed.
  EXPECT_EQ(read_file(dir / "mods/a.jar"), a);
  // The index wrote this path with a backslash; on disk it has to be a folder and a file, not one
  // odd name.
  EXPECT_EQ(read_file(dir / "resourcepacks/b.zip"), b);
  EXPECT_EQ(read_file(dir / "config/x.txt"), "client");
  EXPECT_EQ(read_file(dir / "config/y.txt"), "common");
  EXPECT_EQ(read_file(dir / "config/opt.txt"), c);
  // A full listing also catches files nobody asked for, such as z.txt or the ignored entries.
  // settings.json is not in the pack: the import writes it.
  EXPECT_EQ(files_below(dir), (std::vector<std::string>{"config.json", "config/opt.txt", "config/x.txt",
                                                        "config/y.txt", "mods/a.jar", "resourcepacks/b.zip",
                                                        "settings.json"}));
  // The server-only file must not even be requested; fetching it and throwing it away would fail
  // here.
  EXPECT_EQ(server.count("/f/server.jar"), 0u);
}

// With nothing to transfer the "files" phase still reports once, as 0 of 0, so a listener sees the
// same phases as for a full pack.
TEST_F(NewProfileImport, EventListsOfPacksWithNothingToFetch) {
  struct Case {
    std::string name;
    json index;
  };
  // The last entry has a blank first address and a working second one. It counts as having no
  // address, so the second is not tried.
  const std::vector<Case> cases = {
      {"no files", {{"name", "Empty"}}},
      {"entries without an address",
       {{"files",
         {{{"path", "mods/a.jar"}}, {{"path", "mods/b.jar"}, {"downloads", json::array()}},
          {{"path", "mods/c.jar"}, {"downloads", {"", serve("/f/c.jar", "c")}}}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the second case would also see the three events of the first.
    events.seen.clear();
    auto summary = import_mrpack_as_new_profile(ctx(), pack(c.index).native(), std::nullopt);
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(progress(), (std::vector<json>{row("start"), row("overrides"), row(0, 0)}));
    // An index without dependencies falls back to these two values.
    EXPECT_EQ(summary->game_version, "1.20.1");
    EXPECT_EQ(summary->loader, "vanilla");
  }
  // Checked after the loop, so it covers both cases, the served but unused c.jar among them.
  EXPECT_EQ(server.requests().size(), 0u);
  EXPECT_EQ(profile_dirs().size(), 2u);
}

// Order of completion and order in the index are pulled apart here: entry 1 is the slowest, and
// the last entry names the same target as entry 1.
TEST_F(NewProfileImport, ManyFilesRunSideBySideAndTheLaterOfOnePathWins) {
  json files = json::array();
  // One after another these would take 30 x 60 ms = 1.8 s; the delay holds requests open long
  // enough for the host to see them overlap.
  for (int i = 0; i < 30; ++i) {
    const std::string body = bytes_of(5000, i + 10);
    const std::string p = "/f/" + std::to_string(i) + ".jar";
    server.route(p, FakeResponse{.body = body, .delay = std::chrono::milliseconds(60)});
    files.push_back(file_entry("mods/" + std::to_string(i) + ".jar", server.url(p), body));
  }
  // The same path twice: the first answers slowly, the second at once; the second is kept.
  server.route("/f/slow", FakeResponse{.body = "first", .delay = std::chrono::milliseconds(300)});
  // Put in front, so it is entry 1 and the jars become entries 2 to 31. Its twin, added last as
  // entry 32, spells the path with a backslash, so the two match only once separators are unified.
  files.insert(files.begin(), file_entry("config/same.txt", server.url("/f/slow"), "first"));
  files.push_back(file_entry("config\\same.txt", serve("/f/fast", "second"), "second"));

  // Each "files" event counts transfers that have ended: when event n arrives the files of entries
  // 1 to n are on disk (the first, slow one included), however many run at once.
  std::mutex mu;
  // Violations are gathered here and compared after the import, which names every event that came
  // too early.
  std::vector<std::string> ahead;
  auto context = ctx();
  // The init capture copies the old handler before the assignment replaces it, so progress() still
  // gets each event. The other captures are references to locals, which stay alive until the
  // import returns.
  context.events = [&, log = context.events](std::string_view event, std::string_view payload) {
    const json p = json::parse(payload);
    // Event 32 is left out because entry 32 is no jar: the n - 1 rule would ask for 31 jars where
    // 30 exist.
    if (p["phase"] == "files" && p["current"].get<int>() > 0 && p["current"].get<int>() <= 31) {
      const int n = p["current"].get<int>();
      // The profile folder has to exist before the first file ends, and it is the only one in this
      // home.
      const auto dir = profile_dirs().at(0);
      int jars = 0;
      std::error_code ec;
      // With the error code a missing mods folder gives an empty range instead of an exception, so
      // it counts as 0 jars, which is enough for event 1.
      for (const auto& e : std::filesystem::directory_iterator(dir / "mods", ec)) jars += e.path().extension() == ".jar";
      // Entry 1 is same.txt, so event 5 needs it and at least 4 jars. More jars are fine, as later
      // entries may finish early.
      if (!std::filesystem::exists(dir / "config/same.txt") || jars < n - 1) {
        // Keeps the list whole if the handler is called from more than one thread.
        std::lock_guard g(mu);
        ahead.push_back("event " + std::to_string(n) + " with " + std::to_string(jars) + " jars");
      }
    }
    log(event, payload);
  };
  auto summary = import_mrpack_as_new_profile(context, pack(json{{"files", files}}).native(), std::nullopt);
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(ahead, std::vector<std::string>{});
  // Index order decides, although the first body is held back for 300 ms and may well arrive last.
  EXPECT_EQ(read_file(std::filesystem::path(summary->directory) / "config/same.txt"), "second");
  EXPECT_EQ(summary->mods_count, 30u);
  // At least two at once proves that transfers overlap; twelve is the most the import may keep
  // open.
  EXPECT_GE(server.max_in_flight(), 2);
  EXPECT_LE(server.max_in_flight(), 12);
  // The events still count up in index order.
  const auto seen = progress();
  // start, overrides, the opening 0 of 32 and one event for each of the 32 entries: 3 + 32 = 35.
  ASSERT_EQ(seen.size(), 35u);
  // seen[2] is the 0 event, so entry 1 is at seen[3] and entry 32 at seen[34]; element 1 of a row
  // is the running count.
  for (std::uint32_t i = 1; i <= 32; ++i) EXPECT_EQ(seen[2 + i][1], i);
}

// An icon is an extra: whatever goes wrong with its address, the import itself must succeed.
TEST_F(NewProfileImport, IconRows) {
  server.route("/icon.png", FakeResponse{.body = "PNG"});
  server.route("/empty.png", FakeResponse{.body = ""});
  server.route("/missing.png", FakeResponse{.status = 404});
  struct Case {
    std::string name;
    std::optional<std::string> icon_url;
    bool pack_icon = false;
    std::optional<std::string> icon;  // the icon.png content afterwards
    bool stored = false;              // config.json names it
  };
  // Spaces around the address are trimmed, and an address of spaces alone equals none. The pack's
  // own icon.png is kept as a file, yet config.json does not name it; only a fetched icon is
  // stored there.
  const std::vector<Case> cases = {
      {"fetched", "  " + server.url("/icon.png") + " ", false, "PNG", true},
      {"the pack's own icon wins", server.url("/icon.png"), true, "OWN", false},
      {"404", server.url("/missing.png"), false, std::nullopt, false},
      {"empty body", server.url("/empty.png"), false, std::nullopt, false},
      {"no connection", "http://127.0.0.1:1/icon.png", false, std::nullopt, false},
      {"blank", "  ", false, std::nullopt, false},
      {"none", std::nullopt, false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before may have fetched an icon, which would spoil the check for no requests at the
    // end of the loop.
    server.clear_log();
    std::vector<testing::PackEntry> entries;
    if (c.pack_icon) entries.push_back({"overrides/icon.png", "OWN"});
    const auto path = pack(json{{"name", c.name}}, entries, "icon.mrpack");
    auto summary = import_mrpack_as_new_profile(ctx(), path.native(), c.icon_url);
    ASSERT_TRUE(summary) << summary.error();
    const std::filesystem::path dir = summary->directory;
    // Both sides are optional, so a case without an icon demands that no file exists. An empty
    // body must not leave an icon.png of zero bytes.
    EXPECT_EQ(read_file(dir / "icon.png"), c.icon);
    EXPECT_EQ(summary->icon_path, c.icon ? std::optional<std::string>((dir / "icon.png").native()) : std::nullopt);
    const json config = json::parse(read_file(dir / "config.json").value());
    // at() throws on a missing key, so config.json has to hold icon_path even when it is null.
    EXPECT_EQ(config.at("icon_path"), c.stored ? json((dir / "icon.png").native()) : json(nullptr));
    // An address was given in this case too, but the override settles the icon before anything is
    // fetched.
    if (c.pack_icon) {
      EXPECT_EQ(server.requests().size(), 0u);
    }
  }
}

// A pack that cannot be fetched whole leaves no profile: not the half that arrived (it would not
// start), nor a second one at the next try.
TEST_F(NewProfileImport, FailedDownloadLeavesNoProfile) {
  const std::string body = bytes_of(1000);
  // The refusal comes late, so the small file has surely arrived before it stops the other transfers.
  server.route("/f/gone.jar", fakes::FakeResponse{.status = 404, .delay = std::chrono::milliseconds(1000)});
  // The hashes of gone.jar are those of "x", the body served at the second try, so the same
  // archive can then succeed.
  const json index = {{"files",
                       {file_entry("mods/ok.jar", serve("/f/ok.jar", body), body),
                        file_entry("mods/gone.jar", server.url("/f/gone.jar"), "x")}}};
  const auto path = pack(index, {{"overrides/config/a.txt", "a"}});
  auto summary = import_mrpack_as_new_profile(ctx(), path.native(), std::nullopt);
  ASSERT_FALSE(summary);
  // The user sees this text, so the status, its reason and the full address are compared exactly.
  EXPECT_EQ(summary.error(), "Modrinth вернул ошибку 404 Not Found при скачивании " + server.url("/f/gone.jar"));
  EXPECT_EQ(profile_dirs(), std::vector<std::filesystem::path>{});
  // The next try, with the file back, makes the one profile.
  serve("/f/gone.jar", "x");
  // Nothing about the archive changes between the tries; only the host's answer does.
  auto again = import_mrpack_as_new_profile(ctx(), path.native(), std::nullopt);
  ASSERT_TRUE(again) << again.error();
  ASSERT_EQ(profile_dirs().size(), 1u);
  EXPECT_EQ(read_file(profile_dirs().front() / "mods/ok.jar"), body);
  EXPECT_EQ(read_file(profile_dirs().front() / "config/a.txt"), "a");
}

// The host answers normally, but its body is not the one that was hashed for the index.
TEST_F(NewProfileImport, HashMismatchLeavesNoProfile) {
  struct Case {
    std::string name;
    std::string key;
    std::string text_start;
  };
  const std::vector<Case> cases = {
      {"sha1", "sha1", "SHA1 не совпал для mods/a.jar (ожидалось "},
      {"sha512", "sha512", "SHA512 не совпал для mods/a.jar (ожидалось "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json entry = file_entry("mods/a.jar", serve("/f/a.jar", "served"), "what the index says");
    // Removing the other hash leaves one to check, so each case proves that its own algorithm is
    // verified when it stands alone.
    if (c.key == "sha1") entry["hashes"].erase("sha512");
    else entry["hashes"].erase("sha1");
    const std::string expected = entry["hashes"][c.key];
    // The override has the same target. Its presence must not let the import fall back to it when
    // the download is refused.
    const auto path = pack(json{{"files", {entry}}}, {{"overrides/mods/a.jar", "override"}}, c.name + ".mrpack");
    auto summary = import_mrpack_as_new_profile(ctx(), path.native(), std::nullopt);
    ASSERT_FALSE(summary);
    const std::string got = c.key == "sha1" ? hashing::sha1_hex("served") : hashing::sha512_hex("served");
    EXPECT_EQ(summary.error(), c.text_start + expected + ", получено " + got + ")");
    EXPECT_EQ(profile_dirs(), std::vector<std::filesystem::path>{});
  }
}

TEST_F(NewProfileImport, CancelsLeaveNoProfile) {
  const std::string big = bytes_of(400000);
  // The cancel is issued before the answer starts. 400000 bytes in pieces of 16384 make 25 pieces,
  // about 120 ms, so the transfer is still running when it has to stop.
  server.route("/f/big.jar", [&](const FakeRequest&) {
    cancel_running_downloads();
    return FakeResponse{.body = big, .trickle_bytes = 16384, .trickle_interval = std::chrono::milliseconds(5)};
  });
  const json index = {{"files", {file_entry("mods/big.jar", server.url("/f/big.jar"), big)}}};
  const std::vector<testing::PackEntry> overrides = {{"overrides/config/a.txt", "a"}, {"overrides/config/b.txt", "b"}};
  struct Case {
    std::string name;
    std::function<void()> before;
    std::string on_event;  // the phase whose event sets the flag
    // Requests for big.jar: 0 proves that the import stopped before the download phase.
    std::size_t requests;
  };
  // A flag set beforehand must be honoured, not cleared at the start of the import. The last case
  // sets nothing itself, since the route's handler does the cancelling.
  const std::vector<Case> cases = {
      {"flag already set", [] { download_cancel_flag() = true; }, "", 0},
      {"during the overrides", [] {}, "overrides", 0},
      {"during a download", [] {}, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag stays set after a cancelled case and would end the next one early.
    download_cancel_flag() = false;
    server.clear_log();
    events.seen.clear();
    c.before();
    auto context = ctx();
    if (!c.on_event.empty()) {
      // The event is recorded first and the flag set after it, so the import meets the cancel on
      // returning from its own "overrides" event.
      context.events = [&, sink = context.events](std::string_view event, std::string_view payload) {
        sink(event, payload);
        if (json::parse(payload).at("phase") == c.on_event) download_cancel_flag() = true;
      };
    }
    auto summary = import_mrpack_as_new_profile(context, pack(index, overrides).native(), std::nullopt);
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error(), "Загрузка отменена пользователем");
    EXPECT_EQ(profile_dirs(), std::vector<std::filesystem::path>{});
    EXPECT_EQ(server.count("/f/big.jar"), c.requests);
  }
}

TEST_F(NewProfileImport, UnreadablePacksLeaveNoProfile) {
  // Valid in itself, so the cases that misplace or rename it fail for its location or spelling
  // alone.
  const std::string index = R"({"name":"x"})";
  struct Case {
    std::string name;
    // A function, so a pack is written when its case runs and not while the table is built.
    std::function<std::filesystem::path()> make;
    std::string text_start;
  };
  // The index counts only at the root of the archive and in this exact spelling. A file address
  // that names a host is treated like a missing file.
  const std::vector<Case> cases = {
      {"missing", [&] { return home.path() / "nope.mrpack"; }, "Файл .mrpack не найден"},
      {"another host", [&] { return std::filesystem::path("file://server/p.mrpack"); }, "Файл .mrpack не найден"},
      {"not a ZIP",
       [&] {
         testing::write_file(home.path() / "packs/text.mrpack", "hello");
         return home.path() / "packs/text.mrpack";
       },
       "Ошибка чтения .mrpack: "},
      {"a folder", [&] { return home.path(); }, "Ошибка чтения .mrpack: "},
      {"no entries", [&] { return pack(std::nullopt); }, "В .mrpack нет modrinth.index.json"},
      {"index only in a folder", [&] { return pack(std::nullopt, {{"pack/modrinth.index.json", index}}); },
       "В .mrpack нет modrinth.index.json"},
      {"index in capitals", [&] { return pack(std::nullopt, {{"Modrinth.index.json", index}}); },
       "В .mrpack нет modrinth.index.json"},
      {"index not JSON", [&] { return pack(std::nullopt, {{"modrinth.index.json", "{"}}); },
       "Ошибка разбора modrinth.index.json: EOF while parsing an object at line 1 column 1"},
      {"index not UTF-8", [&] { return pack(std::nullopt, {{"modrinth.index.json", "{\"name\":\"\xff\"}"}}); },
       "Ошибка чтения modrinth.index.json: "},
      {"index with a bad checksum",
       [&] { return raw_pack({{.name = "modrinth.index.json", .data = index, .bad_crc = true}}); },
       "Ошибка чтения modrinth.index.json: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.seen.clear();
    auto summary = import_mrpack_as_new_profile(ctx(), c.make().native(), std::nullopt);
    ASSERT_FALSE(summary);
    EXPECT_TRUE(summary.error().starts_with(c.text_start)) << summary.error();
    EXPECT_EQ(profile_dirs(), std::vector<std::filesystem::path>{});
    // These failures come before the overrides phase is announced, so "start" is the one event.
    EXPECT_EQ(progress(), std::vector<json>{row("start")});
  }
}

TEST_F(NewProfileImport, OverrideNamesOfOtherShapes) {
  // The archive reader turns backslashes in names into "/", so names written on Windows land like
  // any other; a damaged override stops the import with its text and leaves no profile.
  const auto path = raw_pack({
      {.name = "modrinth.index.json", .data = "{}"},
      {.name = "overrides\\config\\win.txt", .data = "win"},
      {.name = "overrides/config\\mixed.txt", .data = "mixed"},
      {.name = "overrides/config/ok.txt", .data = "ok"},
  });
  // A local file address is accepted in place of a plain path, and "{}" is enough of an index to
  // make a profile.
  auto summary = import_mrpack_as_new_profile(ctx(), "file://" + path.native(), std::nullopt);
  ASSERT_TRUE(summary) << summary.error();
  ASSERT_EQ(profile_dirs().size(), 1u);
  const auto dir = profile_dirs().front();
  EXPECT_EQ(files_below(dir / "config"), (std::vector<std::string>{"mixed.txt", "ok.txt", "win.txt"}));
  EXPECT_EQ(read_file(dir / "config/ok.txt"), "ok");

  // The same name comes twice, first intact and then with a wrong checksum: a good copy does not
  // make up for the damaged one.
  const auto damaged = raw_pack({
      {.name = "modrinth.index.json", .data = "{}"},
      {.name = "overrides/config/ok.txt", .data = "ok"},
      {.name = "overrides/config/ok.txt", .data = "damaged", .bad_crc = true},
  }, "damaged.mrpack");
  auto refused = import_mrpack_as_new_profile(ctx(), "file://" + damaged.native(), std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Ошибка распаковки override: ")) << refused.error();
  // The failed import removes its own folder and leaves the earlier profile alone.
  EXPECT_EQ(profile_dirs(), std::vector<std::filesystem::path>{dir});
}

}  // namespace
}  // namespace tarnwick::modpacks
