/*
 * Drives the HTTP client against a fake server that can delay, trickle, cut off or garble its
 * answers. Tests set up routes, send requests, then compare the response with the server's own log
 * of requests and connections. Failures come in two kinds: send() returns an error when no usable
 * answer arrived, while a response with body_error set means that the head came through and the
 * body did not finish.
 */
#include "core/http.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "fakes/fake_server.hpp"
#include "fakes/tls_hello_recorder.hpp"

namespace tarnwick::http {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using fakes::FakeServer;
using namespace std::chrono_literals;

// Starts from the shared configuration, so the tests run with its settings and change only the
// stall limit. The default of 30 s is far above the longest delay used with this client, 5 s, so
// it does not end a test by itself.
Client test_client(std::chrono::milliseconds stall = 30s) {
  auto c = shared_client_config();
  c.stall_timeout = stall;
  return Client(c);
}

TEST(HttpClient, SendsUserAgentHeadersAndBodies) {
  FakeServer server;
  server.route("/echo", FakeResponse{.body = "ok"});
  Client client = test_client();

  ASSERT_TRUE(send(client, get(server.url("/echo?a=1&b=2"))));
  Request own = get(server.url("/echo"));
  // Replaces the browser-like default, which the first request, sent without this header, still
  // carries.
  set_header(own, "User-Agent", "Tarnwick/1.0");
  set_bearer(own, "secret-token");
  ASSERT_TRUE(send(client, own));
  Request json = post(server.url("/echo"));
  set_json_body(json, nlohmann::json{{"name", "Стив"}, {"n", 1}});
  ASSERT_TRUE(send(client, json));
  Request form = post(server.url("/echo"));
  set_form_body(form, {{"grant_type", "authorization_code"}, {"code", "a b&c=d/é"}});
  ASSERT_TRUE(send(client, form));

  auto log = server.requests();
  // Stops here if a request is missing, since the checks below index the log in the order of
  // sending.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].target, "/echo?a=1&b=2");
  EXPECT_EQ(log[0].query, "a=1&b=2");
  EXPECT_EQ(log[0].header("User-Agent"), kBrowserUserAgent);
  EXPECT_EQ(log[1].header("User-Agent"), "Tarnwick/1.0");
  EXPECT_EQ(log[1].header("Authorization"), "Bearer secret-token");
  EXPECT_EQ(log[2].method, "POST");
  EXPECT_EQ(log[2].header("Content-Type"), "application/json");
  // Compared as parsed JSON, so spacing and the order of keys do not matter.
  EXPECT_EQ(nlohmann::json::parse(log[2].body), (nlohmann::json{{"name", "Стив"}, {"n", 1}}));
  EXPECT_EQ(log[3].header("Content-Type"), "application/x-www-form-urlencoded");
  // Pairs keep their order. A space becomes "+", while "&", "=" and "/" are escaped so that they
  // cannot split the form, and "é" is written as its two UTF-8 bytes, %C3%A9.
  EXPECT_EQ(log[3].body, "grant_type=authorization_code&code=a+b%26c%3Dd%2F%C3%A9");
}

TEST(HttpClient, RequestsWithoutABodyKeepTheirMethod) {
  FakeServer server;
  server.route("/none", FakeResponse{.body = "ok"});
  Client client = test_client();
  for (const char* method : {"POST", "PATCH", "DELETE", "PUT"}) {
    Request r = get(server.url("/none"));
    // Changes only the method of a GET request, so no body is ever set.
    r.method = method;
    ASSERT_TRUE(send(client, r)) << method;
  }
  auto log = server.requests();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].method, "POST");
  // An empty POST still has to state its length, as a server may refuse one without it with status
  // 411.
  EXPECT_EQ(log[0].header("Content-Length"), "0");
  EXPECT_FALSE(log[0].has_header("Content-Type"));
  EXPECT_EQ(log[1].method, "PATCH");
  EXPECT_EQ(log[2].method, "DELETE");
  EXPECT_EQ(log[3].method, "PUT");
}

