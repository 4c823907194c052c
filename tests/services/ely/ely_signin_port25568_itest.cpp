// The Ely.by browser sign-in on the real listener port: the browser's redirect on both loopback
// addresses, the requests the listener answers and waits on, the error redirect, a busy port and
// the time limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "commands/ely_commands.hpp"
#include "core/json.hpp"
#include "services/accounts/oauth_loopback.hpp"
#include "services/ely/browser_sign_in.hpp"
#include "services/ely/ely_oauth_fake.hpp"
#include "support/command_runner.hpp"
#include "support/env_guard.hpp"
#include "support/loopback_client.hpp"

namespace tarnwick::ely {
namespace {

using namespace testing_ely;
using tarnwick::testing::connect_loopback;
using tarnwick::testing::ipv6_loopback;

constexpr std::string_view kDoneBody =
    "<h3>Авторизация завершена.</h3><p>Можно закрыть эту вкладку и вернуться в лаунчер.</p>";
const std::string kStray =
    ely_html_answer("Ошибка", "<h3>Ошибка</h3><p>Этот запрос не относится ко входу, которого ждёт лаунчер.</p>");

std::optional<std::string> send(std::string_view request, bool ipv6 = false) {
  return tarnwick::testing::http_exchange(request, ely_oauth_port, ipv6);
}
std::string get(std::string_view target, bool ipv6 = false) {
  return send("GET " + std::string(target) + " HTTP/1.1\r\nHost: localhost:25568\r\n\r\n", ipv6)
      .value_or("<no connection>");
}

bool port_free() {
  auto fd = accounts::loopback::bind_loopback(ely_oauth_port, accounts::loopback::Family::ipv4);
  if (!fd) return false;
  ::close(*fd);
  return true;
}

struct ListenerTest : ::testing::Test {
  ElyOAuthFake fake;
  void TearDown() override {
    stop_ely_oauth_listener();
    wait_for_ely_listeners_end();
    (void)take_pending_ely_oauth_state();
  }
  // Starts a sign-in and answers its state.
  std::string start(ElyListenerConfig config = {}) {
    const std::string url = start_ely_oauth(fake.context(), config);
    return *ely_oauth_query_param(url.substr(url.find('?') + 1), "state");
  }
};

TEST_F(ListenerTest, TheCallbackOnAnyPathCompletesTheSignInAnswersThePageAndEnds) {
  struct Case {
    const char* path;
    bool ipv6;
  };
  const Case cases[] = {{"/callback", false}, {"/somewhere/else", false}, {"/callback", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.ipv6 && !ipv6_loopback()) continue;  // the listener serves IPv4 alone here
    fake.server.clear_log();
    const std::string state = start();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(get(std::string(c.path) + "?code=a%2Bb+c&state=" + state, c.ipv6), ely_html_answer("Готово", kDoneBody));
    wait_for_ely_listeners_end();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(port_free());

    const auto token = fake.requests_to(kTokenPath);
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(token[0].body)["code"], "a+b+c");
    EXPECT_EQ(fake.requests_to(kInfoPath).size(), 1u);
    const auto events = fake.taken_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "ely-login-complete");
    EXPECT_EQ(events[0].payload, fake.signed_in_payload());
    EXPECT_EQ(fake.stored().ely_username, "ErickSkrauch");
  }
}

