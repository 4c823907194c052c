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
#include "support/temp_dir.hpp"

extern char** environ;

namespace {

using namespace tarnwick::testing::ws_client;
namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr auto kServedWithin = std::chrono::seconds(15);
constexpr double kMaxCores = 0.5;

// The launcher as a child process: started with its folders in a temporary folder and the open-file
// limit given (soft and hard, so its own start-up cannot raise it), ended with SIGTERM.
class Launcher {
 public:
  Launcher(const stdfs::path& root, rlim_t nofile) : root_(root) {
    // The build folder: named by the environment, else the one this test runs from (build/tests/).
    const char* bin_dir = std::getenv("TARNWICK_BINARY_DIR");
    const stdfs::path build =
        bin_dir ? stdfs::path(bin_dir) : stdfs::read_symlink("/proc/self/exe").parent_path().parent_path();
    const stdfs::path bin = build / "src" / "tarnwick";
    if (!stdfs::exists(bin)) {
      error_ = "the launcher is not built: " + bin.string();
      return;
    }
    // Everything the child needs is made before fork: after it, only exec.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view v(*e);
      if (v.starts_with("XDG_") || v.starts_with("DISPLAY=") || v.starts_with("WAYLAND_DISPLAY=") ||
          v.starts_with("HOME=") || v.starts_with("TMPDIR=")) {
        continue;
      }
      env.emplace_back(v);
    }
    for (const char* name : {"data", "config", "cache", "runtime", "home", "tmp"}) stdfs::create_directories(root / name);
    env.push_back("XDG_DATA_HOME=" + (root / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
    env.push_back("XDG_CACHE_HOME=" + (root / "cache").string());
    env.push_back("XDG_RUNTIME_DIR=" + (root / "runtime").string());
    env.push_back("HOME=" + (root / "home").string());
    env.push_back("TMPDIR=" + (root / "tmp").string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string bin_text = bin.string();
    std::string headless = "--headless";
    char* argv[] = {bin_text.data(), headless.data(), nullptr};
    const std::string err_path = (root / "stderr.log").string();

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
      error_ = "pipe failed";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err >= 0) dup2(err, STDERR_FILENO);
      const rlimit lim{nofile, nofile};
      setrlimit(RLIMIT_NOFILE, &lim);
      execve(argv[0], argv, envp.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
    if (pid_ < 0) {
      error_ = "fork failed";
      return;
    }
    read_address();
  }

  ~Launcher() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(milliseconds(50));
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
    if (out_ >= 0) close(out_);
  }

  const std::string& error() const { return error_; }
  pid_t pid() const { return pid_; }
  std::uint16_t port() const { return port_; }
  const std::string& key() const { return key_; }
  std::string log() const {
    std::ifstream in(root_ / "stderr.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // The launcher's CPU time so far, in seconds.
  double cpu_seconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    // After the name: state (3), then fields 4..13, then utime (14) and stime (15).
    std::string field;
    for (int i = 3; i < 14; ++i) rest >> field;
    double utime = 0, stime = 0;
    rest >> utime >> stime;
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  // The numbers of the launcher's open file handles.
  std::set<int> open_handles() const {
    std::set<int> fds;
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec)) {
      fds.insert(std::atoi(e.path().filename().c_str()));
    }
    return fds;
  }

 private:
  // The first line on standard output: "http://127.0.0.1:PORT/#key=KEY".
  void read_address() {
    std::string line;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buf[256];
      const ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    std::smatch m;
    if (!std::regex_search(line, m, std::regex(R"(^http://127\.0\.0\.1:(\d+)/#key=([0-9a-f]+)\n)"))) {
      error_ = "no page address on standard output: \"" + line + "\"; standard error: " + log();
      return;
    }
    port_ = static_cast<std::uint16_t>(std::stoi(m[1]));
    key_ = m[2];
  }

  stdfs::path root_;
  pid_t pid_ = -1;
  int out_ = -1;
  std::uint16_t port_ = 0;
  std::string key_;
  std::string error_;
};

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

// One call on a command socket and its answer's text; empty when none came in time.
std::string call(Ws& ws, const std::string& frame, milliseconds limit) {
  beast::get_lowest_layer(ws).expires_after(limit);
  ws.text(true);
  if (run_op(context_of(ws), [&](auto h) { ws.async_write(asio::buffer(frame), h); })) return {};
  std::string answer;
  if (read_message(ws, answer, limit)) return {};
  return answer;
}

// The page's own client: opens the command socket and makes one call, retrying until `deadline`.
// Gives the open socket, or null when it was not served in time.
std::unique_ptr<Ws> serve_valid_client(asio::io_context& ioc, const Launcher& l, Clock::time_point deadline) {
  const std::string target = "/ipc?key=" + l.key();
  const std::string origin = "http://127.0.0.1:" + std::to_string(l.port());
  while (Clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (auto ws = connect_ws(ioc, l.port(), target, std::nullopt, origin, left)) {
      const std::string answer = call(*ws, R"({"id":1,"cmd":"get_settings","args":{}})", left);
      if (answer.starts_with(R"({"id":1,"ok":)")) return ws;
    }
    std::this_thread::sleep_for(milliseconds(100));
  }
  return nullptr;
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
  auto ws = serve_valid_client(ioc, launcher, started + kServedWithin);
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
  auto second = serve_valid_client(ioc, launcher, Clock::now() + kServedWithin);
  EXPECT_TRUE(second) << launcher.log();
  for (int fd : held) close(fd);
}

}  // namespace
