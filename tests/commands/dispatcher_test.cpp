/*
 * Follows a command call from its name through the table lookup and argument decoding to its body
 * and its one answer, first with small test rows and then with the launcher's own tables. A Call
 * carries the name, the JSON arguments and a Responder; dispatch_command finds the row and runs it
 * at once, on the task pool or on the blocking pool, and Answers gathers the reply across threads.
 * Counting bodies raise the shared g_bodies, so a test can tell a refused call from one that ran.
 * Window commands act on fakes that record what reached them.
 */
#include "commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "commands/executors.hpp"
#include "commands/registry.hpp"
#include "commands/plugin_commands.hpp"
#include "commands/row.hpp"
#include "commands/ts_types.hpp"
#include <boost/asio/post.hpp>
#include <future>
#include <set>
#include "core/blocking.hpp"
#include "core/cancel.hpp"

namespace {

using namespace tarnwick::commands;

// Side effects of the test commands: a body that ran bumps its counter.
std::atomic<int> g_bodies{0};

std::string sync_text(std::string_view account_id) {
  ++g_bodies;
  return std::string(account_id);
}

// The answer shows which values arrived: a given count comes back as it is, and without one the
// result is 1 or 0 after `enabled`.
std::uint32_t sync_two(bool enabled, std::optional<std::uint32_t> count) {
  ++g_bodies;
  return count.value_or(enabled ? 1u : 0u);
}

// An empty optional is answered as JSON null, so a missing nickname and a null one look the same
// to the page.
std::optional<std::string> sync_optional(std::optional<std::string_view> nickname) {
  ++g_bodies;
  if (!nickname) return std::nullopt;
  return std::string(*nickname);
}

void sync_nothing() {}
// This body runs and then fails, unlike a refused argument, and its error text must reach the page
// without any prefix.
std::expected<void, std::string> sync_fail() { return std::unexpected(std::string("Не удалось прочитать файл")); }

// The folders come from the environment, never from the call.
std::string sync_folders(const tarnwick::Folders& folders, std::string_view name) {
  return (folders.data / std::string(name)).string();
}

// A plain function, not a coroutine: its row is Kind::async, so it may block and is sent to the
// blocking pool.
std::expected<std::string, std::string> async_text(std::string_view version_id) {
  ++g_bodies;
  return std::string(version_id);
}

// Takes its list by value, because a coroutine that is resumed later must not refer to arguments
// its caller has already destroyed. Returning an awaitable is what sends its row to the task pool.
boost::asio::awaitable<std::vector<std::string>> async_awaitable(std::vector<std::string> ids) {
  ++g_bodies;
  co_return ids;
}

// Waits as a retry back-off does: a plain body that must not run on the task pool.
void waits_a_moment() { tarnwick::wait_unless_cancelled(std::chrono::milliseconds(1)); }

// The strings after each body are the JSON keys in parameter order, and a trailing ? marks a key
// that may be missing or null. sync_folders has two parameters but one key, as its folders come
// from Env. waits_a_moment is listed twice, once as an ordinary async row and once as a task row,
// so that one body can be compared on both pools.
constexpr CommandDef kTestCommands[] = {
    row<"sync_text", Kind::sync, &sync_text, "accountId">(),
    row<"sync_two", Kind::sync, &sync_two, "enabled", "count?">(),
    row<"sync_optional", Kind::sync, &sync_optional, "nickname?">(),
    row<"sync_nothing", Kind::sync, &sync_nothing>(),
    row<"sync_fail", Kind::sync, &sync_fail>(),
    row<"sync_folders", Kind::sync, &sync_folders, "name">(),
    row<"async_text", Kind::async, &async_text, "versionId">(),
    row<"async_awaitable", Kind::async, &async_awaitable, "ids">(),
    row<"async_waits", Kind::async, &waits_a_moment>(),
    task_row<"task_waits", &waits_a_moment>(),
};
constexpr CommandGroup kTestGroups[] = {CommandGroup(kTestCommands)};

// Collects the answers of one call, from whichever thread they come. The responder keeps a pointer
// to this object, and a Responder dropped unanswered still answers, so declare Answers before the
// Call: the Call is then destroyed first.
struct Answers {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<bool, std::string>> got;

