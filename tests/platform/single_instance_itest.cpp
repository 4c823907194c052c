#include "platform/single_instance.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "services/startup/second_instance.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace tarnwick::platform::single_instance {
namespace {

// The second process: this same test binary, re-run with only the child test selected. The socket
// comes in TW_SI_SOCKET; TW_SI_ARGS holds the arguments to forward, separated by "\x1f".
// TW_SI_CRASH makes the child become the first instance and die by SIGKILL without cleaning up.
TEST(SingleInstanceChild, Run) {
  const char* socket = std::getenv("TW_SI_SOCKET");
  if (!socket) GTEST_SKIP() << "only run as the second process";
  Message own;
  own.cwd = "/";
  std::string args = std::getenv("TW_SI_ARGS") ? std::getenv("TW_SI_ARGS") : "";
  for (std::size_t start = 0; start <= args.size();) {
    const std::size_t sep = args.find('\x1f', start);
    own.argv.push_back(args.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
    if (sep == std::string::npos) break;
    start = sep + 1;
  }
  auto outcome = acquire(socket, own, nullptr);
  if (!outcome) _exit(4);
  if (std::getenv("TW_SI_CRASH")) {
    if (outcome->server) ::raise(SIGKILL);
    _exit(5);
  }
  _exit(outcome->forwarded ? 0 : 3);
}

int run_child(const std::filesystem::path& socket, const std::vector<std::string>& args, bool crash = false) {
  std::string joined;
  for (std::size_t i = 0; i < args.size(); ++i) joined += (i ? "\x1f" : "") + args[i];
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    if (!v.starts_with("TW_SI_") && !v.starts_with("GTEST_")) env_store.emplace_back(v);
  }
  env_store.push_back("TW_SI_SOCKET=" + socket.native());
  env_store.push_back("TW_SI_ARGS=" + joined);
  if (crash) env_store.push_back("TW_SI_CRASH=1");
  std::vector<char*> envp;
  for (auto& s : env_store) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").native();
  std::string filter = "--gtest_filter=SingleInstanceChild.Run";
  char* argv[] = {exe.data(), filter.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Records what the first instance does with forwarded starts, as the shell would.
struct Recorder {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<std::string, std::string>> events;
  int shown = 0;

  Handler handler() {
    return [this](Message msg) {
      startup::SecondStartHooks hooks{[this](std::string_view e, std::string p) {
                                  std::lock_guard l(m);
                                  events.emplace_back(std::string(e), std::move(p));
                                },
                                [this] {
                                  std::lock_guard l(m);
                                  ++shown;
                                  cv.notify_all();
                                }};
      startup::on_second_instance(hooks, msg.argv);
    };
  }
  bool wait_shown(int n) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::seconds(20), [&] { return shown >= n; });
  }
};

TEST(SingleInstance, SecondProcessForwardsItsArgumentsAndExitsZero) {
  testing::TempDir dir("si");
  const auto socket = dir / "app.sock";
  Recorder rec;
  auto first = acquire(socket, Message{{"tarnwick"}, "/"}, rec.handler());
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->server);
  EXPECT_FALSE(first->forwarded);

  EXPECT_EQ(run_child(socket, {"/usr/bin/tarnwick", "/home/u/Big Pack.mrpack", "--launch-profile", "prof-7"}), 0);
  ASSERT_TRUE(rec.wait_shown(1));
  {
    std::lock_guard l(rec.m);
    ASSERT_EQ(rec.events.size(), 2u);
    EXPECT_EQ(rec.events[0], (std::pair<std::string, std::string>{"mrpack-open-request", R"({"path":"/home/u/Big Pack.mrpack"})"}));
    EXPECT_EQ(rec.events[1], (std::pair<std::string, std::string>{"profile-launch-request", R"({"profile_id":"prof-7"})"}));
    EXPECT_EQ(rec.shown, 1);
  }

  // A plain second start only brings the window forward.
  EXPECT_EQ(run_child(socket, {"/usr/bin/tarnwick"}), 0);
  ASSERT_TRUE(rec.wait_shown(2));
  std::lock_guard l(rec.m);
  EXPECT_EQ(rec.events.size(), 2u);
}

