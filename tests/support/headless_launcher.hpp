#pragma once
// The real launcher binary, started headless as a child process of the test.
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
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tarnwick::testing {

// The launcher as a child process: started headless with its folders in a temporary folder (the
// same folder, the same folders) and, when one is given, the open-file limit (soft and hard, so its
// own start-up cannot raise it); ended with SIGTERM.
class Launcher {
 public:
  explicit Launcher(const std::filesystem::path& root, rlim_t nofile = 0) : root_(root) {
    // The build folder: named by the environment, else the one this test runs from (build/tests/).
    const char* bin_dir = std::getenv("TARNWICK_BINARY_DIR");
    const std::filesystem::path build =
        bin_dir ? std::filesystem::path(bin_dir) : std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    const std::filesystem::path bin = build / "src" / "tarnwick";
    if (!std::filesystem::exists(bin)) {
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
    for (const char* name : {"data", "config", "cache", "runtime", "home", "tmp"}) std::filesystem::create_directories(root / name);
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
    end();
    if (out_ >= 0) close(out_);
  }

  // Sends SIGTERM and waits up to 10 s for the launcher's end (then SIGKILL); true when it ended on
  // the SIGTERM.
  bool end() {
    if (pid_ <= 0) return false;
    kill(pid_, SIGTERM);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
      ended = waitpid(pid_, &status, WNOHANG) == pid_;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    return ended;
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
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec)) {
      fds.insert(std::atoi(e.path().filename().c_str()));
    }
    return fds;
  }

 private:
  // The first line on standard output: "http://127.0.0.1:PORT/#key=KEY".
  void read_address() {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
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

  std::filesystem::path root_;
  pid_t pid_ = -1;
  int out_ = -1;
  std::uint16_t port_ = 0;
  std::string key_;
  std::string error_;
};

}  // namespace tarnwick::testing