TEST_F(ListenerTest, WhatIsNotTheCallbackIsAnsweredOrDroppedAndTheListenerWaitsOn) {
  const std::string state = start();
  ::testing::internal::CaptureStderr();
  // Opened and closed without a word: no answer.
  const int silent = connect_loopback(ely_oauth_port);
  ASSERT_GE(silent, 0);
  ::close(silent);
  EXPECT_EQ(send("POST /callback?code=c&state=" + state + " HTTP/1.1\r\nContent-Length: 0\r\n\r\n"),
            std::string(ely_method_not_allowed_answer));
  EXPECT_EQ(get("/favicon.ico"), "");
  EXPECT_EQ(get("/callback?state=" + state), "");
  EXPECT_EQ(get("/callback?code=c"), "");
  // Not this sign-in's redirects: answered, and the pending state stays for the right one.
  EXPECT_EQ(get("/callback?error=access_denied&state=forged"), kStray);
  // Any page can send the browser here with an error and no state: it ends nothing.
  EXPECT_EQ(get("/callback?error=access_denied&error_description=gotcha"), kStray);
  EXPECT_EQ(get("/callback?code=C&state=forged"), kStray);
  EXPECT_TRUE(fake.taken_events().empty());
  EXPECT_TRUE(fake.server.requests().empty());

  EXPECT_EQ(get("/callback?code=C&state=" + state), ely_html_answer("Готово", kDoneBody));
  wait_for_ely_listeners_end();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[ElyAuth] Process: No Query\n[ElyAuth] Process: No code\n[ElyAuth] Process: No state\n"
            "[ElyAuth] Process: Unexpected state\n[ElyAuth] Process: Unexpected state\n"
            "[ElyAuth] Process: Unexpected state\n");
  const auto events = fake.taken_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "ely-login-complete");
}

TEST_F(ListenerTest, AnErrorRedirectSendsTheFailureShowsItEscapedAndEnds) {
  const std::string state = start();
  const std::string message = "Ely.by: access_denied \u2014 <b>no</b> & \"why\"";
  EXPECT_EQ(get("/callback?error=access_denied&error_description=%3Cb%3Eno%3C%2Fb%3E%20%26%20%22why%22&state=" + state),
            ely_html_answer("Ошибка", "<h3>Ошибка</h3><p>Ely.by: access_denied \u2014 &lt;b&gt;no&lt;/b&gt; &amp; "
                                      "&quot;why&quot;</p>"));
  wait_for_ely_listeners_end();
  EXPECT_TRUE(port_free());
  const auto events = fake.taken_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "ely-login-failed");
  EXPECT_EQ(event_text(events[0]), message);
  EXPECT_EQ(take_pending_ely_oauth_state(), state);  // the state stays for a retry through the command
}

TEST_F(ListenerTest, AFailedCompletionIsLoggedSentAndShownAndEndsTheListener) {
  fake.answer(kTokenPath, {.status = 400, .body = "<bad code C0DE>"});
  const std::string state = start();
  ::testing::internal::CaptureStderr();
  const std::string text = "Ely.by OAuth2 token: 400 Bad Request \u2014 <bad code ***>";
  EXPECT_EQ(get("/callback?code=C0DE&state=" + state),
            ely_html_answer("Ошибка", "<h3>Ошибка входа</h3><p>" + html_escape(text) + "</p>"));
  wait_for_ely_listeners_end();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[ElyAuth] Callback error: " + text + "\n");
  const auto events = fake.taken_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "ely-login-failed");
  EXPECT_EQ(event_text(events[0]), text);
  EXPECT_EQ(fake.files(), "-|-");
}

// Another account on the machine holds the port on one of the addresses "localhost" names: the
// sign-in fails at its start, and its redirect can never reach that account's listener.
TEST_F(ListenerTest, APortTakenOnEitherLoopbackFailsTheSignInAndLeavesTheOtherFree) {
  using accounts::loopback::Family;
  const bool has_ipv6 = ipv6_loopback();
  for (const Family taken : {Family::ipv4, Family::ipv6}) {
    SCOPED_TRACE(taken == Family::ipv4 ? "127.0.0.1" : "[::1]");
    if (taken == Family::ipv6 && !has_ipv6) continue;
    auto holder = accounts::loopback::bind_loopback(ely_oauth_port, taken);
    ASSERT_TRUE(holder) << holder.error();
    ::testing::internal::CaptureStderr();
    start();
    const std::string busy = "Порт 25568 занят: Address already in use";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[ElyAuth] " + busy + "\n");
    auto events = fake.taken_events();
    stop_ely_oauth_listener();  // one that went on with the other address alone ends here
    wait_for_ely_listeners_end();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "ely-login-failed");
    EXPECT_EQ(event_text(events[0]), busy);
    // Nothing of the sign-in listens on the other address, and nothing came to the holder.
    const Family other = taken == Family::ipv4 ? Family::ipv6 : Family::ipv4;
    auto probe = accounts::loopback::bind_loopback(ely_oauth_port, other);
    EXPECT_TRUE(probe || (other == Family::ipv6 && !has_ipv6)) << probe.error();
    if (probe) ::close(*probe);
    ASSERT_TRUE(accounts::loopback::set_nonblocking(*holder));
    EXPECT_LT(::accept(*holder, nullptr, nullptr), 0);
    ::close(*holder);
    EXPECT_TRUE(fake.server.requests().empty());
  }
}

