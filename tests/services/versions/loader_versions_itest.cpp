/*
 * Points the version list and NeoForge metadata fetches at a local fake server and checks the
 * rows, the errors and the requests made. A list call goes from the loader name to the official
 * manifest, then to the loader's own list if it has one; for vanilla it mixes in custom rows found
 * on disk. Retry pauses reach a vector through the source's callback, so they can be checked
 * without sleeping. The command test passes no source and sets the server addresses through
 * environment variables. The metadata tests follow a path of their own: the direct host first,
 * then a proxy.
 */
#include "services/versions/loader_versions.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "commands/version_commands.hpp"
#include "fakes/fake_server.hpp"
#include "fakes/real_version_list.hpp"
#include "services/versions/manifest_text.hpp"
#include "support/command_runner.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::versions {
namespace {

using namespace std::chrono_literals;
namespace fsys = std::filesystem;
using Ids = std::vector<std::string>;

// Gives [{"version":"1.21","stable":true},...] with a comma before each entry but the first; no
// versions give "[]". The ids are pasted in unescaped.
std::string game_list(const Ids& versions) {
  std::string out = "[";
  for (std::size_t i = 0; i < versions.size(); ++i)
    out += (i ? "," : "") + std::string(R"({"version":")") + versions[i] + R"(","stable":true})";
  return out + "]";
}

// The standard leaves the file clock's epoch open, so Unix seconds have to go through from_sys and
// not straight into a file_time_type.
fsys::file_time_type at_utc(std::int64_t unix_seconds) {
  return fsys::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(unix_seconds)));
}

// Member order matters: served builds its description URLs from the server's address, so server
// has to be declared first. The sources made here hold this in their callback and must not outlive
// the fixture.
struct LoaderListFixture : ::testing::Test {
  fakes::FakeServer server;
  testing::TempDir home{"versions"};
  Folders folders = testing::folders_under(home.path());
  std::vector<std::chrono::milliseconds> waits;

  // The real list as it stood when 1.21 was newest.
  nlohmann::json served =
      fakes::real_version_list("1.21", [this](const std::string& id) { return description_url(id); });

  // The manifest is routed as finished text. A later change to served would not reach the server,
  // so tests that want another list route the path again.
  LoaderListFixture() { server.route(std::string(kManifestPath), {.body = served.dump()}); }
  std::string description_url(const std::string& id) const { return server.url("/v/" + id + ".json"); }
  // The served ids of the given types, in the service's order (newest first).
  Ids served_of(std::initializer_list<std::string_view> types) const {
    Ids out;
    for (const auto& v : served["versions"])
      if (std::ranges::find(types, v["type"].get<std::string>()) != types.end())
        out.push_back(v["id"].get<std::string>());
    return out;
  }
  fsys::path versions() const { return folders.data / "game" / "versions"; }
  // Each call makes a new source with a new client. The manifest and both loader lists come from
  // the one server and are told apart by path. The callback notes the pause and returns at once.
  LoaderListSource source() {
    return LoaderListSource{
        ManifestSource{http::Client{}, server.url(), [this](std::chrono::milliseconds d) { waits.push_back(d); }},
        server.url("/fabric"), server.url("/quilt")};
  }
  // Keeps the ids in their order and passes an error on unchanged. Tests that look at types, times
  // or URLs call fetch_versions_for_loader themselves.
  std::expected<Ids, std::string> ids(std::string_view loader, bool snapshots, bool alpha) {
    auto rows = fetch_versions_for_loader(folders, source(), loader, snapshots, alpha);
    if (!rows) return std::unexpected(rows.error());
    Ids out;
    for (const auto& r : *rows) out.push_back(r.id);
    return out;
  }
  // versions/<name>/ with the given files in it.
  void version(std::string_view name, std::initializer_list<std::string_view> files) {
    // The folder is made before the loop, so an empty file list still leaves one behind.
    fsys::create_directories(versions() / name);
    for (std::string_view f : files) testing::write_file(versions() / name / f, "{}");
  }
};

