#include "services/versions/manifest.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "commands/version_commands.hpp"
#include "core/cancel.hpp"
#include "fakes/fake_server.hpp"
#include "services/versions/manifest_text.hpp"
#include "support/command_runner.hpp"
#include "support/env_guard.hpp"

namespace tarnwick::versions {
namespace {

using namespace std::chrono_literals;

std::string entry(std::string_view id, std::string_view type, std::string_view time) {
  return testing::manifest_entry(id, type, time);
}
std::string manifest(const std::vector<std::string>& entries) { return testing::manifest_text(entries); }

struct ManifestFixture : ::testing::Test {
  fakes::FakeServer server;
  std::vector<std::chrono::milliseconds> waits;
  ManifestSource source() {
    return ManifestSource{http::Client{}, server.url(), [this](std::chrono::milliseconds d) { waits.push_back(d); }};
  }
  std::vector<std::string> ids(const std::vector<VersionListEntry>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
  }
};

TEST_F(ManifestFixture, RowsNewestFirstAndReleasesOnly) {
  server.route(std::string(kManifestPath),
               {.body = manifest({entry("a", "release", "2020-01-01T00:00:00+00:00"),
                                  entry("b", "snapshot", "2021-01-01T00:00:00+00:00"),
                                  entry("c", "Release", "2020-01-01T00:00:00+00:00"),
                                  entry("d", "release ", "2020-01-01T00:00:00"),
                                  entry("e", "old_alpha", "2010-01-01"),
                                  entry("f", "release", "2020-01-01T00:00:00+00:00")})});
  auto all = fetch_all_versions(source());
  ASSERT_TRUE(all) << all.error();
  // Equal times keep the document's order; a time that is a prefix of another sorts after it.
  EXPECT_EQ(ids(*all), (std::vector<std::string>{"b", "a", "c", "f", "d", "e"}));
  EXPECT_EQ(json::to_compact((*all)[0]),
            R"({"id":"b","version_type":"snapshot","url":"https://meta.example/b.json","release_time":"2021-01-01T00:00:00+00:00"})");
  auto releases = fetch_vanilla_releases(source());
  ASSERT_TRUE(releases) << releases.error();
  EXPECT_EQ(ids(*releases), (std::vector<std::string>{"a", "f"}));
  EXPECT_EQ(server.count(kManifestPath), 2u);
  EXPECT_TRUE(waits.empty());

  server.route(std::string(kManifestPath), {.body = R"({"versions":[]})"});
  auto empty = fetch_all_versions(source());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(find_manifest_version(source(), "1.21").error(), "Версия 1.21 не найдена в манифесте Mojang");
}

TEST_F(ManifestFixture, ParseFailuresQuoteTheFirst200Characters) {
  // Two-byte characters: the excerpt counts characters, not bytes.
  const std::string padding(300, 'x');
  const std::string body = R"({"versions":[{"id":"1","type":"release","releaseTime":"t"}],"note":")" +
                           std::string("ж") + padding + "\"}";
  server.route(std::string(kManifestPath), {.body = body});
  auto rows = fetch_all_versions(source());
  ASSERT_FALSE(rows);
  const std::string excerpt = first_chars(body, 200);
  EXPECT_EQ(excerpt.size(), 201u);
  EXPECT_EQ(rows.error(), "Ошибка разбора манифеста версий: missing field `url` at line 1 column 58. Первые символы ответа: " +
                              excerpt);
  EXPECT_EQ(find_manifest_version(source(), "1").error(),
            "Ошибка разбора манифеста: missing field `url` at line 1 column 58");

  server.route(std::string(kManifestPath), {.body = R"({"versions":[]} [])"});
  EXPECT_EQ(fetch_all_versions(source()).error(),
            R"(Ошибка разбора манифеста версий: trailing characters at line 1 column 17. Первые символы ответа: {"versions":[]} [])");
  server.route(std::string(kManifestPath), {.body = R"({"latest":{}})"});
  EXPECT_EQ(fetch_all_versions(source()).error(),
            R"(Ошибка разбора манифеста версий: missing field `versions` at line 1 column 13. Первые символы ответа: {"latest":{}})");
}

TEST_F(ManifestFixture, RetriesServerErrorsButNotRefusals) {
  std::vector<fakes::FakeResponse> flaky(5, fakes::FakeResponse{.status = 503});
  flaky.push_back({.body = manifest({entry("1.21", "release", "2024")})});
  server.route_sequence(std::string(kManifestPath), flaky);
  auto rows = fetch_all_versions(source());
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(server.count(kManifestPath), 6u);
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{1s, 2s, 4s, 8s, 16s}));

  server.clear_log();
  waits.clear();
  server.route(std::string(kManifestPath), fakes::FakeResponse{.status = 503});
  auto failed = fetch_all_versions(source());
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Ошибка загрузки манифеста версий: HTTP 503")) << failed.error();
  EXPECT_EQ(server.count(kManifestPath), 6u);

  server.clear_log();
  server.route(std::string(kManifestPath), fakes::FakeResponse{.status = 403});
  auto refused = find_manifest_version(source(), "1.21");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Ошибка запроса манифеста: HTTP 403")) << refused.error();
  EXPECT_EQ(server.count(kManifestPath), 1u);
}

