// The description fetch of a launch on the launcher's own sources: with a whole installed copy at
// hand, the first failed attempt hands over to that copy.
#include <gtest/gtest.h>

#include "core/cancel.hpp"
#include "core/service_urls.hpp"
#include "fakes/fake_server.hpp"
#include "services/launch/assembly.hpp"

namespace tarnwick::launch {
namespace {

TEST(LaunchInstalledCopyFetch, TheFirstFailedAttemptHandsOverToTheCopy) {
  fakes::FakeServer server;
  server.route("/busy.json", fakes::FakeResponse{.status = 503, .body = "busy"});
  server.route("/ok.json", fakes::FakeResponse{.body = "{}"});
  const VersionSources sources = default_version_sources(CancelToken::own());
  ASSERT_TRUE(sources.fetch_text_while_reachable);
  auto busy = sources.fetch_text_while_reachable(server.url("/busy.json"));
  ASSERT_FALSE(busy);
  EXPECT_EQ(server.count("/busy.json"), 1u);
  EXPECT_EQ(sources.fetch_text_while_reachable(server.url("/ok.json")).value_or(""), "{}");
}

}  // namespace
}  // namespace tarnwick::launch