TEST_F(LoaderListFixture, SwitchesFilterTheOfficialRows) {
  server.route("/fabric/v2/versions/game", {.body = game_list({"1.21", "24w14a", "b1.7.3", "9.9"})});
  server.route("/quilt/v3/versions/game", {.body = game_list({"1.20", "a1.0.4"})});
  struct Case {
    std::string_view loader;
    bool snapshots, alpha;
    Ids want;
  };
  // Loader names match in any letter case. With both switches off, the four fabric entries shrink
  // to 1.21; with both on, three remain, since 9.9 is missing from the manifest.
  const Case cases[] = {
      {"vanilla", false, false, served_of({"release"})},
      {"vanilla", true, false, served_of({"release", "snapshot"})},
      {"vanilla", false, true, served_of({"release", "old_beta", "old_alpha"})},
      // A version the loader lists but the switches hide stays hidden; one the official list lacks never shows.
      {"fabric", false, false, {"1.21"}},
      {"Fabric", true, true, {"1.21", "24w14a", "b1.7.3"}},
      {"QUILT", false, true, {"1.20", "a1.0.4"}},
  };
  for (const Case& c : cases) {
    auto got = ids(c.loader, c.snapshots, c.alpha);
    ASSERT_TRUE(got) << c.loader << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.loader << " " << c.snapshots << c.alpha;
  }
  // Two fabric cases make two requests, so the loader list is not kept between calls. The manifest
  // is asked for once per case, six times in all, and the vanilla cases add no loader request.
  EXPECT_EQ(server.count("/fabric/v2/versions/game"), 2u);
  EXPECT_EQ(server.count("/quilt/v3/versions/game"), 1u);
  EXPECT_EQ(server.count(kManifestPath), 6u);
  const Ids releases = served_of({"release"});
  // The expected rows above come from the same helper and the same data, so the fixed numbers here
  // guard against that helper returning too little.
  ASSERT_EQ(releases.size(), 87u);
  EXPECT_EQ(Ids(releases.begin(), releases.begin() + 3), (Ids{"1.21", "1.20.6", "1.20.5"}));
  EXPECT_EQ(served_of({"old_beta", "old_alpha"}).front(), "b1.8.1");
}

// Deliberately not a real answer: the service's types are "release", "snapshot", "old_beta" and
// "old_alpha"; a made-up "alpha" goes with the old ones, and any other type is never listed.
TEST_F(LoaderListFixture, MadeUpTypesFollowTheSwitches) {
  using testing::manifest_entry;
  server.route(std::string(kManifestPath),
               {.body = testing::made_up_manifest({manifest_entry("exp-1", "experiment", "2025-01-01T00:00:00+00:00"),
                                                   manifest_entry("1.20", "release", "2023-06-02T08:36:17+00:00"),
                                                   manifest_entry("x1", "alpha", "2009-01-01T00:00:00+00:00")})});
  server.route("/fabric/v2/versions/game", {.body = game_list({"exp-1", "x1", "1.20"})});
  EXPECT_EQ(ids("vanilla", true, false).value(), (Ids{"1.20"}));
  EXPECT_EQ(ids("vanilla", true, true).value(), (Ids{"1.20", "x1"}));
  // Fabric lists x1 ahead of 1.20, yet the rows keep the official order, newest first.
  EXPECT_EQ(ids("fabric", true, true).value(), (Ids{"1.20", "x1"}));
}

TEST_F(LoaderListFixture, LoaderNamesAndFailuresInTheirOrder) {
  // Forge is refused before anything is fetched, showing the name as typed.
  EXPECT_EQ(ids("Forge", false, false).error(),
            "Для загрузчика Forge используйте fetch_forge_versions или fetch_neoforge_versions");
  EXPECT_EQ(ids("NEOFORGE", false, false).error(),
            "Для загрузчика NEOFORGE используйте fetch_forge_versions или fetch_neoforge_versions");
  EXPECT_TRUE(server.requests().empty());
  // Any other name waits for the manifest; a blank around a name is not trimmed.
  EXPECT_EQ(ids(" fabric", false, false).error(), "Неизвестный загрузчик:  fabric");
  // One request in total: the two refusals before it sent none, and the unknown name was judged
  // only after this answer had come.
  EXPECT_EQ(server.count(kManifestPath), 1u);

  // The loader list: the 200-character excerpt, the lower-cased name.
  const std::string bad = "[{\"version\":\"1.21\"},{\"name\":\"" + std::string(300, 'y') + "\"}]";
  server.route("/fabric/v2/versions/game", {.body = bad});
  EXPECT_EQ(ids("FABRIC", false, false).error(),
            "Ошибка разбора списка версий для fabric: " +
                json::from_text<std::vector<LoaderMetaGameVersion>>(bad).error() + ". Первые символы: " + bad.substr(0, 200));
  // Pins the start of the parser's message, which the comparison above takes from the parser
  // itself.
  EXPECT_TRUE(json::from_text<std::vector<LoaderMetaGameVersion>>(bad).error().starts_with("missing field `version`"));
  server.route("/quilt/v3/versions/game", fakes::FakeResponse{.status = 403, .body = "no"});
  auto refused = ids("quilt", false, false);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Ошибка загрузки списка версий для quilt: HTTP 403")) << refused.error();
  // A 403 is final: one request and no retry.
  EXPECT_EQ(server.count("/quilt/v3/versions/game"), 1u);

  // A manifest failure comes first, whatever the name (a broken list, deliberately not a real answer).
  server.route(std::string(kManifestPath), {.body = "{}"});
  // With a good manifest "quilt" would get as far as its 403 and "zzz" would be refused as
  // unknown; the manifest error comes before both.
  for (std::string_view name : {"quilt", "vanilla", "zzz"}) {
    auto failed = ids(name, false, false);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("Ошибка разбора манифеста версий: missing field `versions`")) << failed.error();
  }
  // Holds for the whole test: neither a 403 nor an answer that fails to parse leads to a pause.
  EXPECT_TRUE(waits.empty());
}

