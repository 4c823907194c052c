#include "services/versions/manifest.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "commands/version_commands.hpp"
#include "core/cancel.hpp"
#include "fakes/fake_server.hpp"
#include "core/http.hpp"
#include "fakes/real_version_list.hpp"
#include "services/versions/manifest_text.hpp"
#include "support/command_runner.hpp"
#include "support/env_guard.hpp"
#include "support/sanitized.hpp"

namespace tarnwick::versions {
namespace {

using namespace std::chrono_literals;

std::string entry(std::string_view id, std::string_view type, std::string_view time) {
  return testing::manifest_entry(id, type, time);
}
std::string made_up(const std::vector<std::string>& entries) { return testing::made_up_manifest(entries); }

struct ManifestFixture : ::testing::Test {
  fakes::FakeServer server;
  std::vector<std::chrono::milliseconds> waits;
  std::string description_url(const std::string& id) { return server.url("/v/" + id + ".json"); }
  // The real list as it stood when `newest` was newest, each description at this fake.
  nlohmann::json real_list(std::string_view newest) {
    return fakes::real_version_list(newest, [this](const std::string& id) { return description_url(id); });
  }
  void serve_real(std::string_view newest) {
    server.route(std::string(kManifestPath), {.body = real_list(newest).dump()});
  }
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
  const nlohmann::json served = real_list("1.21");
  server.route(std::string(kManifestPath), {.body = served.dump()});
  auto all = fetch_all_versions(source());
  ASSERT_TRUE(all) << all.error();
  // The service lists newest first; its equal times (1.6.3 and 13w37b, 1.4.5 and 1.4.6) keep its order.
  std::vector<std::string> listed, released;
  for (const auto& v : served["versions"]) {
    listed.push_back(v["id"].get<std::string>());
    if (v["type"] == "release") released.push_back(v["id"].get<std::string>());
  }
  EXPECT_EQ(ids(*all), listed);
  EXPECT_EQ(json::to_compact((*all)[0]), R"({"id":"1.21","version_type":"release","url":")" + description_url("1.21") +
                                             R"(","release_time":"2024-06-13T08:24:03+00:00"})");
  EXPECT_EQ(json::to_compact(all->back()), R"({"id":"rd-132211","version_type":"old_alpha","url":")" +
                                               description_url("rd-132211") + R"(","release_time":"2009-05-13T20:11:00+00:00"})");
  auto releases = fetch_vanilla_releases(source());
  ASSERT_TRUE(releases) << releases.error();
  EXPECT_EQ(ids(*releases), released);
  ASSERT_EQ(released.size(), 87u);
  EXPECT_EQ(std::vector(released.begin(), released.begin() + 3), (std::vector<std::string>{"1.21", "1.20.6", "1.20.5"}));
  EXPECT_EQ(released.back(), "1.0");
  EXPECT_EQ(server.count(kManifestPath), 2u);
  EXPECT_TRUE(waits.empty());

  // 1.21 was not out yet while 1.20.1 was the newest.
  serve_real("1.20.1");
  EXPECT_EQ(find_manifest_version(source(), "1.21").error(), "Версия 1.21 не найдена в манифесте Mojang");
}

