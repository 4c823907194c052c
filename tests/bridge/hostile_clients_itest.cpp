// The real headless launcher, under a small open-file limit, against a local program that opens
// connections without the key and never finishes them: the page's own client is still served, and
// the launcher does not spin while it waits.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/ws_client.hpp"
#include "support/launcher_process.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tarnwick::testing::ws_client;
using tarnwick::testing::Launcher;
namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr auto kServedWithin = std::chrono::seconds(15);
constexpr double kMaxCores = 0.5;

// A connection that has sent `bytes` and then holds still; -1 when the connection failed.
int hold_connection(std::uint16_t port, const std::string& bytes) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  if (!bytes.empty()) (void)send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  return fd;
}

void raise_own_open_file_limit() {
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);
}

TEST(BridgeHostileClients, PageIsServedAndLauncherDoesNotSpin) {
  raise_own_open_file_limit();  // this test itself holds some 300 connections
  tarnwick::testing::TempDir root("hostile");
  Launcher launcher(root.path(), 256);
  ASSERT_TRUE(launcher.error().empty()) << launcher.error();
  const std::set<int> idle_handles = launcher.open_handles();
  asio::io_context ioc;

  // 300 requests without the key whose heads never end, held open.
  const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(launcher.port()) + "\r\n";
  std::vector<int> held;
  for (int i = 0; i < 300; ++i) {
    const int fd = hold_connection(launcher.port(), head);
    if (fd >= 0) held.push_back(fd);
  }
  EXPECT_EQ(held.size(), 300u);
  auto started = Clock::now();
  double cpu_before = launcher.cpu_seconds();
  auto ws = serve_valid_client(ioc, launcher.port(), launcher.key(), started + kServedWithin);
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  double cores = (launcher.cpu_seconds() - cpu_before) / seconds;
  ASSERT_TRUE(ws) << "not served within 15 s; launcher's log:\n" << launcher.log();
  EXPECT_LT(cores, kMaxCores) << "over " << seconds << " s";
  EXPECT_NE(launcher.log().find("(too many connections without the key)"), std::string::npos) << launcher.log();

  // Out of file handles: the launcher's limit is lowered to what it holds, so it cannot accept.
  for (int fd : held) close(fd);
  held.clear();
  // Wait until the launcher has closed the connections it took (bounded).
  for (auto until = Clock::now() + std::chrono::seconds(10);
       launcher.open_handles().size() > idle_handles.size() + 1 && Clock::now() < until;) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  const std::set<int> fds = launcher.open_handles();
  int lowest_free = 0;
  while (fds.contains(lowest_free)) ++lowest_free;
  const rlimit tight{static_cast<rlim_t>(lowest_free), 256};
  ASSERT_EQ(prlimit(launcher.pid(), RLIMIT_NOFILE, &tight, nullptr), 0);
  for (int i = 0; i < 20; ++i) {
    const int fd = hold_connection(launcher.port(), "");
    if (fd >= 0) held.push_back(fd);
  }
  // The failed accepts are logged (once a second, as a count).
  for (auto until = Clock::now() + std::chrono::seconds(10);
       launcher.log().find("could not accept") == std::string::npos && Clock::now() < until;) {
    std::this_thread::sleep_for(milliseconds(50));
  }
  ASSERT_NE(launcher.log().find("could not accept"), std::string::npos) << launcher.log();
  // Meanwhile the open command socket goes on being answered, and the launcher does not spin.
  started = Clock::now();
  cpu_before = launcher.cpu_seconds();
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(call(*ws, R"({"id":2,"cmd":"no_such_command","args":{}})", kLimit).starts_with(R"({"id":2,"err":)"));
    std::this_thread::sleep_for(milliseconds(200));
  }
  seconds = std::chrono::duration<double>(Clock::now() - started).count();
  cores = (launcher.cpu_seconds() - cpu_before) / seconds;
  EXPECT_LT(cores, kMaxCores) << "over " << seconds << " s while out of file handles";

  // Handles again: the waiting connections are taken, and a new client is served.
  const rlimit normal{256, 256};
  ASSERT_EQ(prlimit(launcher.pid(), RLIMIT_NOFILE, &normal, nullptr), 0);
  auto second = serve_valid_client(ioc, launcher.port(), launcher.key(), Clock::now() + kServedWithin);
  EXPECT_TRUE(second) << launcher.log();
  for (int fd : held) close(fd);
}

}  // namespace
