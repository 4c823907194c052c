// The authlib-injector agent: the kept jar, the metadata sources in order, the release feed, and the
// checks that keep truncated, foreign and mismatching files out of the data folder.
#include "services/ely/authlib_injector.hpp"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdio>

#include "core/zip.hpp"
#include "fakes/fake_server.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::ely {
namespace {

namespace stdfs = std::filesystem;
using fakes::FakeResponse;

std::string jar_bytes(const testing::TempDir& dir, std::string_view manifest) {
  const stdfs::path p = dir / "fixture.jar";
  auto w = zip::Writer::create(p);
  EXPECT_TRUE(w);
  EXPECT_TRUE(w->add_bytes("META-INF/MANIFEST.MF", manifest));
  EXPECT_TRUE(w->add_bytes("moe/yushi/authlibinjector/Premain.class", std::string(4000, 'x')));
  EXPECT_TRUE(w->finish());
  std::string bytes = *testing::read_file(p);
  stdfs::remove(p);
  return bytes;
}

std::string sha256_of(std::string_view bytes) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_sha256(), nullptr);
  std::string out;
  char hex[3];
  for (unsigned i = 0; i < n; ++i) {
    std::snprintf(hex, sizeof hex, "%02X", d[i]);
    out += hex;
  }
  return out;
}

std::string meta_for(const std::string& url, std::string_view sha256 = "") {
  if (sha256.empty()) return R"({"build_number":53,"download_url":")" + url + R"("})";
  return R"({"download_url":")" + url + R"(","checksums":{"sha256":")" + std::string(sha256) + R"("}})";
}

struct AuthlibTest : ::testing::Test {
  testing::TempDir home{"authlib"};
  Folders folders = testing::folders_under(home.path());
  stdfs::path jar = folders.data / "authlib" / "authlib-injector.jar";
  fakes::FakeServer server;
  AuthlibSources sources{{server.url("/meta1"), server.url("/meta2")}, server.url("/feed")};
  const std::string good = jar_bytes(home, "Manifest-Version: 1.0\r\nPremain-Class: moe.yushi.authlibinjector.Premain\r\n\r\n");
  const std::string no_premain = jar_bytes(home, "Manifest-Version: 1.0\r\nMain-Class: x.Main\r\n\r\n");

  // Every file of the authlib folder: nothing half-written may stay beside the jar.
  std::vector<std::string> authlib_files() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : stdfs::directory_iterator(jar.parent_path(), ec)) out.push_back(e.path().filename().string());
    return out;
  }
  void expect_only_good_jar() const {
    EXPECT_EQ(testing::read_file(jar), good);
    EXPECT_EQ(authlib_files(), std::vector<std::string>{"authlib-injector.jar"});
  }
};

TEST_F(AuthlibTest, AGoodKeptJarIsUsedWithoutAnyRequest) {
  testing::write_file(jar, good);
  auto got = ensure_authlib_injector(folders, sources);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, jar);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(authlib_agent_argument(*got), "-javaagent:" + jar.string() + "=ely.by");

  EXPECT_EQ(ensure_authlib_injector(Folders{}, sources).error(), "Не удалось получить папку данных");
}

TEST_F(AuthlibTest, AKeptFileThatIsNoAgentJarIsFetchedAgain) {
  server.route("/meta1", FakeResponse{.body = meta_for(server.url("/a.jar"))});
  server.route("/a.jar", FakeResponse{.body = good});
  const std::pair<const char*, std::string> cases[] = {
      {"one byte", "P"},
      {"not a zip", "<html>hello</html>"},
      {"truncated jar", good.substr(0, good.size() / 2)},
      {"no Premain-Class", no_premain},
  };
  for (const auto& [what, bytes] : cases) {
    testing::write_file(jar, bytes);
    server.clear_log();
    auto got = ensure_authlib_injector(folders, sources);
    ASSERT_TRUE(got) << what << ": " << got.error();
    EXPECT_EQ(server.count("/a.jar"), 1u) << what;
    expect_only_good_jar();
  }
}

TEST_F(AuthlibTest, TheSourcesAreTriedInOrderFromTheAddressTable) {
  testing::EnvGuard env;
  env.set("TARNWICK_AUTHLIB_META_URL", server.url("/host"));
  env.set("TARNWICK_AUTHLIB_MIRROR_URL", server.url("/mirror"));
  env.set("TARNWICK_RELEASES_API_URL", server.url("/api"));
  server.route("/host/artifact/latest.json", FakeResponse{.status = 503, .body = "busy"});
  server.route("/mirror/mirrors/authlib-injector/artifact/latest.json", FakeResponse{.body = meta_for(server.url("/m.jar"))});
  server.route("/m.jar", FakeResponse{.body = good});

  auto got = ensure_authlib_injector(folders);
  ASSERT_TRUE(got) << got.error();
  expect_only_good_jar();
  std::vector<std::string> paths;
  for (auto& r : server.requests()) paths.push_back(r.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/host/artifact/latest.json",
                                             "/mirror/mirrors/authlib-injector/artifact/latest.json", "/m.jar"}));
  EXPECT_EQ(default_authlib_sources().release_feed, server.url("/api/repos/yushijinhun/authlib-injector/releases/latest"));
}

