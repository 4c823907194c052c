#include <gtest/gtest.h>

#include "modrinth_fake.hpp"
#include "services/modrinth/dependencies.hpp"

namespace tarnwick::modrinth {
namespace {

using testing::ContentHome;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::requires_version;
using testing::version_json;

TEST(ModrinthAddress, ProjectVersionsUrlRows) {
  struct Row {
    std::string game, loader, tail;
  };
  const Row rows[] = {
      {"1.20.1", "fabric", "game_versions=%5B%221.20.1%22%5D&loaders=%5B%22fabric%22%5D"},
      {"1.20.1", "Fabric", "game_versions=%5B%221.20.1%22%5D&loaders=%5B%22Fabric%22%5D"},
      {"1.20.1", "", "game_versions=%5B%221.20.1%22%5D"},
      {"1.20.1", "   ", "game_versions=%5B%221.20.1%22%5D"},
      {"1.20.1", "Vanilla", "game_versions=%5B%221.20.1%22%5D"},
      {"1.20.1", " ANY ", "game_versions=%5B%221.20.1%22%5D"},
      {"1.\"2", "vanilla", "game_versions=%5B%221.%5C%222%22%5D"},
      {"é", "any", "game_versions=%5B%22%C3%A9%22%5D"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(modrinth_project_versions_url("B/v2", "abc", r.game, r.loader), "B/v2/project/abc/version?" + r.tail)
        << r.game << " " << r.loader;
  }
}

TEST(ModrinthRecords, DefaultsAndWholeAnswerFailures) {
  auto v = tarnwick::json::from_text<ModrinthVersion>(R"({"id":"a","project_id":"p","files":[{"id":"f","url":"u","filename":"n",
      "hashes":{"sha1":null}}],"extra":1})");
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(v->name, "");
  EXPECT_EQ(v->version_number, "");
  EXPECT_TRUE(v->dependencies.empty());
  EXPECT_FALSE(v->files[0].primary);
  EXPECT_FALSE(v->files[0].hashes.sha1);
  EXPECT_FALSE(v->files[0].hashes.sha512);
  EXPECT_EQ(v->files[0].id, "f");
  // Modrinth's documented file has no `id`.
  auto no_id = tarnwick::json::from_text<ModrinthVersion>(R"({"id":"a","project_id":"p","files":[{"url":"u","filename":"n"}]})");
  ASSERT_TRUE(no_id) << no_id.error();
  EXPECT_EQ(no_id->files[0].id, std::nullopt);
  EXPECT_FALSE(tarnwick::json::from_text<ModrinthVersion>(R"({"id":"a","project_id":"p","files":[{"url":"u"}]})"));
  for (const char* bad : {R"({"id":"a"})", R"({"id":"a","project_id":"p","id":"b"})",
                          R"({"id":"a","project_id":"p","name":null})"}) {
    EXPECT_FALSE(tarnwick::json::from_text<ModrinthVersion>(bad)) << bad;
  }
  EXPECT_FALSE(tarnwick::json::from_text<std::vector<ModrinthVersion>>(
      R"([{"id":"a","project_id":"p"},{"id":"b","project_id":"p","dependencies":[{"version_id":"x"}]}])"));
  using ByHash = std::map<std::string, ModrinthVersion>;
  EXPECT_FALSE(tarnwick::json::from_text<ByHash>(R"({"h":{"id":"b","project_id":"p","dependencies":[{"version_id":"x"}]}})"));
  EXPECT_EQ(tarnwick::json::to_compact(ModrinthHashesRequest{{"aa", "bb"}, "sha1"}), R"({"hashes":["aa","bb"],"algorithm":"sha1"})");
}

class ModrinthClient : public ContentHome {};

TEST_F(ModrinthClient, TheThreeErrorTexts) {
  std::string closed;
  {
    testing::FakeServer gone;
    closed = gone.url("/v2/x");
  }
  auto net = modrinth_get_json<ModrinthVersion>(http::shared_http_client(), closed, "ctx");
  ASSERT_FALSE(net);
  EXPECT_TRUE(net.error().starts_with("ctx: сеть: ")) << net.error();

  server.route("/v2/500", FakeResponse{.status = 500, .body = "secret body"});
  auto status = modrinth_get_json<ModrinthVersion>(http::shared_http_client(), server.url("/v2/500"), "ctx");
  EXPECT_EQ(status.error(), "ctx: Modrinth HTTP 500 Internal Server Error");

  server.route("/v2/204", FakeResponse{.status = 204});
  auto empty = modrinth_get_json<ModrinthVersion>(http::shared_http_client(), server.url("/v2/204"), "ctx");
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().starts_with("ctx: ошибка разбора JSON: ")) << empty.error();
}