TEST(HttpClient, FollowsRedirectsAndReportsStatusAndHeaders) {
  FakeServer server;
  // The Location is relative and has to be resolved against the URL of the first request;
  // effective_url below shows the result.
  server.route("/old", FakeResponse{.status = 302, .headers = {{"Location", "/new"}}});
  server.route("/new", FakeResponse{.status = 201, .headers = {{"X-Thing", "yes"}}, .body = "moved"});
  auto resp = send(test_client(), get(server.url("/old")));
  ASSERT_TRUE(resp) << resp.error();
  EXPECT_EQ(resp->status, 201);
  EXPECT_EQ(resp->body, "moved");
  // Header lookup ignores case: the server sent "X-Thing".
  EXPECT_EQ(resp->header("x-thing"), "yes");
  EXPECT_EQ(resp->effective_url, server.url("/new"));
  EXPECT_FALSE(resp->header("Location"));  // the redirect's head is not mixed in
}

// The phrase is looked up from the number alone and does not depend on what a server sent.
// Unlisted codes keep their number and get a fixed text, as 299 shows.
TEST(HttpClient, ReasonPhrases) {
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(503), "503 Service Unavailable");
  EXPECT_EQ(status_text(429), "429 Too Many Requests");
  EXPECT_EQ(status_text(418), "418 I'm a teapot");
  EXPECT_EQ(status_text(203), "203 Non Authoritative Information");
  EXPECT_EQ(status_text(499), "499 <unknown status code>");
  EXPECT_EQ(status_text(299), "299 <unknown status code>");
}