TEST_F(AuthlibTest, AChecksumMismatchIsRefusedAndTheNextSourceServes) {
  server.route("/meta1", FakeResponse{.body = meta_for(server.url("/a.jar"), sha256_of("other bytes"))});
  server.route("/meta2", FakeResponse{.body = meta_for(server.url("/a.jar"), sha256_of(good))});  // upper-case hex
  server.route("/a.jar", FakeResponse{.body = good});
  auto got = ensure_authlib_injector(folders, sources);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(server.count("/a.jar"), 2u);
  EXPECT_EQ(server.count("/feed"), 0u);
  expect_only_good_jar();

  // With every source refusing, the checksum is what the combined text names.
  stdfs::remove(jar);
  server.route("/meta2", FakeResponse{.body = meta_for(server.url("/a.jar"), sha256_of("other bytes"))});
  server.route("/feed", FakeResponse{.status = 403, .body = "rate limited"});
  EXPECT_EQ(ensure_authlib_injector(folders, sources).error(),
            "Не удалось скачать authlib-injector (зеркала: Контрольная сумма файла с " + server.url("/meta2") +
                " не совпадает с SHA-256 из метаданных.; GitHub: GitHub API latest release: 403 Forbidden — rate limited)");
  EXPECT_TRUE(authlib_files().empty());
}

TEST_F(AuthlibTest, TheReleaseFeedServesWhenBothSourcesFail) {
  server.route("/meta1", FakeResponse{.body = meta_for(server.url("/page"))});
  server.route("/meta2", FakeResponse{.body = meta_for(server.url("/foreign.jar"))});
  server.route("/page", FakeResponse{.body = "<!DOCTYPE html><p>mirror page</p>"});
  server.route("/foreign.jar", FakeResponse{.body = no_premain});
  server.route("/feed", FakeResponse{.body = R"({"tag_name":"v1.2.5","assets":[
      {"name":"authlib-injector.jar.sha256","browser_download_url":"x"},
      {"name":"README.txt","browser_download_url":"y"},
      {"name":"Authlib-Injector-1.2.5.JAR","browser_download_url":")" + server.url("/r.jar") + R"("}]})"});
  server.route("/r.jar", FakeResponse{.body = good});
  auto got = ensure_authlib_injector(folders, sources);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(server.count("/page"), 1u);
  EXPECT_EQ(server.count("/foreign.jar"), 1u);
  expect_only_good_jar();
}

TEST_F(AuthlibTest, FailuresNameTheLastMirrorErrorAndTheFeedError) {
  const std::string unreachable = "http://127.0.0.1:1/feed";
  server.route("/meta1", FakeResponse{.body = meta_for(server.url("/a.jar"))});
  server.route("/a.jar", FakeResponse{.status = 404});
  struct Case {
    const char* what;
    FakeResponse meta2;
    std::string feed_url;
    FakeResponse feed;
    std::string expected_start;
  };
  const Case cases[] = {
      {"mirror refuses, no jar asset", {.status = 502, .body = "bad gw"}, "", {.body = R"({"assets":[{"name":"a.zip","browser_download_url":"z"}]})"},
       "Не удалось скачать authlib-injector (зеркала: authlib-injector latest meta: 502 Bad Gateway — bad gw; GitHub: "
       "В релизе не найден authlib-injector.jar)"},
      {"mirror metadata without download_url, feed not JSON", {.body = R"({"url":"x"})"}, "", {.body = "<html>"},
       "Не удалось скачать authlib-injector (зеркала: Ошибка парсинга authlib-injector latest meta: missing field "
       "`download_url`"},
      {"mirror download 404, feed unreachable", {.body = meta_for(server.url("/a.jar"))}, unreachable, {},
       "Не удалось скачать authlib-injector (зеркала: authlib-injector download 404 Not Found: ; GitHub: error sending "
       "request for url (" + unreachable + "): "},
      {"feed gives a page for the jar", {.status = 500}, "", {.body = R"({"assets":[{"name":"authlib-injector-1.jar","browser_download_url":")" + server.url("/page") + R"("}]})"},
       "Скачанный файл не является корректным JAR."},
  };
  server.route("/page", FakeResponse{.body = "<html>"});
  for (const Case& c : cases) {
    server.route("/meta2", c.meta2);
    server.route("/feed", c.feed);
    AuthlibSources s = sources;
    if (!c.feed_url.empty()) s.release_feed = c.feed_url;
    auto got = ensure_authlib_injector(folders, s);
    ASSERT_FALSE(got) << c.what;
    EXPECT_TRUE(got.error().starts_with(c.expected_start)) << c.what << "\n  got: " << got.error();
    EXPECT_TRUE(authlib_files().empty()) << c.what;
  }
}

TEST_F(AuthlibTest, DownloadBytesWordsItsThreeFailures) {
  const http::Client client = authlib_http_client();
  server.route("/missing", FakeResponse{.status = 404});
  server.route("/cut", FakeResponse{.body = std::string(5000, 'x'), .cut_after = 100});
  server.route("/empty", FakeResponse{});
  EXPECT_EQ(download_authlib_injector_bytes(client, server.url("/missing")).error(), "authlib-injector download 404 Not Found: ");
  EXPECT_TRUE(download_authlib_injector_bytes(client, server.url("/cut")).error().starts_with("authlib-injector download body: "));
  EXPECT_EQ(download_authlib_injector_bytes(client, server.url("/empty")), std::string());
  const std::string unreachable = "http://127.0.0.1:1/x?y=1";
  EXPECT_TRUE(download_authlib_injector_bytes(client, unreachable)
                  .error()
                  .starts_with("error sending request for url (" + unreachable + "): "));
}

}  // namespace
}  // namespace tarnwick::ely
