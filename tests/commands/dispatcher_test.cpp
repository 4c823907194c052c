#include "commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "commands/args.hpp"
#include "commands/registry.hpp"
#include "commands/result.hpp"
#include "core/cancel.hpp"

namespace {

using namespace tarnwick::commands;

// Side effects of the test commands: a body that ran bumps its counter.
std::atomic<int> g_bodies{0};
std::atomic<std::thread::id> g_async_thread;

Answer sync_text(Env&, const Call& call) {
  auto name = read_arg<std::string>(call, "accountId");
  if (!name) return std::unexpected(name.error());
  ++g_bodies;
  return answer_value(*name);
}

Answer sync_two(Env&, const Call& call) {
  auto flag = read_arg<bool>(call, "enabled");
  if (!flag) return std::unexpected(flag.error());
  auto count = read_optional_arg<std::uint32_t>(call, "count");
  if (!count) return std::unexpected(count.error());
  ++g_bodies;
  return answer_value(count->value_or(*flag ? 1u : 0u));
}

Answer sync_optional(Env&, const Call& call) {
  auto nick = read_optional_arg<std::string>(call, "nickname");
  if (!nick) return std::unexpected(nick.error());
  ++g_bodies;
  return answer_value(*nick);
}

Answer sync_nothing(Env&, const Call&) { return answer_null(); }
Answer sync_fail(Env&, const Call&) { return std::unexpected(std::string("Не удалось прочитать файл")); }

boost::asio::awaitable<Answer> async_text(Env&, const Call& call) {
  g_async_thread = std::this_thread::get_id();
  auto v = read_arg<std::string>(call, "versionId");
  if (!v) co_return std::unexpected(v.error());
  ++g_bodies;
  co_return answer_value(*v);
}

constexpr CommandDef kTestCommands[] = {
    {"sync_text", Kind::sync, &sync_text},
    {"sync_two", Kind::sync, &sync_two},
    {"sync_optional", Kind::sync, &sync_optional},
    {"sync_nothing", Kind::sync, &sync_nothing},
    {"sync_fail", Kind::sync, &sync_fail},
    {"async_text", Kind::async, nullptr, &async_text},
};
constexpr CommandGroup kTestGroups[] = {CommandGroup(kTestCommands)};

struct Answers {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<bool, std::string>> got;

  Responder responder() {
    return Responder([this](bool ok, std::string text) {
      std::lock_guard lock(m);
      got.emplace_back(ok, std::move(text));
      cv.notify_all();
    });
  }
  std::pair<bool, std::string> wait_one() {
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return !got.empty(); });
    if (got.empty()) return {false, "<no answer>"};
    return got.front();
  }
};

class DispatcherTest : public ::testing::Test {
 protected:
  boost::asio::thread_pool pool{2};
  Env env;
  Dispatcher dispatcher{kTestGroups, &env};

  void SetUp() override {
    env.tasks = pool.get_executor();
    g_bodies = 0;
  }
  void TearDown() override { pool.join(); }

  // Dispatches and waits for the one answer; checks no second answer arrives.
  std::pair<bool, std::string> run(std::string cmd, nlohmann::json args, bool bytes = false) {
    Answers answers;
    Call call;
    call.cmd = std::move(cmd);
    call.args = std::move(args);
    call.bytes_payload = bytes;
    call.respond = answers.responder();
    EXPECT_TRUE(dispatch_command(dispatcher, call));
    auto a = answers.wait_one();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard lock(answers.m);
    EXPECT_EQ(answers.got.size(), 1u);
    return a;
  }
};

struct ArgCase {
  const char* what;
  const char* cmd;
  const char* args;  // JSON text
  bool bytes;
  bool ok;
  std::string answer;
};