  Responder responder() {
    return Responder([this](bool ok, std::string text) {
      std::lock_guard lock(m);
      got.emplace_back(ok, std::move(text));
      // Notifies while holding the lock, so a waiter cannot return and destroy this object before
      // the notification is done.
      cv.notify_all();
    });
  }
  // Gives a copy of the first answer and leaves it in `got`, so the caller can still count the
  // answers. After ten seconds without one it gives a placeholder that fails the comparison
  // instead of hanging the test.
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
  BlockingPool blocking{8};
  Env env;
  // Built before SetUp fills env, so it is given the address: the pools and folders set later must
  // be visible to it.
  Dispatcher dispatcher{kTestGroups, &env};

  void SetUp() override {
    env.tasks = pool.get_executor();
    env.blocking = &blocking;
    env.folders.data = "/data/Tarnwick";
    g_bodies = 0;
  }
  // Ends the pool's tasks before the members are destroyed, since a task may still use env or the
  // dispatcher.
  void TearDown() override { pool.join(); }
  // Waits until every task posted so far has run.
  void drain() {
    std::promise<void> done;
    boost::asio::post(pool, [&] { done.set_value(); });
    done.get_future().wait();
  }

  // Dispatches and waits for the one answer; checks no second answer arrives.
  std::pair<bool, std::string> run(std::string cmd, nlohmann::json args, bool bytes = false) {
    // Goes the same way for sync and async rows: a sync answer is already there when wait_one is
    // called, an async one is waited for. The result of dispatch_command says only that the name
    // was found, so it is true for refused arguments too.
    Answers answers;
    Call call;
    call.cmd = std::move(cmd);
    call.args = std::move(args);
    call.bytes_payload = bytes;
    call.respond = answers.responder();
    EXPECT_TRUE(dispatch_command(dispatcher, call));
    auto a = answers.wait_one();
    // The responder answers once by construction; what could still come is a second answer of a
    // task, so let every task end before counting.
    if (find_command(kTestGroups, call.cmd) != nullptr && find_command(kTestGroups, call.cmd)->kind == Kind::async)
      drain();
    std::lock_guard lock(answers.m);
    EXPECT_EQ(answers.got.size(), 1u);
    return a;
  }
};

// One call and its expected answer. The answer is JSON text when `ok` is true, so a string keeps
// its quotes, and the bare error text when it is false.
struct ArgCase {
  const char* what;
  const char* cmd;
  const char* args;  // JSON text
  bool bytes;
  bool ok;
  std::string answer;
};

// Arguments are read in the order of the row's keys and the first failure is the answer:
// {"count":"x"} reports the missing `enabled`, not the bad count. Null is a type error for a
// required text but no value for an optional one, and a wrong type is refused even for an
// optional. A payload that is not an object, such as [1], reads as one without the key.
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
      {"folders are supplied, not read", "sync_folders", R"({"name":"x","folders":"/evil"})", false, true,
       R"("/data/Tarnwick/x")"},
      {"awaitable body", "async_awaitable", R"({"ids":["a","b"]})", false, true, R"(["a","b"])"},
      {"awaitable body refused", "async_awaitable", R"({"ids":"a"})", false, false,
       "invalid args `ids` for command `async_awaitable`: invalid type: string \"a\", expected a sequence"},
      {"async refusal", "async_text", R"({"versionid":"1.20.1"})", false, false,
       "invalid args `versionId` for command `async_text`: command async_text missing required key versionId"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Read anew for each case, because the accepted cases before it have raised the counter.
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
  std::atomic<std::thread::id> answered_on;
  Call call;
  call.cmd = "async_text";
  call.args = nlohmann::json::object();
  call.respond = Responder([&](bool ok, std::string text) {
    // Stored before the answer is published under the lock, so the test thread is sure to see it
    // once wait_one returns.
    answered_on = std::this_thread::get_id();
    std::lock_guard lock(answers.m);
    answers.got.emplace_back(ok, std::move(text));
    answers.cv.notify_all();
  });
  // True although the call will be refused: the name is known, and the arguments are read later,
  // inside the task.
  EXPECT_TRUE(dispatch_command(dispatcher, call));
  auto [ok, text] = answers.wait_one();
  EXPECT_FALSE(ok);
  EXPECT_NE(text.find("missing required key versionId"), std::string::npos);
  // The task ran (and refused) on the runtime, not on the dispatching thread.
  EXPECT_NE(answered_on.load(), std::this_thread::get_id());
  // A default id stands for no thread, so this fails if the responder was never called.
  EXPECT_NE(answered_on.load(), std::thread::id{});
  EXPECT_EQ(g_bodies, 0);
}

TEST_F(DispatcherTest, SyncCommandAnswersBeforeDispatchReturns) {
  Answers answers;
  Call call;
  call.cmd = "sync_nothing";
  call.respond = answers.responder();
  EXPECT_TRUE(dispatch_command(dispatcher, call));
  // Looks at once instead of calling wait_one, which would also accept an answer that came after
  // dispatch returned.
  std::lock_guard lock(answers.m);
  ASSERT_EQ(answers.got.size(), 1u);
  EXPECT_EQ(answers.got[0].second, "null");
}

// Wrong case, added spaces, a cut or longer name, an empty one and a trailing newline must all
// miss: names are compared whole, with no trimming or folding.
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
    // On a miss the caller still owns the responder, so it can give its own answer here.
    call.respond.error(not_found_text(call.cmd));
    EXPECT_EQ(answers.wait_one().second, "Command " + std::string(name) + " not found");
  }
}