TEST_F(LoaderListFixture, LoaderListRetriedOnServerErrors) {
  std::vector<fakes::FakeResponse> flaky(5, fakes::FakeResponse{.status = 503});
  flaky.push_back({.body = game_list({"1.20"})});
  server.route_sequence("/fabric/v2/versions/game", flaky);
  EXPECT_EQ(ids("fabric", false, false).value(), (Ids{"1.20"}));
  EXPECT_EQ(server.count("/fabric/v2/versions/game"), 6u);
  // One request and five retries make the six, with the pause doubling from 1 s to 16 s. The 31 s
  // in total are noted, not slept.
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{1s, 2s, 4s, 8s, 16s}));
}

TEST_F(LoaderListFixture, CustomRowsSortAmongOfficialOnesByTheirRealTime) {
  // A folder gives a custom row if it holds a JSON of its own name and its id is either not
  // official or marked by .custom.
  version("my-pack", {"my-pack.json"});               // not an official id: custom without a marker
  version("1.20", {"1.20.json", "1.20.jar"});         // an installed official version
  version("24w14a", {"24w14a.json", ".custom"});      // an imported version under a snapshot's id
  version("old-one", {"old-one.json"});
  // The next four folders and the loose file give no rows: two have loader profile names, one
  // holds a profile.json, one lacks a JSON of its own name, and loose.json is in no folder.
  version("fabric-loader-0.16.5-1.21", {"fabric-loader-0.16.5-1.21.json"});
  version("1.21-forge-51.0.1", {"1.21-forge-51.0.1.json"});
  version("with-profile", {"with-profile.json", "profile.json"});
  version("no-json", {"no-json.jar"});
  testing::write_file(versions() / "loose.json", "{}");
  // Set after the files are written, because a write would renew the time. The time of a version's
  // JSON becomes the release time of its row.
  fsys::last_write_time(versions() / "my-pack" / "my-pack.json", at_utc(1735787045));  // 2025-01-02T03:04:05Z
  fsys::last_write_time(versions() / "24w14a" / "24w14a.json", at_utc(1700000000));    // 2023-11-14T22:13:20Z
  fsys::last_write_time(versions() / "old-one" / "old-one.json", at_utc(946684800));   // 2000-01-01T00:00:00Z

  auto rows = fetch_versions_for_loader(folders, source(), "vanilla", false, false);
  ASSERT_TRUE(rows) << rows.error();
  Ids got;
  // Putting four fields into one string lets a single comparison cover the row. Custom rows have
  // an empty URL, hence the "[]".
  for (const auto& r : *rows) got.push_back(r.id + " " + r.version_type + " " + r.release_time + " [" + r.url + "]");
  const auto official = [&](std::string id, std::string time) {
    return id + " release " + time + " [" + description_url(id) + "]";
  };
  // Every release and the three custom rows, each custom row between the releases of its time.
  ASSERT_EQ(got.size(), served_of({"release"}).size() + 3);
  EXPECT_EQ(Ids(got.begin(), got.begin() + 2), (Ids{"my-pack custom 2025-01-02T03:04:05+00:00 []",
                                                    official("1.21", "2024-06-13T08:24:03+00:00")}));
  // The row is dated by its file, 2023-11-14, and not by the snapshot whose id it bears, so it
  // falls between 1.20.3 of December and 1.20.2 of September.
  const auto imported = std::ranges::find(got, "24w14a custom 2023-11-14T22:13:20+00:00 []");
  ASSERT_NE(imported, got.end());
  EXPECT_EQ(*std::prev(imported), official("1.20.3", "2023-12-04T12:10:32+00:00"));
  EXPECT_EQ(*std::next(imported), official("1.20.2", "2023-09-20T09:02:57+00:00"));
  // The 1.20 folder has an official id and no marker, so its row stays a release with the
  // manifest's time and URL.
  EXPECT_NE(std::ranges::find(got, official("1.20", "2023-06-02T08:36:17+00:00")), got.end());
  EXPECT_EQ(Ids(got.end() - 2, got.end()),
            (Ids{official("1.0", "2011-11-17T22:00:00+00:00"), "old-one custom 2000-01-01T00:00:00+00:00 []"}));
  // With snapshots shown the official row stands in the custom one's place.
  auto snapshot = fetch_versions_for_loader(folders, source(), "vanilla", true, false);
  ASSERT_TRUE(snapshot) << snapshot.error();
  // Two extra rows and not three, as 24w14a is now among the official ones and must not be listed
  // twice.
  EXPECT_EQ(snapshot->size(), served_of({"release", "snapshot"}).size() + 2);
  EXPECT_EQ(snapshot->front().id, "my-pack");
  EXPECT_EQ(snapshot->back().id, "old-one");
  EXPECT_EQ(std::ranges::count(*snapshot, std::string("24w14a"), &VersionListEntry::id), 1);
  EXPECT_EQ(std::ranges::find(*snapshot, std::string("24w14a"), &VersionListEntry::id)->version_type, "snapshot");
  // Loaders never get custom rows.
  EXPECT_EQ(server.count("/fabric/v2/versions/game"), 0u);
  // Fabric's list names "my-pack" here, and it still does not show, because the rows are drawn
  // from the manifest.
  server.route("/fabric/v2/versions/game", {.body = game_list({"my-pack", "1.20"})});
  EXPECT_EQ(ids("fabric", false, false).value(), (Ids{"1.20"}));

  // Custom rows alone: by id descending.
  auto custom = list_custom_version_rows(folders, {"1.20", "24w14a"});
  ASSERT_TRUE(custom) << custom.error();
  Ids custom_ids;
  for (const auto& r : *custom) custom_ids.push_back(r.id);
  // Text order, not time: old-one comes first though its file is dated 2000, and 24w14a comes last
  // because digits sort below letters.
  EXPECT_EQ(custom_ids, (Ids{"old-one", "my-pack", "24w14a"}));
}