TEST_F(ModrinthClient, VersionCacheRowsAndRequestHeaders) {
  server.route_sequence("/v2/version/a", {{.status = 503}, {.body = version_json("a", "u").dump()}});
  server.route("/v2/version/A", FakeResponse{.body = version_json("A", "u").dump()});
  auto c = ctx();
  VersionCache cache;
  auto failed = fetch_modrinth_version(c.client, c.api_base, cache, "a");
  EXPECT_EQ(failed.error(), "получение версии Modrinth a: Modrinth HTTP 503 Service Unavailable");
  EXPECT_TRUE(cache.empty());
  ASSERT_TRUE(fetch_modrinth_version(c.client, c.api_base, cache, "a"));
  ASSERT_TRUE(fetch_modrinth_version(c.client, c.api_base, cache, "a"));
  ASSERT_TRUE(fetch_modrinth_version(c.client, c.api_base, cache, "A"));
  EXPECT_EQ(server.count("/v2/version/a"), 2u);
  EXPECT_EQ(server.count("/v2/version/A"), 1u);
  EXPECT_EQ(cache.size(), 2u);
  for (const auto& r : server.requests()) {
    EXPECT_EQ(r.header("User-Agent"), modrinth_user_agent);
    EXPECT_FALSE(r.has_header("Accept")) << r.header("Accept");
  }
}

// The graphs below are served as one set of versions; each case names the version it resolves.
class Resolution : public ContentHome {
 protected:
  void SetUp() override {
    auto add = [&](const std::string& id, nlohmann::json deps, std::string url = "") {
      versions[id] = version_json(id, url.empty() ? "https://cdn/" + id + ".jar" : url, std::move(deps));
    };
    add("solo", nlohmann::json::array());
    add("cycA", {requires_version("cycB")});
    add("cycB", {requires_version("cycA")});
    add("A", {requires_version("B"), requires_version("C")});
    add("B", {requires_version("C")});
    add("C", nlohmann::json::array());
    add("dia", {requires_version("dB"), requires_version("dC")});
    add("dB", {requires_version("dD")});
    add("dC", {requires_version("dD")});
    add("dD", nlohmann::json::array());
    add("twice", {requires_version("u1"), requires_version("u2")});
    add("u1", nlohmann::json::array(), "https://cdn/same.jar");
    add("u2", nlohmann::json::array(), "https://cdn/same.jar");
    add("types", {requires_version("o1", "optional"), requires_version("o2", "Required"),
                  requires_version("o3", "incompatible"), requires_version("o4", "embedded")});
    add("byproject", {{{"project_id", "proj"}, {"dependency_type", "required"}}});
    add("both", {{{"version_id", "C"}, {"project_id", "proj"}, {"dependency_type", "required"}}});
    add("noproj", {{{"project_id", "empty"}, {"dependency_type", "required"}}});
    add("noids", {{{"dependency_type", "required"}}});
    add("pick1", nlohmann::json::array());
    add("pick2", nlohmann::json::array());
    versions["nofiles"] = {{"id", "nofiles"}, {"project_id", "p"}};
    versions["hashes"] = version_json("hashes", "https://cdn/h.jar", nlohmann::json::array(),
                                      {{"sha1", "  ABCDEF  "}, {"sha512", "x"}});
    versions["blankhash"] = version_json("blankhash", "https://cdn/b.jar", nlohmann::json::array(), {{"sha1", "  "}});
    server.route_prefix("/v2/version/", [this](const FakeRequest& r) {
      auto it = versions.find(r.path.substr(std::string("/v2/version/").size()));
      if (it == versions.end()) return FakeResponse{.status = 404};
      return FakeResponse{.body = it->second.dump()};
    });
    server.route_prefix("/v2/project/", [this](const FakeRequest& r) {
      queries.push_back(r.target);
      if (r.path == "/v2/project/proj/version")
        return FakeResponse{.body = testing::modrinth_project_versions_for(
                                        nlohmann::json::array({versions["pick1"], versions["pick2"]}), r)
                                        .dump()};
      return FakeResponse{.body = "[]"};
    });
  }