// The pool follows from the row: a sync body runs on the main thread, a plain async body on the
// blocking pool, and an awaitable body or a task_row on the task pool. The rows are only looked up
// here, nothing is run.
TEST(CommandPools, RowsRunWhereTheirBodiesBelong) {
  EXPECT_EQ(find_command(kTestGroups, "sync_text")->runs, Runs::main);
  EXPECT_EQ(find_command(kTestGroups, "async_text")->runs, Runs::blocking);
  EXPECT_EQ(find_command(kTestGroups, "async_awaitable")->runs, Runs::tasks);
  EXPECT_EQ(find_command(kTestGroups, "task_waits")->runs, Runs::tasks);
  // Of the launcher's own rows, the LAN bridge's session commands never wait behind other work, and
  // a head lookup and an install get threads of the blocking pool.
  for (const char* name : {"lan_bridge_start_guest", "lan_bridge_start_host", "lan_bridge_write", "lan_bridge_write_batch",
                           "lan_bridge_ack_reads", "lan_bridge_stop", "lan_bridge_guest_port",
                           "lan_bridge_guest_allow_forward"})
    EXPECT_EQ(find_command(tarnwick::commands::builtin_groups, name)->runs, Runs::tasks) << name;
  for (const char* name : {"get_mc_avatar", "install_version", "launch_game", "import_mrpack"})
    EXPECT_EQ(find_command(tarnwick::commands::builtin_groups, name)->runs, Runs::blocking) << name;
}

// A body that waits is reported when it runs on the task pool, and only there.
TEST(CommandPools, AWaitOnTheTaskPoolIsReported) {
  // The report handler refers to `m` and `reports`, so both are declared before the pools and
  // outlive their threads.
  std::mutex m;
  std::vector<std::string> reports;
  auto previous = tarnwick::blocking::set_blocking_report([&](std::string_view what) {
    std::lock_guard lock(m);
    reports.emplace_back(what);
  });
  TaskPool tasks(2);
  BlockingPool blocking(8);
  Env env;
  env.tasks = tasks.executor();
  env.blocking = &blocking;
  Dispatcher dispatcher{kTestGroups, &env};
  for (const char* cmd : {"async_waits", "task_waits"}) {
    Answers answers;
    Call call;
    call.cmd = cmd;
    call.respond = answers.responder();
    ASSERT_TRUE(dispatch_command(dispatcher, call));
    EXPECT_EQ(answers.wait_one(), std::make_pair(true, std::string("null"))) << cmd;
  }
  // Puts the earlier handler back before the locals it refers to go away. Both answers have been
  // received by now, so both waits are over.
  tarnwick::blocking::set_blocking_report(std::move(previous));
  // One entry for two calls: task_waits slept on the task pool and was reported, while async_waits
  // ran the same body on the blocking pool and was not.
  EXPECT_EQ(reports, std::vector<std::string>{"sleep"});
}

