/*
 * Checks how the platform's base address is chosen and cleaned, how proxy addresses are built from
 * it, and how the shared HTTP clients are set up. The address tests change process-wide state,
 * namely environment variables and the working folder, so the fixture resets both around each
 * test. The client tests use the same fixture: one looks for a ".env" file above the working
 * folder, the other sends real requests to a local fake server and reads back its log.
 */
#include "services/settings/platform_address.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "core/dotenv.hpp"
#include "core/http.hpp"
#include "fakes/fake_server.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::settings {
namespace {

namespace stdfs = std::filesystem;

// Runs each test in an empty temporary folder with neither address variable set, so no ".env"
// of the machine takes part.
class PlatformAddress : public ::testing::Test {
 protected:
  // The old folder has to be saved before the switch, since TearDown returns to it.
  void SetUp() override {
    old_cwd_ = stdfs::current_path();
    stdfs::current_path(tmp_.path());
    clear();
  }
  // Runs before the members are destroyed, so the process has left the temporary folder by the
  // time tmp_ goes away.
  void TearDown() override { stdfs::current_path(old_cwd_); }
  void clear() {
    env_.unset("PLATFORM_API_BASE_URL");
    env_.unset("VITE_API_BASE_URL");
  }
  testing::EnvGuard env_;
  testing::TempDir tmp_{"platform"};
  stdfs::path old_cwd_;
};

TEST_F(PlatformAddress, EnvironmentPrecedenceAndTrimming) {
  const std::string fallback(default_platform_api_base_url());
  // The rows below compare against this fallback as it stands, so it must already have the form
  // that the cleaning produces.
  ASSERT_FALSE(fallback.empty());
  ASSERT_FALSE(fallback.ends_with('/'));
  struct Case {
    std::optional<std::string> platform, vite;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, fallback},
      {"https://api.example.test", "https://vite.example.test", "https://api.example.test"},
      {"   ", "https://vite.example.test", fallback},  // set but blank: no fall-through
      {"", "https://vite.example.test", fallback},
      {std::nullopt, "  https://vite.example.test///  ", "https://vite.example.test"},
      {"/", std::nullopt, fallback},
      {"https://h.test/api/v2/", std::nullopt, "https://h.test/api/v2"},
      {"\t\xE2\x80\x83https://h.test//\n", std::nullopt, "https://h.test"},  // Unicode white space
      {"https://h.test/ /", std::nullopt, "https://h.test/ "},             // uncovered space stays
      {"\xff\xfe", "https://vite.example.test", "https://vite.example.test"},  // not Unicode
  };
  for (const auto& c : cases) {
    // Without this, a variable set by the previous row would leak into a row that leaves it unset.
    clear();
    if (c.platform) env_.set("PLATFORM_API_BASE_URL", *c.platform);
    if (c.vite) env_.set("VITE_API_BASE_URL", *c.vite);
    EXPECT_EQ(platform_api_base_url(), c.expected) << c.platform.value_or("<unset>") << " / " << c.vite.value_or("<unset>");
  }
}

// The file is rewritten within one process, so an address remembered from the first call would
// fail the second check.
TEST_F(PlatformAddress, ChangedEnvFileTakesEffectAtTheNextCall) {
  testing::write_file(tmp_ / ".env", "PLATFORM_API_BASE_URL=https://one.test/\n");
  EXPECT_EQ(platform_api_base_url(), "https://one.test");
  testing::write_file(tmp_ / ".env", "PLATFORM_API_BASE_URL=https://two.test\n");
  EXPECT_EQ(platform_api_base_url(), "https://two.test");
}

TEST_F(PlatformAddress, ProxyFetchEncoding) {
  env_.set("PLATFORM_API_BASE_URL", "https://api.example.test/");
  struct Case {
    std::string target, encoded;
  };
  // Each byte outside letters, digits and "-._~" becomes a percent sign and two uppercase hex
  // digits, so a two-byte letter gives two groups. An existing %2F becomes %252F, which decodes
  // once to the original target.
  const Case cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b/c?d=e", "a%20b%2Fc%3Fd%3De"},
      {"\xC3\xA9", "%C3%A9"},
      {"https://x.test/p?q=1&r=%2F", "https%3A%2F%2Fx.test%2Fp%3Fq%3D1%26r%3D%252F"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform_proxy_fetch_url(c.target), "https://api.example.test/integrations/proxy/fetch?url=" + c.encoded);
  }
}

TEST_F(PlatformAddress, ClientBuildersLoadTheNearestEnvFileWithoutReplacing) {
  stdfs::create_directories(tmp_ / "a" / "b");
  testing::write_file(tmp_ / ".env", "TARNWICK_TEST_FROM_ENV=loaded\nTARNWICK_TEST_KEPT=from-file\n");
  env_.set("TARNWICK_TEST_KEPT", "from-process");
  env_.unset("TARNWICK_TEST_FROM_ENV");
  // The ".env" file lies two levels up, so it is found only by searching the parent folders.
  stdfs::current_path(tmp_ / "a" / "b");
  (void)http::shared_http_client();
  EXPECT_EQ(dotenv::get_env("TARNWICK_TEST_FROM_ENV"), "loaded");
  // A variable the process already has wins over the file.
  EXPECT_EQ(dotenv::get_env("TARNWICK_TEST_KEPT"), "from-process");
}

TEST_F(PlatformAddress, BothSharedClientsSendTheBrowserUserAgent) {
  fakes::FakeServer server;
  server.route("/ua", fakes::FakeResponse{.body = "ok"});
  auto general = http::shared_http_client();
  auto http1 = http::shared_http1_client();
  EXPECT_FALSE(general.config().http1_only);
  EXPECT_TRUE(http1.config().http1_only);
  for (const auto* client : {&general, &http1}) {
    EXPECT_EQ(client->config().total_timeout, std::chrono::seconds(300));
    EXPECT_EQ(client->config().connect_timeout, std::chrono::seconds(30));
    auto r = http::send(*client, http::get(server.url("/ua")));
    ASSERT_TRUE(r) << r.error();
    // The general client is not limited to HTTP/1, yet it too ends up with version 11 against this
    // server.
    EXPECT_EQ(r->http_version, 11);
  }
  auto log = server.requests();
  ASSERT_EQ(log.size(), 2u);
  for (const auto& req : log) EXPECT_EQ(req.header("User-Agent"), http::kBrowserUserAgent);
}

}  // namespace
}  // namespace tarnwick::settings