TEST(ReleaseTimeText, ManifestFormInUtc) {
  EXPECT_EQ(release_time_text(at_utc(0)), "1970-01-01T00:00:00+00:00");
  // The 999 ms past the second are cut off, not rounded up.
  EXPECT_EQ(release_time_text(at_utc(1718267043) + 999ms), "2024-06-13T08:24:03+00:00");
  // A time before 1970 gives no text at all, not a negative or clamped date.
  EXPECT_EQ(release_time_text(at_utc(-1)), std::nullopt);
}

// A missing versions folder counts as having no custom versions, not as a failure.
TEST_F(LoaderListFixture, MissingVersionsFolderGivesTheOfficialRows) {
  ASSERT_FALSE(fsys::exists(versions()));
  EXPECT_EQ(ids("vanilla", false, false).value(), served_of({"release"}));
}

TEST_F(LoaderListFixture, CommandRow) {
  testing::EnvGuard env_vars;
  // The command row is given no source, so the fake server is reached through these two variables,
  // which have to be set before the command runs.
  env_vars.set("TARNWICK_GAME_META_URL", server.url());
  env_vars.set("TARNWICK_QUILT_META_URL", server.url("/quilt"));
  server.route("/quilt/v3/versions/game", {.body = game_list({"1.20"})});
  commands::Env env;
  env.folders = folders;
  auto quilt = testing::run_command_row(commands::version_group::commands, env, "fetch_versions_for_loader",
                                        {{"loader", "quilt"}, {"showSnapshots", false}, {"showAlpha", false}});
  ASSERT_TRUE(quilt.ok) << quilt.text;
  // The arguments are in camelCase but the row's keys in snake_case. The text is compared whole,
  // so the order of the keys counts too.
  EXPECT_EQ(quilt.text,
            R"([{"id":"1.20","version_type":"release","url":")" + description_url("1.20") +
                R"(","release_time":"2023-06-02T08:36:17+00:00"}])");
  // The switches have no default: leaving showAlpha out is refused instead of being read as false.
  auto missing = testing::run_command_row(commands::version_group::commands, env, "fetch_versions_for_loader",
                                          {{"loader", "quilt"}, {"showSnapshots", false}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.text,
            "invalid args `showAlpha` for command `fetch_versions_for_loader`: command fetch_versions_for_loader "
            "missing required key showAlpha");
}