// An asynchronous row with a plain body and no blocking pool is refused, never run on the tasks.
TEST(CommandPools, WithoutABlockingPoolAWaitingBodyIsRefused) {
  Env env;
  Dispatcher dispatcher{kTestGroups, &env};
  // These tests have no fixture to reset the counter, so it is compared with its value before the
  // call.
  const int before = g_bodies;
  Answers answers;
  Call call;
  call.cmd = "async_text";
  call.args = {{"versionId", "1"}};
  call.respond = answers.responder();
  // The row exists, so dispatch still gives true; the refusal comes through the responder.
  ASSERT_TRUE(dispatch_command(dispatcher, call));
  EXPECT_EQ(answers.wait_one(), std::make_pair(false, std::string("command async_text has no blocking pool to run on")));
  EXPECT_EQ(g_bodies, before);
}

// One command holds at most its share of the blocking pool; another command's call runs at once.
TEST(CommandPools, OneCommandHoldsOnlyItsShareOfTheBlockingPool) {
  // Eight threads, of which one command may hold two. Of the six calls below two start and four
  // queue, although six threads are free.
  BlockingPool pool(8, 2);
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  int running = 0, most = 0, finished = 0;
  for (int i = 0; i < 6; ++i) {
    pool.run("get_mc_avatar", [&] {
      std::unique_lock lock(m);
      // Counts this call in and keeps the highest number seen at one time; the mutex guards all
      // the counters. The wait below gives the lock up, so another call can get in and be counted.
      most = std::max(most, ++running);
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
      --running;
      ++finished;
      cv.notify_all();
    });
  }
  std::promise<void> other;
  pool.run("install_version", [&] { other.set_value(); });
  // `release` is still false, so no get_mc_avatar call can have finished: the other command got
  // its thread while those were held.
  EXPECT_EQ(other.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  {
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return running == 2; });
    EXPECT_EQ(running, 2);
    // Set under the lock so that no waiting call misses it. The two held calls wake up, and the
    // four queued ones find it true and pass straight through.
    release = true;
    cv.notify_all();
    // Also keeps the locals valid: the jobs use `m` and `cv`, which are destroyed before the pool,
    // so every job has to be done by then.
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return finished == 6; });
    EXPECT_EQ(finished, 6);  // the queued calls ran in their turn
    EXPECT_EQ(most, 2);
  }
  EXPECT_EQ(pool.threads(), 8u);
  EXPECT_GE(BlockingPool(2).threads(), 8u);  // never fewer than eight
}

// A start-up request is handed over once: the first call gives the value as JSON text and empties
// it, and the next gives null. The profile launch and the pack are kept apart, so taking one
// leaves the other.
TEST(BuiltinCommands, StartUpRequestsAreTakenOnce) {
  Env env;
  Dispatcher dispatcher{tarnwick::commands::builtin_groups, &env};
  env.pending_launch->value = "X";
  env.pending_mrpack->value = "/home/p/pack.mrpack";
  // Each call gets its own Answers, as wait_one gives the first answer and would otherwise repeat
  // the old one.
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
  // The flag is shared by the whole process, so it is set to a known value before the first
  // command.
  tarnwick::download_cancel_flag() = false;
  send("cancel_download");
  EXPECT_TRUE(tarnwick::download_cancel_flag().load());
  // A second cancel is not counted: one reset clears the flag however many cancels came before it.
  send("cancel_download");
  send("reset_download_cancel");
  EXPECT_FALSE(tarnwick::download_cancel_flag().load());
}

