/*
 * Exercises the retrying text download against a local fake server, and the SHA-1 helpers for
 * files and their ".sha1" neighbours. A test sets up answers for a path, calls the fetch with an
 * attempt limit and a wait function, then checks three things together: the text or error
 * returned, the waits asked for, and how many requests the server saw. As the waits are recorded
 * and not slept, back-off of over a minute costs no time. Cancelling goes through a flag shared by
 * the whole process, which the fixture therefore clears around every test.
 */
#include "core/text_fetch.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "core/cancel.hpp"
#include "core/hashing.hpp"
#include "fakes/fake_server.hpp"
#include "support/zip_fixture.hpp"

namespace tarnwick::http {
namespace {

using fakes::FakeResponse;
using fakes::FakeServer;
using namespace std::chrono_literals;

// Records the waits instead of sleeping.
struct Waits {
  std::vector<std::chrono::milliseconds> seen;
  // The returned function holds a pointer to this object, so the object must outlive the fetch
  // that uses it. As a member of the fixture it does.
  SleepFn fn() {
    return [this](std::chrono::milliseconds d) { seen.push_back(d); };
  }
};

std::vector<std::chrono::milliseconds> secs(std::initializer_list<int> s) {
  std::vector<std::chrono::milliseconds> out;
  for (int v : s) out.push_back(std::chrono::seconds(v));
  return out;
}

// GoogleTest builds a new fixture for each test, so server, client and recorded waits start fresh.
// The cancel flag does not belong to the fixture: without the reset in SetUp and TearDown, one
// cancelled test would make later downloads in the same process fail.
class TextFetch : public ::testing::Test {
 protected:
  void SetUp() override { download_cancel_flag() = false; }
  void TearDown() override { download_cancel_flag() = false; }
  FakeServer server;
  Client client{shared_client_config()};
  Waits waits;
};

TEST_F(TextFetch, RetriesThenQuotesTheLastAnswer) {
  server.route_sequence("/v.json", {{.status = 502, .body = "first"}, {.status = 429, .body = "second"},
                                    {.status = 503, .body = "third body"}});
  auto r = http_get_text(client, server.url("/v.json"), 3, waits.fn());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "HTTP 503 Service Unavailable для " + server.url("/v.json") + ": third body");
  // Three attempts have two waits between them, 1 s and 2 s; nothing is waited for after the last
  // one. Of the three answers only the 503 is quoted.
  EXPECT_EQ(waits.seen, secs({1, 2}));
  EXPECT_EQ(server.count("/v.json"), 3u);
}

// Only a 404 means "not found", and asking again cannot change it; neither can a redirect loop.
TEST_F(TextFetch, NotFoundAndRedirectLoopsAreFinal) {
  server.route("/gone", FakeResponse{.status = 404, .body = "no such file"});
  server.route("/loop", FakeResponse{.status = 302, .headers = {{"Location", "/loop"}}});
  auto gone = http_get_text(client, server.url("/gone"), 6, waits.fn());
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "HTTP 404 Not Found для " + server.url("/gone") + ": no such file");
  EXPECT_EQ(server.count("/gone"), 1u);
  auto loop = http_get_text(client, server.url("/loop"), 6, waits.fn());
  ASSERT_FALSE(loop);
  EXPECT_TRUE(loop.error().starts_with("Ошибка запроса ")) << loop.error();
  EXPECT_EQ(server.count("/loop"), 11u);  // the first request and the client's ten redirects, once
  EXPECT_TRUE(waits.seen.empty());
}

// A busy answer's Retry-After is waited for when it is longer than the back-off, never past the ceiling.
TEST_F(TextFetch, RetryAfterWithinTheCeiling) {
  // The back-off doubles with every attempt, whatever the header asked for. First 7 s beats the
  // back-off of 1 s; then 3600 s is cut to the ceiling of 64 s; then "soon" is no number, so the
  // third back-off of 4 s applies.
  server.route_sequence("/busy", {{.status = 429, .headers = {{"Retry-After", "7"}}},
                                  {.status = 503, .headers = {{"Retry-After", "3600"}}},
                                  {.status = 503, .headers = {{"Retry-After", "soon"}}},
                                  {.body = "ok"}});
  auto r = http_get_text(client, server.url("/busy"), 6, waits.fn());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(waits.seen, secs({7, 64, 4}));
}