TEST(HttpClient, DecodesBodiesByCharset) {
  struct Case {
    std::string bytes, content_type, expected;
  };
  // A UTF-8 byte order mark wins over the named charset and is removed. Otherwise the charset of
  // the content type decides, with quotes and upper case accepted; without one, or with an unknown
  // one, the bytes are read as UTF-8. Invalid bytes become U+FFFD, written here as EF BF BD: FF FE
  // gives two of them, the cut sequence E2 82 only one.
  const Case cases[] = {
      {"plain", "", "plain"},
      {"\xd0\x9f\xd1\x80\xd0\xb8", "application/json", "При"},
      {"ok\xff\xfe!", "text/plain; charset=utf-8", "ok\xEF\xBF\xBD\xEF\xBF\xBD!"},
      {"\xe2\x82", "text/plain", "\xEF\xBF\xBD"},  // a cut sequence is one replacement
      {"\xcf\xf0\xe8", "text/plain; charset=windows-1251", "При"},
      {"\xcf\xf0\xe8", "text/plain; charset=\"CP1251\"", "При"},
      {"caf\xe9", "text/html; charset=ISO-8859-1", "café"},
      {"\x80", "text/plain; charset=latin1", "€"},  // read as windows-1252, as browsers do
      {"\xef\xbb\xbfwith bom", "text/plain; charset=windows-1251", "with bom"},
      {"abc\xff", "text/plain; charset=no-such-charset", "abc\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_text(c.bytes, c.content_type), c.expected) << c.content_type;

  FakeServer server;
  server.route("/t", FakeResponse{.headers = {{"Content-Type", "text/plain; charset=windows-1251"}}, .body = "\xcf\xf0\xe8"});
  auto resp = send(test_client(), get(server.url("/t")));
  ASSERT_TRUE(resp);
  // Takes the charset from the response's own Content-Type header.
  EXPECT_EQ(body_text(*resp), "При");
}

TEST(HttpClient, StreamsChunksAndStopsWhenTheReceiverSaysSo) {
  FakeServer server;
  const std::string body(300000, 'x');
  // 300000 bytes in pieces of 50000 make six sends with pauses between them, so the receiver
  // should be called more than once.
  server.route("/big", FakeResponse{.body = body, .trickle_bytes = 50000, .trickle_interval = 5ms});
  std::string got;
  int chunks = 0;
  Request r = get(server.url("/big"));
  r.on_chunk = [&](const Response& head, std::string_view c) {
    // The head is complete before the first chunk arrives, so a receiver can already decide by
    // status.
    EXPECT_EQ(head.status, 200);
    got.append(c);
    ++chunks;
    return true;
  };
  auto resp = send(test_client(), r);
  ASSERT_TRUE(resp);
  EXPECT_FALSE(resp->body_error);
  // Chunks handed to the receiver are not collected in body as well.
  EXPECT_TRUE(resp->body.empty());
  EXPECT_EQ(got, body);
  EXPECT_GT(chunks, 1);

  r.on_chunk = [](const Response&, std::string_view) { return false; };
  auto stopped = send(test_client(), r);
  // Stopping from the receiver is not a failed send: the head is returned, and body_error tells
  // that the body is incomplete.
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->status, 200);
  EXPECT_TRUE(stopped->body_error);
}

TEST(HttpClient, BodyCutOffMidStreamIsABodyError) {
  FakeServer server;
  server.route("/cut", FakeResponse{.body = std::string(100000, 'y'), .cut_after = 40000});
  auto resp = send(test_client(), get(server.url("/cut")));
  ASSERT_TRUE(resp);
  EXPECT_EQ(resp->status, 200);
  ASSERT_TRUE(resp->body_error);
  // Only an upper bound, as the amount that got through before the cut is not fixed.
  EXPECT_LE(resp->body.size(), 40000u);
}

TEST(HttpClient, StalledDownloadsAbortWhileSlowMovingOnesComplete) {
  FakeServer server;
  // Pieces every 100 ms for 1.5 s: slower in total than both limits below, but always moving.
  server.route("/moving", FakeResponse{.body = std::string(1500, 'm'), .trickle_bytes = 100, .trickle_interval = 100ms});
  // A pause of 3 s in the middle: longer than the stall limit.
  server.route("/stalled", FakeResponse{.body = std::string(20, 's'), .trickle_bytes = 10, .trickle_interval = 3000ms});

  auto c = shared_client_config();
  c.stall_timeout = 600ms;
  // The moving download needs about 1.5 s, so its success shows that this limit does not apply to
  // a request with on_chunk. Its gaps of 100 ms stay well under the 600 ms stall limit.
  c.total_timeout = 800ms;
  Client client(c);
  std::size_t received = 0;
  Request moving = get(server.url("/moving"));
  moving.on_chunk = [&](const Response&, std::string_view chunk) {
    received += chunk.size();
    return true;
  };
  auto ok = send(client, moving);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_FALSE(ok->body_error) << *ok->body_error;
  EXPECT_EQ(received, 1500u);

  Request stalled = get(server.url("/stalled"));
  stalled.on_chunk = [](const Response&, std::string_view) { return true; };
  auto t0 = std::chrono::steady_clock::now();
  auto cut = send(client, stalled);
  ASSERT_TRUE(cut);
  ASSERT_TRUE(cut->body_error);
  EXPECT_NE(cut->body_error->find("no data received"), std::string::npos) << *cut->body_error;
  // Less than the pause of 3 s, so the stall limit ended the transfer and not the server's next
  // piece.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2900ms);

  // A body read whole keeps the total limit.
  auto whole = send(client, get(server.url("/moving")));
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->body_error);
}