TEST(Responder, AnswersOnceAndRefusesWhenDropped) {
  std::vector<std::pair<bool, std::string>> got;
  {
    Responder r([&](bool ok, std::string t) { got.emplace_back(ok, t); });
    // The first answer wins. The error after it is ignored, and leaving the scope adds nothing.
    r.ok("1");
    r.error("again");
  }
  {
    Responder r([&](bool ok, std::string t) { got.emplace_back(ok, t); });
    // The duty to answer moves along: the emptied `r` stays silent, and `moved` answers with a
    // refusal when it is destroyed.
    Responder moved = std::move(r);
  }
  // One entry for each block; a repeated answer, or one from the moved-from responder, would make
  // it more.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::make_pair(true, std::string("1")));
  EXPECT_FALSE(got[1].first);
}

TEST(CommandTables, EveryNameIsUniqueAcrossAllGroups) {
  std::set<std::string_view> names;
  std::size_t rows = 0;
  using Groups = std::span<const CommandGroup>;
  // Spans let one loop go over both tables, so a plugin row that repeats a launcher command's name
  // is caught as well.
  for (Groups groups : {Groups(tarnwick::commands::builtin_groups), Groups(tarnwick::commands::plugin_groups)}) {
    for (const CommandGroup& group : groups) {
      for (const CommandDef& def : group) {
        ++rows;
        EXPECT_TRUE(names.insert(def.name).second) << "command named twice: " << def.name;
        EXPECT_NE(def.describe, nullptr) << def.name;
        // Each row must carry the function that fits its kind and leave the other one null.
        EXPECT_EQ(def.kind == Kind::sync, def.sync != nullptr) << def.name;
        EXPECT_EQ(def.kind == Kind::async, def.async != nullptr) << def.name;
      }
    }
  }
  EXPECT_EQ(names.size(), rows);
  // Events have a set of their own: they must be unique among themselves but may share a name with
  // a command.
  std::set<std::string_view> events;
  for (const EventDef& e : tarnwick::commands::events) EXPECT_TRUE(events.insert(e.name).second) << e.name;
}