  std::expected<std::vector<ModrinthResolvedDownload>, std::string> resolve(std::string id, std::string loader = "fabric",
                                                                            std::string game = "1.20.1") {
    auto c = ctx();
    return resolve_modrinth_dependencies(c.client, c.api_base, id, game, loader, nullptr);
  }
  std::vector<std::string> order(const std::string& id) {
    auto list = resolve(id);
    if (!list) return {"error: " + list.error()};
    std::vector<std::string> ids;
    for (const auto& d : *list) ids.push_back(d.versionId);
    return ids;
  }

  std::map<std::string, nlohmann::json> versions;
  std::vector<std::string> queries;
};

TEST_F(Resolution, GraphsInDependencyOrderEachOnce) {
  struct Row {
    std::string id;
    std::vector<std::string> order;
  };
  const Row rows[] = {
      {"solo", {"solo"}},
      {"cycA", {"cycB", "cycA"}},
      {"A", {"C", "B", "A"}},
      {"dia", {"dD", "dB", "dC", "dia"}},
      {"twice", {"u1", "twice"}},
      {"types", {"types"}},
      {"both", {"C", "both"}},
      {"byproject", {"pick1", "byproject"}},
      {"  solo\t", {"solo"}},
  };
  for (const auto& r : rows) {
    server.clear_log();
    EXPECT_EQ(order(r.id), r.order) << r.id;
    std::map<std::string, int> per_id;
    for (const auto& q : server.requests())
      if (q.path.starts_with("/v2/version/")) ++per_id[q.path];
    for (const auto& [path, n] : per_id) EXPECT_EQ(n, 1) << r.id << " " << path;
  }
  EXPECT_EQ(queries, (std::vector<std::string>{
                         "/v2/project/proj/version?game_versions=%5B%221.20.1%22%5D&loaders=%5B%22fabric%22%5D"}));
}

TEST_F(Resolution, RecordsAndFailureTexts) {
  auto list = resolve("hashes");
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(tarnwick::json::to_compact(*list),
            R"([{"versionId":"hashes","projectId":"p-hashes","url":"https://cdn/h.jar",)"
            R"("filename":"hashes.jar","sha1":"abcdef","skipped":false}])");
  auto blank = resolve("blankhash");
  ASSERT_TRUE(blank);
  EXPECT_EQ(tarnwick::json::to_compact(blank->front()).find("sha1"), std::string::npos);

  struct Row {
    std::string id, loader, game, error;
  };
  const Row rows[] = {
      {"noproj", "fabric", "1.20.1", "Не найдена версия проекта empty для Minecraft 1.20.1 и загрузчика fabric"},
      {"noproj", "", "1.20.1", "Не найдена версия проекта empty для Minecraft 1.20.1 "},
      {"noids", "fabric", "1.20.1", "Зависимость Modrinth без version_id и project_id"},
      {"nofiles", "fabric", "1.20.1", "У версии Modrinth nofiles нет прикреплённых файлов"},
      {"missing", "fabric", "1.20.1", "получение версии Modrinth missing: Modrinth HTTP 404 Not Found"},
  };
  for (const auto& r : rows) EXPECT_EQ(resolve(r.id, r.loader, r.game).error(), r.error) << r.id;

  server.clear_log();
  EXPECT_EQ(resolve("  ", "fabric", " ").error(), "version_id не может быть пустым");
  EXPECT_EQ(resolve("solo", "fabric", " ").error(), "game_version не может быть пустым");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(Resolution, ThroughTheCommand) {
  auto a = home.run("resolve_modrinth_required_dependencies", {{"versionId", "A"}, {"gameVersion", "1.20.1"}, {"loader", ""}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(nlohmann::json::parse(a.text).size(), 3u);
  auto missing = home.run("resolve_modrinth_required_dependencies", {{"versionId", "A"}, {"gameVersion", "1.20.1"}});
  EXPECT_FALSE(missing.ok);
}

}  // namespace
}  // namespace tarnwick::modrinth