// Deliberately not a real answer: the service's list already comes newest first, with exact types
// and full times, so the sort and the reading of odd types only show on a made-up list.
TEST_F(ManifestFixture, MadeUpRowsSortByTimeAndOnlyTheExactTypeIsARelease) {
  server.route(std::string(kManifestPath),
               {.body = made_up({entry("a", "release", "2020-01-01T00:00:00+00:00"),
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

  // An empty list (the service never sends one) is no error.
  server.route(std::string(kManifestPath), {.body = R"({"versions":[]})"});
  auto empty = fetch_all_versions(source());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(find_manifest_version(source(), "1.21").error(), "Версия 1.21 не найдена в манифесте Mojang");
}

// Deliberately not real answers: broken lists for the reader's errors.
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
  flaky.push_back({.body = real_list("1.21").dump()});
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
  serve_real("1.21");
  download_cancel_flag().store(true);
  auto rows = fetch_all_versions(source());
  const bool still_set = download_cancel_flag().exchange(false);
  EXPECT_TRUE(still_set);
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(server.count(kManifestPath), 1u);
}

TEST_F(ManifestFixture, LookupByIdAndYearAlias) {
  serve_real("26.3-snapshot-9");
  struct Case {
    std::string asked, listed;
  };
  // 26.1 is listed itself; 26.1.7 and its spellings lead to the newest 26.1.<n> release (26.1.2, not
  // 26.1.2-rc-1); 26.3 has only snapshots so far, the first of them (the newest) stands for it.
  const Case cases[] = {{"26.1", "26.1"},     {"26.1.7", "26.1.2"}, {"26.1.x", "26.1.2"},          {"026.01", "26.1.2"},
                        {"26.1.2", "26.1.2"}, {"1.21", "1.21"},     {"26.3", "26.3-snapshot-9"}};
  for (const Case& c : cases) {
    auto found = find_manifest_version(source(), c.asked);
    ASSERT_TRUE(found) << c.asked << ": " << found.error();
    EXPECT_EQ(found->first, c.listed) << c.asked;
    EXPECT_EQ(found->second, description_url(c.listed)) << c.asked;
  }
  EXPECT_EQ(resolve_version_json_url(source(), "26.1.7").value(), description_url("26.1.2"));
  for (std::string_view missing : {"26", "25.9", "1.21.0", "27.1"})
    EXPECT_EQ(find_manifest_version(source(), missing).error(),
              "Версия " + std::string(missing) + " не найдена в манифесте Mojang");

  // While 26.1 was still in snapshots, 26.1 led to the newest of them.
  serve_real("26.1-snapshot-4");
  EXPECT_EQ(find_manifest_version(source(), "26.1").value().first, "26.1-snapshot-4");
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
  serve_real("1.20");
  testing::EnvGuard env_var("TARNWICK_GAME_META_URL", server.url());
  commands::Env env;
  const auto row = [&](std::string id, std::string type, std::string time) {
    return nlohmann::json{{"id", id}, {"version_type", type}, {"url", description_url(id)}, {"release_time", time}};
  };
  auto all = testing::run_command_row(commands::version_group::commands, env, "fetch_all_versions");
  ASSERT_TRUE(all.ok) << all.text;
  const auto all_rows = nlohmann::json::parse(all.text);
  ASSERT_EQ(all_rows.size(), 695u);
  EXPECT_EQ(all_rows[0], row("1.20", "release", "2023-06-02T08:36:17+00:00"));
  EXPECT_EQ(all_rows[1], row("1.20-rc1", "snapshot", "2023-05-31T12:33:33+00:00"));
  auto releases = testing::run_command_row(commands::version_group::commands, env, "fetch_vanilla_releases");
  ASSERT_TRUE(releases.ok) << releases.text;
  const auto release_rows = nlohmann::json::parse(releases.text);
  ASSERT_EQ(release_rows.size(), 80u);
  EXPECT_EQ(release_rows[0], row("1.20", "release", "2023-06-02T08:36:17+00:00"));
  EXPECT_EQ(release_rows[1], row("1.19.4", "release", "2023-03-14T12:56:18+00:00"));

  server.route(std::string(kManifestPath), fakes::FakeResponse{.status = 403});
  auto refused = testing::run_command_row(commands::version_group::commands, env, "fetch_all_versions");
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.text.starts_with("Ошибка загрузки манифеста версий: HTTP 403")) << refused.text;
  EXPECT_EQ(server.count(kManifestPath), 3u);
}

// A kB value of /proc/self/status ("VmHWM", "VmRSS") in bytes.
std::uint64_t status_bytes(std::string_view key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(std::string(key) + ":")) return std::stoull(line.substr(key.size() + 1)) * 1024;
  }
  return 0;
}

// A list that never ends (here 1 GB, sent as long as the launcher reads) breaks off at the ceiling
// of a whole answer: the command fails with a clear text, and the process's peak memory stays far
// below the size of the answer.
TEST_F(ManifestFixture, AnEndlessListFailsAtTheCeilingWithBoundedMemory) {
  std::string entries = "{\"versions\":[";
  while (entries.size() < (64u << 10)) entries += entry("1.20", "release", "2023-06-02T08:36:17+00:00") + ",";
  server.route(std::string(kManifestPath), fakes::FakeResponse{.body = entries, .repeat_to = std::uint64_t{1} << 30});
  testing::EnvGuard env_var("TARNWICK_GAME_META_URL", server.url());
  commands::Env env;
  {
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  }
  const std::uint64_t before = status_bytes("VmRSS");
  auto all = testing::run_command_row(commands::version_group::commands, env, "fetch_all_versions");
  const std::uint64_t peak = status_bytes("VmHWM");
  EXPECT_FALSE(all.ok);
  EXPECT_EQ(all.text, "Ошибка загрузки манифеста версий: Ошибка чтения ответа: answer too large");
  if (!testing::kSanitizedBuild) {
    EXPECT_LT(peak - before, 4 * http::max_whole_body_bytes) << "peak " << peak << ", before " << before;
  }
  EXPECT_EQ(server.count(kManifestPath), 1u);
}

}  // namespace
}  // namespace tarnwick::versions