TEST(SingleInstance, StartAfterCrashBecomesTheRunningInstance) {
  testing::TempDir dir("si");
  const auto socket = dir / "app.sock";
  // A real crash: the child becomes the first instance and is killed, leaving its socket file.
  EXPECT_EQ(run_child(socket, {"/usr/bin/tarnwick"}, /*crash=*/true), 128 + SIGKILL);
  ASSERT_TRUE(std::filesystem::exists(socket));

  Recorder rec;
  auto next = acquire(socket, Message{{"tarnwick"}, "/"}, rec.handler());
  ASSERT_TRUE(next) << next.error();
  ASSERT_TRUE(next->server);
  EXPECT_EQ(run_child(socket, {"/usr/bin/tarnwick", "--launch-profile=p"}), 0);
  ASSERT_TRUE(rec.wait_shown(1));
}

TEST(SingleInstance, StaleSocketFileWithoutLockIsReplaced) {
  testing::TempDir dir("si");
  const auto socket = dir / "app.sock";
  {  // a socket file nobody listens on
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  Recorder rec;
  auto first = acquire(socket, Message{{"tarnwick"}, "/"}, rec.handler());
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->server);
  // In-process second start: a separate lock description, so it forwards too.
  auto second = acquire(socket, Message{{"tarnwick", "/x/y.mrpack"}, "/"}, nullptr);
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(second->forwarded);
  ASSERT_TRUE(rec.wait_shown(1));

  // When the first instance ends, its socket goes and the next start is first again.
  first->server.reset();
  EXPECT_FALSE(std::filesystem::exists(socket));
  auto third = acquire(socket, Message{{"tarnwick"}, "/"}, nullptr);
  ASSERT_TRUE(third) << third.error();
  EXPECT_TRUE(third->server);
}

// Two starts that do not meet at one socket (each saw a runtime folder of its own) meet at the data
// folder: the second finds the first's socket named there and hands its request over.
TEST(SingleInstance, TheDataFolderNamesTheRunningLaunchersSocket) {
  testing::TempDir dir("si");
  Recorder rec;
  auto first = acquire(dir / "session.sock", Message{{"tarnwick"}, "/"}, rec.handler());
  ASSERT_TRUE(first && first->server);
  auto held_by_first = claim_data_folder(dir / "data", dir / "session.sock");
  ASSERT_TRUE(held_by_first) << held_by_first.error();
  ASSERT_TRUE(held_by_first->lock);

  // In-process second start: a separate lock description, so the folder is held for it.
  auto second = claim_data_folder(dir / "data", dir / "other.sock");
  ASSERT_TRUE(second) << second.error();
  EXPECT_FALSE(second->lock);
  ASSERT_EQ(second->holder_socket, dir / "session.sock");
  ASSERT_TRUE(forward_to(*second->holder_socket, Message{{"tarnwick", "--launch-profile=p"}, "/"}));
  ASSERT_TRUE(rec.wait_shown(1));

  // Once the first lets go, the next start holds the folder.
  held_by_first->lock.reset();
  auto third = claim_data_folder(dir / "data", dir / "other.sock");
  ASSERT_TRUE(third) << third.error();
  EXPECT_TRUE(third->lock);
}

// A runtime folder that is not this user's (kept through su, say) is not used for the socket.
TEST(SingleInstance, AnotherUsersRuntimeFolderIsNotUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root hands a folder to another uid";
  testing::TempDir dir("si");
  std::filesystem::create_directories(dir / "theirs");
  ASSERT_EQ(::chown((dir / "theirs").c_str(), 54321, 54321), 0);
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> kept = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("XDG_RUNTIME_DIR", (dir / "theirs").c_str(), 1);
  auto used = runtime_dir(dir / "mine");
  if (kept) ::setenv("XDG_RUNTIME_DIR", kept->c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(used) << used.error();
  EXPECT_NE(*used, dir / "theirs");
}

TEST(SingleInstance, MessageRoundTripKeepsBytes) {
  const Message m{{"/usr/bin/tarnwick", "", "\xFF\xFE not utf-8", std::string("nul\0inside", 10)}, "/work dir"};
  auto back = decode_message(encode_message(m));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->argv, m.argv);
  EXPECT_EQ(back->cwd, m.cwd);
  std::string cut = encode_message(m);
  cut.pop_back();
  EXPECT_FALSE(decode_message(cut));
  EXPECT_FALSE(decode_message(encode_message(m) + "x"));
  EXPECT_FALSE(decode_message(std::string("\0\0\0\0", 4)));
}

}  // namespace
}  // namespace tarnwick::platform::single_instance
