#pragma once
// The real headless launcher as a process of its own, for tests of what only a whole process shows
// (signals, file handles, its exit).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace tarnwick::testing {

namespace launcher_detail {
namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The real headless launcher as a child process: started with its folders in a temporary folder,
// more environment entries ("NAME=value", the service addresses of fakes) and, when given, an
// open-file limit (soft and hard, so its own start-up cannot raise it); ended with SIGTERM (SIGKILL
// when it has not ended 10 s later) unless the test ended it.
class Launcher {
 public:
  explicit Launcher(const stdfs::path& root, rlim_t nofile = 0, std::vector<std::string> extra_env = {})
      : root_(root) {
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
    for (auto& e : extra_env) env.push_back(std::move(e));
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
      if (nofile != 0) {
        const rlimit lim{nofile, nofile};
        setrlimit(RLIMIT_NOFILE, &lim);
      }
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

  // Sends SIGTERM and waits up to 10 s for the launcher's end (then SIGKILL); true when it ended on
  // the SIGTERM.
  bool end() {
    if (pid_ <= 0) return false;
    if (end_with(SIGTERM, std::chrono::seconds(10))) return true;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return false;
  }

  // Sends `signal` and waits up to `limit` for the end; gives the wait status, none when the
  // launcher still runs (it is then killed when the test ends).
  std::optional<int> end_with(int signal, std::chrono::milliseconds limit) {
    if (pid_ <= 0) return std::nullopt;
    kill(pid_, signal);
    const auto until = Clock::now() + limit;
    int status = 0;
    for (;;) {
      const pid_t got = waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        pid_ = -1;
        return status;
      }
      if (got < 0 || Clock::now() >= until) return std::nullopt;
      std::this_thread::sleep_for(milliseconds(20));
    }
  }

  const stdfs::path& root() const { return root_; }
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

}  // namespace launcher_detail

using launcher_detail::Launcher;

}  // namespace tarnwick::testing