TEST_F(DispatcherTest, ReadsArgumentsByTheRules) {
  const std::vector<ArgCase> cases = {
      {"required text", "sync_text", R"({"accountId":"a1"})", false, true, R"("a1")"},
      {"missing required key", "sync_text", R"({})", false, false,
       "invalid args `accountId` for command `sync_text`: command sync_text missing required key accountId"},
      {"snake case key is not the key", "sync_text", R"({"account_id":"a1"})", false, false,
       "invalid args `accountId` for command `sync_text`: command sync_text missing required key accountId"},
      {"null for a required text", "sync_text", R"({"accountId":null})", false, false,
       "invalid args `accountId` for command `sync_text`: invalid type: null, expected a string"},
      {"wrong type", "sync_two", R"({"enabled":5})", false, false,
       "invalid args `enabled` for command `sync_two`: invalid type: integer `5`, expected a boolean"},
      {"first bad argument decides", "sync_two", R"({"count":"x"})", false, false,
       "invalid args `enabled` for command `sync_two`: command sync_two missing required key enabled"},
      {"second argument refused", "sync_two", R"({"enabled":true,"count":-1})", false, false,
       "invalid args `count` for command `sync_two`: invalid value: integer `-1`, expected u32"},
      {"extra keys ignored", "sync_two", R"({"enabled":true,"count":7,"other":[1,2]})", false, true, "7"},
      {"optional sent as null", "sync_two", R"({"enabled":false,"count":null})", false, true, "0"},
      {"optional missing", "sync_optional", R"({})", false, true, "null"},
      {"optional null", "sync_optional", R"({"nickname":null})", false, true, "null"},
      {"optional given", "sync_optional", R"({"nickname":"Стив"})", false, true, R"("Стив")"},
      {"optional of wrong type", "sync_optional", R"({"nickname":false})", false, false,
       "invalid args `nickname` for command `sync_optional`: invalid type: boolean `false`, expected a string"},
      {"bytes payload", "sync_text", "null", true, false,
       "invalid args `accountId` for command `sync_text`: command sync_text expected a value for key accountId but "
       "the IPC call used a bytes payload"},
      {"bytes payload for an optional", "sync_optional", "null", true, false,
       "invalid args `nickname` for command `sync_optional`: command sync_optional expected a value for key nickname "
       "but the IPC call used a bytes payload"},
      {"payload that is not an object", "sync_text", "[1]", false, false,
       "invalid args `accountId` for command `sync_text`: command sync_text missing required key accountId"},
      {"nothing answers null", "sync_nothing", R"({})", false, true, "null"},
      {"body error unchanged", "sync_fail", R"({})", false, false, "Не удалось прочитать файл"},
      {"async ok", "async_text", R"({"versionId":"1.20.1"})", false, true, R"("1.20.1")"},
      {"async refusal", "async_text", R"({"versionid":"1.20.1"})", false, false,
       "invalid args `versionId` for command `async_text`: command async_text missing required key versionId"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int before = g_bodies;
    auto [ok, text] = run(c.cmd, nlohmann::json::parse(c.args), c.bytes);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(text, c.answer);
    // No body side effect on a refused argument.
    if (!c.ok && std::string_view(c.cmd) != "sync_fail") {
      EXPECT_EQ(g_bodies, before);
    }
  }
}

TEST_F(DispatcherTest, AsyncCommandRefusesInsideItsTask) {
  Answers answers;
  Call call;
  call.cmd = "async_text";
  call.args = nlohmann::json::object();
  call.respond = answers.responder();
  g_async_thread = std::thread::id{};
  EXPECT_TRUE(dispatch_command(dispatcher, call));
  auto [ok, text] = answers.wait_one();
  EXPECT_FALSE(ok);
  EXPECT_NE(text.find("missing required key versionId"), std::string::npos);
  // The task ran (and refused) on the runtime, not on the dispatching thread.
  EXPECT_NE(g_async_thread.load(), std::this_thread::get_id());
  EXPECT_NE(g_async_thread.load(), std::thread::id{});
}

TEST_F(DispatcherTest, SyncCommandAnswersBeforeDispatchReturns) {
  Answers answers;
  Call call;
  call.cmd = "sync_nothing";
  call.respond = answers.responder();
  EXPECT_TRUE(dispatch_command(dispatcher, call));
  std::lock_guard lock(answers.m);
  ASSERT_EQ(answers.got.size(), 1u);
  EXPECT_EQ(answers.got[0].second, "null");
}

TEST_F(DispatcherTest, NamesMatchExactly) {
  for (const char* name : {"Sync_text", "SYNC_TEXT", "syncText", "sync_text ", " sync_text", "sync_tex", "sync_text_",
                           "", "async_text\n"}) {
    SCOPED_TRACE(name);
    Answers answers;
    Call call;
    call.cmd = name;
    call.respond = answers.responder();
    EXPECT_FALSE(dispatch_command(dispatcher, call));
    // The call is left to the caller, unanswered.
    EXPECT_FALSE(call.respond.answered());
    call.respond.error(not_found_text(call.cmd));
    EXPECT_EQ(answers.wait_one().second, "Command " + std::string(name) + " not found");
  }
}

TEST(BuiltinCommands, StartUpRequestsAreTakenOnce) {
  Env env;
  Dispatcher dispatcher{tarnwick::commands::builtin_groups, &env};
  env.pending_launch->value = "X";
  env.pending_mrpack->value = "/home/p/pack.mrpack";
  auto take = [&](const char* cmd) {
    Answers answers;
    Call call;
    call.cmd = cmd;
    call.respond = answers.responder();
    EXPECT_TRUE(dispatch_command(dispatcher, call));
    return answers.wait_one();
  };
  EXPECT_EQ(take("take_pending_profile_launch"), std::make_pair(true, std::string(R"("X")")));
  EXPECT_EQ(take("take_pending_profile_launch"), std::make_pair(true, std::string("null")));
  EXPECT_EQ(take("take_pending_mrpack_open"), std::make_pair(true, std::string(R"("/home/p/pack.mrpack")")));
  EXPECT_EQ(take("take_pending_mrpack_open"), std::make_pair(true, std::string("null")));
}

TEST(BuiltinCommands, CancelFlagFollowsTheLastCommand) {
  Env env;
  Dispatcher dispatcher{tarnwick::commands::builtin_groups, &env};
  auto send = [&](const char* cmd) {
    Answers answers;
    Call call;
    call.cmd = cmd;
    call.respond = answers.responder();
    EXPECT_TRUE(dispatch_command(dispatcher, call));
    EXPECT_EQ(answers.wait_one(), std::make_pair(true, std::string("null")));
  };
  tarnwick::download_cancel_flag() = false;
  send("cancel_download");
  EXPECT_TRUE(tarnwick::download_cancel_flag().load());
  send("cancel_download");
  send("reset_download_cancel");
  EXPECT_FALSE(tarnwick::download_cancel_flag().load());
}

TEST(Responder, AnswersOnceAndRefusesWhenDropped) {
  std::vector<std::pair<bool, std::string>> got;
  {
    Responder r([&](bool ok, std::string t) { got.emplace_back(ok, t); });
    r.ok("1");
    r.error("again");
  }
  {
    Responder r([&](bool ok, std::string t) { got.emplace_back(ok, t); });
    Responder moved = std::move(r);
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::make_pair(true, std::string("1")));
  EXPECT_FALSE(got[1].first);
}

}  // namespace