// A document whose host goes quiet (before its head, or after it) fails as a streamed file does,
// after the stall limit and not the total time limit; the next attempt gets the answer.
TEST_F(TextFetch, AStalledDocumentFailsAfterTheStallLimit) {
  ClientConfig cfg = shared_client_config();
  // The limit is cut to 300 ms on a copy of the shared settings, far below the 20 s the server
  // stays silent, so the stall limit is what ends the attempts and the test stays short.
  cfg.stall_timeout = std::chrono::milliseconds(300);
  Client quick(cfg);
  server.route_sequence("/quiet", {{.body = "late", .delay = std::chrono::seconds(20)}, {.body = "ok"}});
  // The head and the first 10 bytes arrive, then the next piece is 20 s away. This is the silence
  // after the head, while "/quiet" above is silent before it.
  server.route("/quiet-body", FakeResponse{.body = std::string(100, 'x'), .trickle_bytes = 10,
                                           .trickle_interval = std::chrono::seconds(20)});
  auto r = http_get_text(quick, server.url("/quiet"), 2, waits.fn());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "ok");
  // A single attempt, so the read error itself comes back and no second try can hide it.
  auto cut = http_get_text(quick, server.url("/quiet-body"), 1, waits.fn());
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("Ошибка чтения ответа: no data received")) << cut.error();
}

// A cancel reaches a fetch that is waiting on a silent host at once, not at its next attempt.
TEST_F(TextFetch, CancelEndsAStalledFetchInFlight) {
  server.route("/held", FakeResponse{.body = "late", .delay = std::chrono::seconds(20)});
  const CancelToken token = CancelToken::make();
  // The thread cancels only once the server has counted the request, which puts the cancel in the
  // middle of the transfer and not before it.
  std::thread canceller([&] {
    while (server.count("/held") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cancel_running_downloads();
  });
  auto r = http_get_text(client, server.url("/held"), 6, waits.fn(), token);
  // The join must come before the first ASSERT: a failing ASSERT returns from the test, and
  // destroying a std::thread that is still joinable ends the whole program.
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kCancelledText);
  EXPECT_EQ(server.count("/held"), 1u);
  // One request and no wait show that a cancelled attempt is not taken for a failure worth
  // repeating.
  EXPECT_TRUE(waits.seen.empty());
}

TEST_F(TextFetch, ServerErrorsOnEveryAttempt) {
  server.route("/m", FakeResponse{.status = 503, .body = "busy"});
  auto r = http_get_text(client, server.url("/m"), 6, waits.fn());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "HTTP 503 Service Unavailable для " + server.url("/m") + ": busy");
  EXPECT_EQ(waits.seen, secs({1, 2, 4, 8, 16}));
  EXPECT_EQ(server.count("/m"), 6u);
}

TEST_F(TextFetch, WaitsGrowToSixtyFourSeconds) {
  server.route("/m", FakeResponse{.status = 500});
  EXPECT_FALSE(http_get_text(client, server.url("/m"), 10, waits.fn()));
  // Ten attempts make nine waits. The doubling stops at 64 s, so the last three are equal.
  EXPECT_EQ(waits.seen, secs({1, 2, 4, 8, 16, 32, 64, 64, 64}));
}

TEST_F(TextFetch, OtherStatusesAreFinalAtOnce) {
  // The body is longer than 5000 characters and ends in a marker, so an error text that shortened
  // the answer would fail the comparison.
  server.route("/f", FakeResponse{.status = 403, .body = std::string(5000, 'x') + " end"});
  // 499 has no standard reason phrase, so a fixed text stands in its place. The empty body still
  // leaves the closing ": " in the message.
  server.route("/odd", FakeResponse{.status = 499, .body = ""});
  auto r = http_get_text(client, server.url("/f"), 5, waits.fn());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "HTTP 403 Forbidden для " + server.url("/f") + ": " + std::string(5000, 'x') + " end");
  auto odd = http_get_text(client, server.url("/odd"), 5, waits.fn());
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error(), "HTTP 499 <unknown status code> для " + server.url("/odd") + ": ");
  EXPECT_TRUE(waits.seen.empty());
}

TEST_F(TextFetch, RecoversAfterRetryableAnswers) {
  // 408 is asked again just like 429 and 503. The fourth answer falls on the last attempt allowed,
  // so success there must still count.
  server.route_sequence("/r", {{.status = 503}, {.status = 429}, {.status = 408},
                               {.headers = {{"Content-Type", "application/json; charset=utf-8"}}, .body = "{\"ok\":\"да\"}"}});
  auto r = http_get_text(client, server.url("/r"), 4, waits.fn());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "{\"ok\":\"да\"}");
  EXPECT_EQ(waits.seen, secs({1, 2, 4}));
  // Plain GETs with the client's defaults only.
  for (const auto& req : server.requests()) {
    EXPECT_EQ(req.method, "GET");
    EXPECT_FALSE(req.has_header("Authorization"));
  }
}