TEST_F(ListenerTest, TheTimeLimitEndsTheListenerOnceAndFreesThePort) {
  start({.lifetime = std::chrono::milliseconds(200)});
  wait_for_ely_listeners_end();
  EXPECT_TRUE(port_free());
  auto events = fake.taken_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "ely-login-failed");
  EXPECT_EQ(event_text(events[0]), "Таймаут");

  // A client that connects and stays silent cannot hold the listener beyond its limit; the limit is
  // then found passed at the top of the loop.
  start({.lifetime = std::chrono::milliseconds(300)});
  ::testing::internal::CaptureStderr();
  const int silent = connect_loopback(ely_oauth_port);
  ASSERT_GE(silent, 0);
  wait_for_ely_listeners_end();
  ::close(silent);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[ElyAuth] Process: Connection timed out\n");
  events = fake.taken_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(event_text(events[0]), "Время ожидания истекло.");
}

TEST_F(ListenerTest, TheCommandRowsAnswerTheAddressOfTheAddressTableAndCompleteThroughTheirEventSink) {
  tarnwick::testing::EnvGuard env{"TARNWICK_ELY_ACCOUNT_URL", fake.server.url()};
  env.set("PLATFORM_API_BASE_URL", fake.server.url("/platform/"));
  env.unset("TARNWICK_ELY_OAUTH_CLIENT_ID");
  commands::Env cmd_env;
  cmd_env.folders = fake.folders;
  cmd_env.send_event = fake.context().emit;
  const auto answer = tarnwick::testing::run_command_row(commands::ely_group::commands, cmd_env, "start_ely_oauth");
  ASSERT_TRUE(answer.ok) << answer.text;
  const std::string address = nlohmann::json::parse(answer.text).get<std::string>();
  const std::string prefix = fake.server.url() + "/oauth2/v1?client_id=" + ely_oauth_client_id() +
                             "&redirect_uri=http%3A%2F%2Flocalhost%3A25568%2Fcallback&response_type=code"
                             "&scope=minecraft_server_session%20account_info%20offline_access&state=";
  ASSERT_TRUE(address.starts_with(prefix)) << address;
  const std::string state = address.substr(prefix.size());
  EXPECT_EQ(state.size(), 32u);

  // Trying again within the first sign-in's wait: the older listener makes way, says nothing, and
  // only the newest sign-in can complete.
  ::testing::internal::CaptureStderr();
  const auto again = tarnwick::testing::run_command_row(commands::ely_group::commands, cmd_env, "start_ely_oauth");
  ASSERT_TRUE(again.ok) << again.text;
  const std::string newest = nlohmann::json::parse(again.text).get<std::string>().substr(prefix.size());
  EXPECT_NE(newest, state);
  EXPECT_EQ(get("/callback?code=C&state=" + state), kStray);
  EXPECT_TRUE(fake.taken_events().empty());

  EXPECT_EQ(get("/callback?code=C&state=" + newest), ely_html_answer("Готово", kDoneBody));
  wait_for_ely_listeners_end();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[ElyAuth] Process: Unexpected state\n");
  const auto events = fake.taken_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "ely-login-complete");
  EXPECT_EQ(events[0].payload, fake.signed_in_payload());
  EXPECT_EQ(fake.requests_to(kTokenPath).size(), 1u);
}

}  // namespace
}  // namespace tarnwick::ely