TEST(CommandTables, DescribeArgumentsAndAnswersForTheFrontEnd) {
  struct Case {
    const char* cmd;
    std::string args;
    std::string result;
  };
  // The types follow the C++ signatures: std::uint32_t becomes number, a vector of strings
  // string[], and an optional result string | null. An awaitable or std::expected is described by
  // the value it carries, void becomes null, and the folders of sync_folders do not appear because
  // the page does not send them.
  const std::vector<Case> cases = {
      {"sync_text", "accountId: string", "string"},
      {"sync_two", "enabled: boolean, count?: number", "number"},
      {"sync_optional", "nickname?: string", "string | null"},
      {"sync_nothing", "", "null"},
      {"sync_fail", "", "null"},
      {"sync_folders", "name: string", "string"},
      {"async_text", "versionId: string", "string"},
      {"async_awaitable", "ids: string[]", "string[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    const CommandDef* def = find_command(kTestGroups, c.cmd);
    // Stops the test here, since the pointer is used just below.
    ASSERT_NE(def, nullptr);
    tarnwick::commands::ts::Registry types;
    tarnwick::commands::ts::Signature sig;
    def->describe(types, sig);
    std::string args;
    for (const auto& a : sig.args) {
      if (!args.empty()) args += ", ";
      // For example, the optional key count of type number is written as count?: number.
      args += a.key + (a.optional ? "?: " : ": ") + a.type;
    }
    EXPECT_EQ(args, c.args);
    EXPECT_EQ(sig.result, c.result);
  }
}

// A window that records what the page asked of it.
struct FakeWindow final : WindowOps {
  std::vector<std::string> log;
  std::string title_text = "Tarnwick";
  void minimize() override { log.push_back("minimize"); }
  void toggle_maximize() override { log.push_back("toggle_maximize"); }
  void close() override { log.push_back("close"); }
  void start_dragging() override { log.push_back("start_dragging"); }
  void set_focus() override { log.push_back("set_focus"); }
  // Changes the title without a log entry, so `log` holds only the other actions.
  void set_title(std::string_view t) override { title_text = std::string(t); }
  std::string title() const override { return title_text; }
  bool is_maximized() const override { return true; }
  bool is_minimized() const override { return false; }
  bool is_visible() const override { return true; }
  bool is_focused() const override { return false; }
  // A fraction with an exact binary form, so its JSON text is plainly 1.5.
  double scale_factor() const override { return 1.5; }
};

// The shell's windows: the main one, and a second one once the page has made it.
struct FakeHost final : WindowHost {
  FakeWindow main;
  // Empty until create() succeeds; find() and labels() go by it, so the window appears in both at
  // the same moment.
  std::optional<FakeWindow> console;
  std::vector<std::string> made;
  // Null means there is no such window, which includes the console before it is made. The pointer
  // leads into this host and is valid only as long as the host is.
  WindowOps* find(std::string_view label) override {
    if (label == "main") return &main;
    if (label == "game-console" && console) return &*console;
    return nullptr;
  }
  std::vector<std::string> labels() const override {
    return console ? std::vector<std::string>{"main", "game-console"} : std::vector<std::string>{"main"};
  }
  std::expected<void, std::string> create(const WebviewWindowOptions& o) override {
    if (o.label != "game-console") return std::unexpected(std::string("refused"));
    // Records the options as one line. The sizes are cast to int so that 720 is not printed with
    // decimals, and a missing minimum width shows as 0.
    made.push_back(o.label + " " + o.url + " " + o.title + " " + std::to_string(int(o.width)) + "x" +
                   std::to_string(int(o.height)) + " min " + std::to_string(int(o.minWidth.value_or(0))) +
                   (o.decorations ? " framed" : " frameless"));
    // A fresh window that keeps the default title: the requested one is seen only in `made`.
    console.emplace();
    return {};
  }
};

TEST(PluginRows, DecodeLikeEveryOtherCommand) {
  FakeHost host;
  FakeWindow& window = host.main;
  Env env;
  env.app = {"Tarnwick", "0.1.0", "com.pellmore.Tarnwick"};
  env.windows = &host;
  std::vector<std::pair<std::string, std::string>> sent;
  env.send_event = [&](std::string_view e, std::string_view p) { sent.emplace_back(e, p); };
  auto call = [&](const char* cmd, const char* args) {
    Answers answers;
    Call c;
    c.cmd = cmd;
    c.args = nlohmann::json::parse(args);
    c.respond = answers.responder();
    const CommandDef* def = find_command(tarnwick::commands::plugin_groups, cmd);
    EXPECT_NE(def, nullptr) << cmd;
    // Runs the row directly, without a Dispatcher. If the row is missing it is not dereferenced,
    // and wait_one ends with its placeholder after ten seconds.
    if (def != nullptr) run_command(*def, env, c);
    return answers.wait_one();
  };
  using R = std::pair<bool, std::string>;
  EXPECT_EQ(call("plugin:app|version", "{}"), R(true, R"("0.1.0")"));
  EXPECT_EQ(call("plugin:app|identifier", "{}"), R(true, R"("com.pellmore.Tarnwick")"));
  EXPECT_EQ(call("plugin:window|set_title", R"({"value":"Игра"})"), R(true, "null"));
  EXPECT_EQ(call("plugin:window|title", "{}"), R(true, R"("Игра")"));
  EXPECT_EQ(call("plugin:window|set_title", R"({"value":3})"),
            R(false, "invalid args `value` for command `plugin:window|set_title`: invalid type: integer `3`, expected a string"));
  EXPECT_EQ(call("plugin:window|set_title", "{}"),
            R(false, "invalid args `value` for command `plugin:window|set_title`: command plugin:window|set_title "
                     "missing required key value"));
  EXPECT_EQ(call("plugin:window|is_maximized", "{}"), R(true, "true"));
  EXPECT_EQ(call("plugin:window|scale_factor", "{}"), R(true, "1.5"));
  EXPECT_EQ(call("plugin:window|minimize", "{}"), R(true, "null"));
  // Just one entry: the title calls are not logged, and the queries before it asked the window to
  // do nothing.
  EXPECT_EQ(window.log, std::vector<std::string>{"minimize"});
  EXPECT_EQ(call("plugin:event|emit", R"({"event":"tick","payload":{"n":1}})"), R(true, "null"));
  EXPECT_EQ(call("plugin:event|emit", R"({"event":"tock"})"), R(true, "null"));
  EXPECT_FALSE(call("plugin:event|emit", R"({"event":""})").first);
  EXPECT_EQ(call("plugin:event|emit", R"({"payload":1})"),
            R(false, "invalid args `event` for command `plugin:event|emit`: command plugin:event|emit missing "
                     "required key event"));
  // The emit without a payload is sent with null, while the empty event name and the missing one
  // were refused before anything was sent.
  const std::vector<std::pair<std::string, std::string>> want = {{"tick", R"({"n":1})"}, {"tock", "null"}};
  EXPECT_EQ(sent, want);
}

TEST(PluginRows, WindowOperationsActOnTheNamedWindowElseTheCaller) {
  FakeHost host;
  Env env;
  env.windows = &host;
  // `from` is the window that makes the call. A label in the arguments takes precedence over it.
  auto call = [&](const char* cmd, const char* args, const char* from = "main") {
    Answers answers;
    Call c;
    c.cmd = cmd;
    c.window = from;
    c.args = nlohmann::json::parse(args);
    c.respond = answers.responder();
    run_command(*find_command(tarnwick::commands::plugin_groups, cmd), env, c);
    return answers.wait_one();
  };
  using R = std::pair<bool, std::string>;
  // The console has not been made yet, so its label is refused and the call does not fall back to
  // the main window.
  EXPECT_EQ(call("plugin:window|set_focus", R"({"label":"game-console"})"), R(false, "window not found: game-console"));
  EXPECT_EQ(call("plugin:window|get_all_windows", "{}"), R(true, R"(["main"])"));
  EXPECT_EQ(call("plugin:webview|create_webview_window",
                 R"({"options":{"label":"game-console","url":"http://127.0.0.1:1/index.html?view=game-console",
                     "title":"Консоль — A","width":720,"height":420,"minWidth":420,"minHeight":220,"decorations":true}})"),
            R(true, "null"));
  EXPECT_EQ(host.made, std::vector<std::string>{"game-console http://127.0.0.1:1/index.html?view=game-console Консоль — A 720x420 min 420 framed"});
  // The fake host would make the window again, so this refusal comes from the command itself,
  // before the host is asked.
  EXPECT_EQ(call("plugin:webview|create_webview_window", R"({"options":{"label":"game-console","url":"x"}})"),
            R(false, "a window with the label game-console already exists"));
  // Fails for want of a url, a required option.
  EXPECT_FALSE(call("plugin:webview|create_webview_window", R"({"options":{"label":"game-console"}})").first);
  EXPECT_EQ(call("plugin:window|get_all_windows", "{}"), R(true, R"(["main","game-console"])"));

  // The main window retitles and closes the console; the console's own calls act on itself.
  EXPECT_EQ(call("plugin:window|set_title", R"({"label":"game-console","value":"B"})"), R(true, "null"));
  EXPECT_EQ(host.console->title_text, "B");
  EXPECT_EQ(host.main.title_text, "Tarnwick");
  EXPECT_EQ(call("plugin:window|close", "{}", "game-console"), R(true, "null"));
  // The fake only notes the close and keeps the window, so the console can still be inspected
  // here.
  EXPECT_EQ(host.console->log, std::vector<std::string>{"close"});
  EXPECT_TRUE(host.main.log.empty());
}

}  // namespace