// Installs carry their own cancel tokens: a cancel (a paused or cancelled install, a cancelled pack
// import) leaves the process flag set, and the list neither fails on it nor clears it.
TEST_F(ManifestFixture, ListFetchNeitherReadsNorClearsTheCancelFlag) {
  server.route(std::string(kManifestPath), {.body = manifest({})});
  download_cancel_flag().store(true);
  auto rows = fetch_all_versions(source());
  const bool still_set = download_cancel_flag().exchange(false);
  EXPECT_TRUE(still_set);
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(server.count(kManifestPath), 1u);
}

TEST_F(ManifestFixture, LookupByIdAndYearAlias) {
  server.route(std::string(kManifestPath),
               {.body = manifest({entry("26.1-snapshot-4", "snapshot", "2026-03"), entry("26.1.2", "release", "2026-05"),
                                  entry("26.1.10", "release", "2026-06"), entry("26.1.3-rc1", "release", "2026-04"),
                                  entry("1.21", "release", "2024")})});
  struct Case {
    std::string asked, listed;
  };
  const Case cases[] = {{"26.1", "26.1.10"}, {"26.1.7", "26.1.10"}, {"26.1.x", "26.1.10"}, {"026.01", "26.1.10"},
                        {"26.1.2", "26.1.2"}, {"1.21", "1.21"}};
  for (const Case& c : cases) {
    auto found = find_manifest_version(source(), c.asked);
    ASSERT_TRUE(found) << c.asked << ": " << found.error();
    EXPECT_EQ(found->first, c.listed) << c.asked;
    EXPECT_EQ(found->second, "https://meta.example/" + c.listed + ".json") << c.asked;
  }
  EXPECT_EQ(resolve_version_json_url(source(), "26.1").value(), "https://meta.example/26.1.10.json");
  for (std::string_view missing : {"26", "25.9", "1.21.0", "27.1"})
    EXPECT_EQ(find_manifest_version(source(), missing).error(),
              "Версия " + std::string(missing) + " не найдена в манифесте Mojang");
}

TEST(ManifestAlias, PureRule) {
  const auto v = [](std::string id, std::string type) { return ManifestVersion{id, type, "", ""}; };
  const std::vector<ManifestVersion> listed = {v("26.1.2", "release"), v("26.1.10", "release"),
                                               v("26.1.3-rc1", "release"), v("26.1-snapshot-4", "snapshot")};
  EXPECT_EQ(resolve_manifest_alias(listed, "26.1"), "26.1.10");
  const std::vector<ManifestVersion> no_release = {v("26.1.3-rc1", "release"), v("26.1-pre-1", "snapshot"),
                                                   v("26.1-snapshot-4", "snapshot"), v("26.1.5", "snapshot")};
  EXPECT_EQ(resolve_manifest_alias(no_release, "26.1"), "26.1-pre-1");
  EXPECT_EQ(resolve_manifest_alias(no_release, "26.1.5"), "26.1.5");
  EXPECT_EQ(resolve_manifest_alias(no_release, "1.21"), std::nullopt);
  EXPECT_EQ(resolve_manifest_alias(no_release, "26"), std::nullopt);
  EXPECT_EQ(resolve_manifest_alias(no_release, "26.2"), std::nullopt);
  EXPECT_EQ(resolve_manifest_alias(no_release, "+26.+1"), "26.1-pre-1");
  // Equal by the newest-first order: the first found stays.
  EXPECT_EQ(resolve_manifest_alias({v("26.1.01", "release"), v("26.1.1", "release")}, "26.1"), "26.1.1");
}

TEST_F(ManifestFixture, CommandsAnswerTheRows) {
  server.route(std::string(kManifestPath),
               {.body = manifest({entry("1.20", "release", "2023"), entry("23w01a", "snapshot", "2023-01")})});
  testing::EnvGuard env_var("TARNWICK_GAME_META_URL", server.url());
  commands::Env env;
  auto all = testing::run_command_row(commands::version_group::commands, env, "fetch_all_versions");
  ASSERT_TRUE(all.ok) << all.text;
  EXPECT_EQ(all.text,
            R"([{"id":"23w01a","version_type":"snapshot","url":"https://meta.example/23w01a.json","release_time":"2023-01"},)"
            R"({"id":"1.20","version_type":"release","url":"https://meta.example/1.20.json","release_time":"2023"}])");
  auto releases = testing::run_command_row(commands::version_group::commands, env, "fetch_vanilla_releases");
  ASSERT_TRUE(releases.ok) << releases.text;
  EXPECT_EQ(releases.text,
            R"([{"id":"1.20","version_type":"release","url":"https://meta.example/1.20.json","release_time":"2023"}])");

  server.route(std::string(kManifestPath), fakes::FakeResponse{.status = 403});
  auto refused = testing::run_command_row(commands::version_group::commands, env, "fetch_all_versions");
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.text.starts_with("Ошибка загрузки манифеста версий: HTTP 403")) << refused.text;
  EXPECT_EQ(server.count(kManifestPath), 3u);
}

}  // namespace
}  // namespace tarnwick::versions