TEST(HttpClient, CancelFlagStopsAWaitingTransfer) {
  FakeServer server;
  server.route("/slow", FakeResponse{.body = "late", .delay = 5000ms});
  // The request holds only a pointer to this flag, so it has to outlive send().
  std::atomic<bool> cancel{false};
  std::thread t([&] {
    std::this_thread::sleep_for(200ms);
    cancel = true;
  });
  Request r = get(server.url("/slow"));
  r.cancel = &cancel;
  auto start = std::chrono::steady_clock::now();
  auto resp = send(test_client(), r);
  // Joined before the first ASSERT: returning early with a thread still joinable would end the
  // whole process.
  t.join();
  ASSERT_FALSE(resp);
  EXPECT_EQ(resp.error(), "transfer cancelled");
  // The answer is due after 5 s, so the flag must be noticed while no data arrives.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4000ms);
}

TEST(HttpClient, NoAnswerIsAnError) {
  FakeServer server;
  server.route("/garbage", FakeResponse{.raw = "HTTP/1.1 abc\r\nthis is no header\r\n\r\n"});
  server.route("/silent", FakeResponse{.raw = ""});
  EXPECT_FALSE(send(test_client(), get(server.url("/garbage"))));
  EXPECT_FALSE(send(test_client(), get(server.url("/silent"))));
  // Nothing is expected to listen on port 1, so the connection is refused and the error must carry
  // a text.
  auto refused = send(test_client(), get("http://127.0.0.1:1/x"));
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());
  EXPECT_FALSE(send(test_client(), get("file:///etc/passwd")));  // only http and https
}

TEST(HttpClient, Http1OnlyClientAndConnectionReuse) {
  FakeServer server;
  server.route("/v", FakeResponse{.body = "v"});
  auto c = shared_client_config();
  c.http1_only = true;
  Client client(c);
  for (int i = 0; i < 3; ++i) {
    auto resp = send(client, get(server.url("/v")));
    ASSERT_TRUE(resp);
    // Versions are coded as two digits: 11 is HTTP/1.1.
    EXPECT_EQ(resp->http_version, 11);
  }
  for (const auto& r : server.requests()) {
    EXPECT_EQ(r.version, 11u);
    // These two headers would ask for a switch to HTTP/2 on an unencrypted connection, which this
    // client must not do.
    EXPECT_FALSE(r.has_header("Upgrade"));
    EXPECT_FALSE(r.has_header("HTTP2-Settings"));
  }
  EXPECT_EQ(server.connections(), 1u);  // one connection for the three requests
}

TEST(HttpClient, OnlyTheGeneralClientOffersHttp2) {
  fakes::TlsHelloRecorder tls;
  auto general = shared_client_config();
  auto http1 = shared_client_config();
  http1.http1_only = true;
  // Both fail on the self-signed certificate, after their offers were seen.
  EXPECT_FALSE(send(Client(general), get(tls.url("/"))));
  EXPECT_FALSE(send(Client(http1), get(tls.url("/"))));
  // Waits for both hellos before reading them. They are expected in the order of sending, so
  // offers[0] belongs to the general client.
  ASSERT_TRUE(tls.wait_for_hellos(2));
  auto offers = tls.alpn_offers();
  EXPECT_EQ(offers[0], (std::vector<std::string>{"h2", "http/1.1"}));
  EXPECT_EQ(offers[1], (std::vector<std::string>{"http/1.1"}));
}

TEST(HttpClient, OneClientServesManyThreadsAtOnce) {
  FakeServer server;
  // The delay keeps requests open long enough for the eight threads to overlap.
  server.route("/slow", FakeResponse{.body = "done", .delay = 150ms});
  Client client = test_client();
  std::atomic<int> ok{0};
  for (int round = 0; round < 2; ++round) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&] {
        auto r = send(client, get(server.url("/slow")));
        if (r && r->body == "done") ++ok;
      });
    }
    for (auto& t : threads) t.join();
  }
  // Two rounds of eight requests.
  EXPECT_EQ(ok.load(), 16);
  // More than one request at a time shows that the shared client does not make its callers queue.
  EXPECT_GT(server.max_in_flight(), 1);
  // The second round reuses the first round's connections.
  EXPECT_LE(server.connections(), 8u);
}

}  // namespace
}  // namespace tarnwick::http