// ---- NeoForge metadata --------------------------------------------------------------------------

struct NeoForgeFixture : ::testing::Test {
  // source() passes only the "/releases" base; the fetch adds the rest, and the server answers on
  // the whole path.
  static constexpr std::string_view direct_path = "/releases/net/neoforged/neoforge/maven-metadata.xml";
  fakes::FakeServer server;
  testing::EnvGuard platform{"PLATFORM_API_BASE_URL", std::nullopt};
  std::vector<std::chrono::milliseconds> waits;
  // The proxy's address comes from this variable and not from the source, so it is pointed at the
  // same server. That needs server to be declared before the guard and already have its port.
  NeoForgeFixture() { platform.set("PLATFORM_API_BASE_URL", server.url("/api")); }
  NeoForgeSource source() {
    return NeoForgeSource{http::Client{}, server.url("/releases"),
                          [this](std::chrono::milliseconds d) { waits.push_back(d); }};
  }
  // The requests in order, as "path?query".
  std::vector<std::string> log() const {
    // The targets keep their query string, so comparing the log also checks the encoded url of a
    // proxy request.
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(r.target);
    return out;
  }
  // The direct URL travels as a query value, so ":" becomes %3A and "/" becomes %2F. The port is
  // known only once the server is up and is filled in at the call.
  std::string proxied() const {
    const std::string port = std::to_string(server.port());
    return "/api/integrations/proxy/fetch?url=http%3A%2F%2F127.0.0.1%3A" + port +
           "%2Freleases%2Fnet%2Fneoforged%2Fneoforge%2Fmaven-metadata.xml";
  }
};

TEST_F(NeoForgeFixture, DirectAnswerTakenAsItIs) {
  server.route(std::string(direct_path), {.body = "<html>not metadata</html>"});
  EXPECT_EQ(fetch_neoforge_maven_metadata(source()).value(), "<html>not metadata</html>");
  // A successful answer is not looked into, so even HTML is handed back and the proxy is not
  // asked.
  EXPECT_EQ(log(), (std::vector<std::string>{std::string(direct_path)}));
}

TEST_F(NeoForgeFixture, RefusedDirectlyThenThroughTheProxy) {
  server.route(std::string(direct_path), fakes::FakeResponse{.status = 403});
  server.route("/api/integrations/proxy/fetch", {.body = "<metadata/>"});
  EXPECT_EQ(fetch_neoforge_maven_metadata(source()).value(), "<metadata/>");
  EXPECT_EQ(log(), (std::vector<std::string>{std::string(direct_path), proxied()}));
  // A 403 goes on to the proxy at once, unlike the 503 in the next test, which is retried first.
  EXPECT_TRUE(waits.empty());
}

TEST_F(NeoForgeFixture, ServerErrorsRetriedBeforeTheProxyAndBothErrorsTold) {
  server.route(std::string(direct_path), fakes::FakeResponse{.status = 503});
  server.route("/api/integrations/proxy/fetch", fakes::FakeResponse{.status = 404});
  auto failed = fetch_neoforge_maven_metadata(source());
  ASSERT_FALSE(failed);
  // The busy host is asked six times; the proxy's 404 is final at once.
  std::vector<std::string> want(6, std::string(direct_path));
  want.push_back(proxied());
  // The comparison is in order: all six direct requests come before the single one to the proxy.
  EXPECT_EQ(log(), want);
  const std::string direct_url = server.url(direct_path);
  const std::string proxy_url = server.url(proxied());
  // Both fake answers have an empty body, so nothing follows the colon after either URL; the
  // direct error comes first and the proxy's is joined on after the semicolon.
  EXPECT_EQ(failed.error(), "Ошибка загрузки NeoForge metadata: HTTP 503 Service Unavailable для " + direct_url +
                                ": ; через серверный прокси: HTTP 404 Not Found для " + proxy_url + ": ");
  // No pause comes before the first request, so six requests mean five waits, and the proxy's 404
  // adds none.
  EXPECT_EQ(waits.size(), 5u);
}

}  // namespace
}  // namespace tarnwick::versions
