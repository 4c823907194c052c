// The library re-check against a loopback repository through the download manager: only missing,
// empty and damaged files are fetched, a fetched file must have the published SHA-1, and the waits
// between attempts and the progress events go through the fetch's own seams.
#include <gtest/gtest.h>

#include "core/fs.hpp"
#include "core/hashing.hpp"
#include "descriptions.hpp"
#include "fakes/fake_server.hpp"
#include "launch_fixture.hpp"
#include "services/launch/libraries.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::launch {
namespace {

using tarnwick::testing::TempDir;
using tarnwick::testing::write_file;
using namespace launch::testing;

// Six libraries start in different states on disk, and the server's request log is the measure of
// which ones the re-check fetched.
TEST(LaunchLibraryRecheck, FetchesOnlyMissingEmptyOrDamagedFiles) {
  fakes::FakeServer server;
  TempDir tmp("launch-recheck");
  const auto libs = tmp / "libraries";
  const std::vector<std::string> names{"intact", "missing", "empty", "damaged", "unhashed", "mirrored"};
  std::string list;
  for (const auto& n : names) {
    const std::string body = "bytes of " + n;
    server.route("/repo/" + n + ".jar", fakes::FakeResponse{.body = body});
    // The mirrored library has no address of its own, so its file is looked up under the setup's
    // repository root by artifact path: "/mirror" plus "g/mirrored.jar".
    const std::string url = n == "mirrored" ? "" : server.url("/repo/" + n + ".jar");
    // Without a published hash there is nothing to compare with, so the unhashed file on disk
    // passes as long as it has content.
    const std::string sha1 = n == "unhashed" ? "" : hashing::sha1_hex(body);
    list += (list.empty() ? "" : ",") + lib_json("g:" + n + ":1", "g/" + n + ".jar", sha1, "", url);
  }
  // This library is allowed on windows alone while the setup below says linux. It has no route and
  // must not show up in the request log, although its file is missing.
  list += "," + lib_json("g:windows-only:1", "g/windows-only.jar", "", R"([{"action":"allow","os":{"name":"windows"}}])",
                         server.url("/repo/windows-only.jar"));
  server.route("/mirror/g/mirrored.jar", fakes::FakeResponse{.body = "bytes of mirrored"});
  const auto d = detail_from(R"({"mainClass":"M","libraries":[)" + list + "]}");
  write_file(libs / "g" / "intact.jar", "bytes of intact");
  write_file(libs / "g" / "empty.jar", "");
  write_file(libs / "g" / "damaged.jar", "bytes of something else");
  write_file(libs / "g" / "unhashed.jar", "any non-empty content");

  std::vector<std::string> lines;
  const LibrarySetup setup{libs, linux_x64, server.url("/mirror"), default_fetch_library("1.20.1", {}),
                           [&](const std::string& l) { lines.push_back(l); }};
  ASSERT_TRUE(recheck_libraries(d, setup));
  std::vector<std::string> paths;
  for (const auto& r : server.requests()) paths.push_back(r.path);
  // Requests come in the order of the description's list; intact and unhashed leave no trace
  // between the others.
  EXPECT_EQ(paths, (std::vector<std::string>{"/repo/missing.jar", "/repo/empty.jar", "/repo/damaged.jar",
                                             "/mirror/g/mirrored.jar"}));
  EXPECT_EQ(tarnwick::testing::read_file(libs / "g" / "damaged.jar"), "bytes of damaged");
  EXPECT_EQ(tarnwick::testing::read_file(libs / "g" / "unhashed.jar"), "any non-empty content");
  // One console line per fetched file, matching the four requests above.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "[Launch] Missing/corrupt library artifact, downloading: " + (libs / "g" / "missing.jar").string());

  // A second run finds everything in place.
  ASSERT_TRUE(recheck_libraries(d, setup));
  // The log was not cleared, so four still means that the second run asked for nothing.
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST(LaunchLibraryRecheck, RefusedStatusEndsTheLaunchWithTheFetchText) {
  fakes::FakeServer server;
  // A 403 is taken as final: the count of 1 below shows that it is not asked again, unlike the 503
  // in the next test.
  server.route("/repo/x.jar", fakes::FakeResponse{.status = 403, .body = "no"});
  TempDir tmp("launch-recheck-fail");
  const auto d = detail_from(R"({"mainClass":"M","libraries":[)" +
                             lib_json("g:x:1", "g/x.jar", "", "", server.url("/repo/x.jar")) + "]}");
  // The last member, the receiver of console lines, is left empty even though x.jar is missing, so
  // the re-check has to work without one.
  const LibrarySetup setup{tmp / "libraries", linux_x64, server.url(""), default_fetch_library("v", {}), {}};
  const auto r = recheck_libraries(d, setup);
  ASSERT_FALSE(r);
  // The text joins the status, the address and the response body, here "no".
  EXPECT_EQ(r.error(), "HTTP 403 Forbidden для " + server.url("/repo/x.jar") + ": no");
  EXPECT_EQ(server.count("/repo/x.jar"), 1u);
  EXPECT_FALSE(std::filesystem::exists(tmp / "libraries" / "g" / "x.jar"));
}

TEST(LaunchLibraryRecheck, RetriesWithInjectedWaitsAndReportsProgressUnderTheVersion) {
  fakes::FakeServer server;
  const std::string body = "the real jar";
  // Three answers in turn: a busy status, a body with the wrong hash, then the right one. The
  // first two must each lead to another attempt.
  server.route_sequence("/repo/y.jar", {fakes::FakeResponse{.status = 503}, fakes::FakeResponse{.body = "tampered"},
                                        fakes::FakeResponse{.body = body}});
  server.route("/repo/z.jar", fakes::FakeResponse{.body = "always tampered"});
  TempDir tmp("launch-recheck-retry");
  const auto libs = tmp / "libraries";
  std::vector<std::chrono::milliseconds> waits;
  std::vector<std::string> events;
  downloads::DownloadEnv env;
  // Recording the wait instead of sleeping keeps the test fast and lets it count the pauses.
  env.sleep = [&](std::chrono::milliseconds d) { waits.push_back(d); };
  env.events = [&](std::string_view name, std::string_view payload) {
    events.push_back(std::string(name) + " " + std::string(payload));
  };
  // The version given here comes back as version_id in the progress payload below.
  const LibrarySetup setup{libs, linux_x64, server.url(""), default_fetch_library("1.20.1", env), {}};

  const auto y = detail_from(R"({"mainClass":"M","libraries":[)" +
                             lib_json("g:y:1", "g/y.jar", hashing::sha1_hex(body), "", server.url("/repo/y.jar")) +
                             "]}");
  ASSERT_TRUE(recheck_libraries(y, setup));
  EXPECT_EQ(tarnwick::testing::read_file(libs / "g" / "y.jar"), body);
  EXPECT_EQ(server.count("/repo/y.jar"), 3u);
  EXPECT_EQ(waits.size(), 2u);  // after the 503 and after the bad hash
  ASSERT_FALSE(events.empty());
  // "the real jar" is 12 bytes. The 8 bytes of the rejected "tampered" body must not stay in the
  // count, or it would end at 20.
  EXPECT_EQ(events.back(), R"(download-progress {"version_id":"1.20.1","downloaded":12,"total":12,"percent":100.0})");

  // A file that never has its hash fails after its attempts and is not left behind.
  const std::string want = hashing::sha1_hex("something else");
  const auto z = detail_from(R"({"mainClass":"M","libraries":[)" +
                             lib_json("g:z:1", "g/z.jar", want, "", server.url("/repo/z.jar")) + "]}");
  const auto r = recheck_libraries(z, setup);
  ASSERT_FALSE(r);
  // The failure names the file, the hash it should have and the hash that arrived, so both values
  // must reach the caller.
  EXPECT_EQ(r.error(), "SHA1 не совпал для " + fs::display(libs / "g" / "z.jar") + " (ожидалось " + want +
                           ", получено " + hashing::sha1_hex("always tampered") + ")");
  // Six requests are the whole allowance for a file whose hash stays wrong.
  EXPECT_EQ(server.count("/repo/z.jar"), 6u);
  EXPECT_FALSE(std::filesystem::exists(libs / "g" / "z.jar"));
}

}  // namespace
}  // namespace tarnwick::launch