TEST_F(TextFetch, ZeroAttemptsMeansOne) {
  server.route("/m", FakeResponse{.status = 503, .body = "x"});
  EXPECT_FALSE(http_get_text(client, server.url("/m"), 0, waits.fn()));
  // A limit of 0 is raised to 1: the request is sent once, and there is no second attempt to wait
  // for.
  EXPECT_EQ(server.count("/m"), 1u);
  EXPECT_TRUE(waits.seen.empty());
}

TEST_F(TextFetch, CancelBeforeTheFirstAttemptSendsNothing) {
  server.route("/v", FakeResponse{.body = "v"});
  // Set before the call, so the flag has to be looked at ahead of the first request, not only
  // between attempts.
  download_cancel_flag() = true;
  auto r = http_get_text(client, server.url("/v"), 3, waits.fn());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Загрузка отменена пользователем");
  EXPECT_EQ(server.count("/v"), 0u);
}

TEST_F(TextFetch, CancelDuringAWaitStopsTheNextAttempt) {
  server.route("/v", FakeResponse{.status = 503});
  std::vector<std::chrono::milliseconds> seen;
  // The wait function raises the flag itself, which places the cancel exactly between two
  // attempts. The fetch must look at the flag again after the wait, or a second request would
  // reach the server.
  auto r = http_get_text(client, server.url("/v"), 5, [&](std::chrono::milliseconds d) {
    seen.push_back(d);
    download_cancel_flag() = true;
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Загрузка отменена пользователем");
  EXPECT_EQ(seen, secs({1}));  // the wait runs to its end
  EXPECT_EQ(server.count("/v"), 1u);
}

TEST_F(TextFetch, BodyCutOffIsAskedAgain) {
  // Only 1000 of 50000 bytes arrive. The short body must not be returned as the document: the
  // attempt counts as failed and is repeated, here three times with two waits.
  server.route("/cut", FakeResponse{.body = std::string(50000, 'c'), .cut_after = 1000});
  auto r = http_get_text(client, server.url("/cut"), 3, waits.fn());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Ошибка чтения ответа: ")) << r.error();
  EXPECT_EQ(server.count("/cut"), 3u);
  EXPECT_EQ(waits.seen, secs({1, 2}));
  server.route_sequence("/cut-once", {{.body = std::string(50000, 'c'), .cut_after = 1000}, {.body = "whole"}});
  EXPECT_EQ(http_get_text(client, server.url("/cut-once"), 3, waits.fn()).value_or(""), "whole");
}

TEST_F(TextFetch, ErrorBodyThatBreaksOffIsQuotedAsUnavailable) {
  // The status already settles the outcome, so losing the body does not turn this into a read
  // error. A fixed phrase replaces the part that did arrive.
  server.route("/cut", FakeResponse{.status = 403, .body = std::string(50000, 'c'), .cut_after = 10});
  auto r = http_get_text(client, server.url("/cut"), 1, waits.fn());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "HTTP 403 Forbidden для " + server.url("/cut") + ": <тело ответа недоступно>");
}

TEST_F(TextFetch, NoAnswerOnTheLastAttempt) {
  const std::string url = "http://127.0.0.1:1/version_manifest.json";
  auto r = http_get_text(client, url, 2, waits.fn());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Ошибка запроса " + url + ": ")) << r.error();
  // The plain fetch treats a refused connection as passing trouble and tries again, hence one wait
  // between its two attempts.
  EXPECT_EQ(waits.seen, secs({1}));
}

// With a copy to fall back on: a refused connection or an unknown host name ends the fetch at the
// first attempt; a server that answers badly, or a time-out, still gets every attempt.
TEST_F(TextFetch, WhileReachableGivesUpOnlyWhenNobodyAnswers) {
  // Names under ".invalid" are reserved and never resolve, so the second address fails at name
  // lookup where the first fails at connecting.
  for (const std::string url : {"http://127.0.0.1:1/v.json", "http://no-such-host.invalid/v.json"}) {
    SCOPED_TRACE(url);
    waits.seen.clear();
    auto r = http_get_text_while_reachable(client, url, 6, waits.fn());
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Ошибка запроса " + url + ": ")) << r.error();
    EXPECT_TRUE(waits.seen.empty());
    // The plain fetch waits through its attempts for the same address.
    EXPECT_FALSE(http_get_text(client, url, 3, waits.fn()));
    EXPECT_EQ(waits.seen, secs({1, 2}));
  }
  server.route_sequence("/v.json", {{.status = 503}, {.body = "v"}});
  waits.seen.clear();
  EXPECT_EQ(http_get_text_while_reachable(client, server.url("/v.json"), 6, waits.fn()), "v");
  EXPECT_EQ(waits.seen, secs({1}));
  // The answer needs 2000 ms and the client gives up after 200 ms, so both attempts time out. The
  // one wait proves that a time-out did not end the fetch early.
  Client impatient{{.total_timeout = std::chrono::milliseconds(200)}};
  server.route("/slow", FakeResponse{.body = "late", .delay = std::chrono::milliseconds(2000)});
  waits.seen.clear();
  EXPECT_FALSE(http_get_text_while_reachable(impatient, server.url("/slow"), 2, waits.fn()));
  EXPECT_EQ(waits.seen, secs({1}));

  // The judgement rests on the wording of the error alone: failing to connect counts as
  // unreachable, running out of time does not.
  EXPECT_TRUE(is_unreachable_error("Failed to connect to 127.0.0.1 port 1 after 0 ms: Couldn't connect to server (Couldn't connect to server)"));
  EXPECT_FALSE(is_unreachable_error("Operation timed out after 200 milliseconds (Timeout was reached)"));
}

TEST_F(TextFetch, Sha1Sidecars) {
  // Exactly 40 hex digits in mixed case. The expected results are in lower case, so the sidecar's
  // hash can be compared directly with a computed one.
  const std::string hash = "0123456789ABCDEFABCD0123456789abcdefABCD";
  struct Case {
    std::string body;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {hash, "0123456789abcdefabcd0123456789abcdefabcd"},
      {"  " + hash + "  lwjgl-3.3.1.jar\n", "0123456789abcdefabcd0123456789abcdefabcd"},
      {hash + "\r\n", "0123456789abcdefabcd0123456789abcdefabcd"},
      {hash.substr(0, 39), std::nullopt},
      {"<!DOCTYPE html><html><head><title>Not here</title></head></html>", std::nullopt},
      {hash + "ff", std::nullopt},  // 42 hex digits are no SHA-1
      {"", std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string path = "/lib" + std::to_string(i) + ".jar";
    server.route(path + ".sha1", FakeResponse{.body = cases[i].body});
    // The function gets the address of the jar and adds ".sha1" itself; only the longer path has a
    // route.
    EXPECT_EQ(fetch_sha1_sidecar(client, server.url(path), waits.fn()), cases[i].expected) << cases[i].body;
  }
  // A sidecar with unusable content gives nothing at once. It was answered properly, so asking
  // again is not tried.
  EXPECT_TRUE(waits.seen.empty());

  server.route("/gone.jar.sha1", FakeResponse{.status = 404});
  EXPECT_EQ(fetch_sha1_sidecar(client, server.url("/gone.jar"), waits.fn()), std::nullopt);
  EXPECT_TRUE(waits.seen.empty());
  EXPECT_EQ(server.count("/gone.jar.sha1"), 1u);
  server.route("/busy.jar.sha1", FakeResponse{.status = 503});
  EXPECT_EQ(fetch_sha1_sidecar(client, server.url("/busy.jar"), waits.fn()), std::nullopt);
  // Two requests with one wait between them: a sidecar gets two attempts when the server is busy,
  // and then counts as absent.
  EXPECT_EQ(waits.seen, secs({1}));
  EXPECT_EQ(server.count("/busy.jar.sha1"), 2u);
}

TEST(FileSha1, HashesFilesOfEverySize) {
  testing::TempDir tmp;
  testing::write_file(tmp / "abc", "abc");
  testing::write_file(tmp / "empty", "");
  // The extra 17 bytes keep the size from being a multiple of a round read block, so the last read
  // is a partial one.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  // The first term alone would repeat every 256 bytes. The second shifts the pattern every 2048
  // bytes, so neighbouring runs differ and a block that is skipped or read twice changes the hash.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + (i >> 11));
  testing::write_file(tmp / "big", big);

  EXPECT_EQ(hashing::compute_file_sha1(tmp / "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hashing::compute_file_sha1(tmp / "empty"), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(hashing::compute_file_sha1(tmp / "big"), hashing::sha1_hex(big));

  auto missing = hashing::compute_file_sha1(tmp / "nope.jar");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Не удалось прочитать файл '" + (tmp / "nope.jar").string() + "' для SHA1: No such file or directory");
  // On Linux a directory can be opened for reading and only the read fails, so the error has to be
  // noticed there too and not taken for the end of an empty file.
  auto dir = hashing::compute_file_sha1(tmp.path());
  EXPECT_FALSE(dir);
}

}  // namespace
}  // namespace tarnwick::http
