#pragma once
// Pieces shared by the whole-process download benchmarks: generated file bodies, a realistic mix
// of sizes, the process's memory figures, a wall-clock timer and a median.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "fakes/fake_server.hpp"

namespace tarnwick::bench {

// Deterministic bytes, made in pieces so neither side ever holds more than one file.
inline void generate(std::uint32_t seed, std::uint64_t size, const std::function<void(std::string_view)>& sink) {
  std::uint64_t x = 0x9E3779B97F4A7C15ull ^ seed;
  std::string buf(1 << 16, '\0');
  while (size > 0) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, buf.size()));
    for (std::size_t i = 0; i < n; i += 8) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      std::memcpy(buf.data() + i, &x, std::min<std::size_t>(8, n - i));
    }
    sink(std::string_view(buf.data(), n));
    size -= n;
  }
}

inline std::string generated_bytes(std::uint32_t seed, std::uint64_t size) {
  std::string out;
  out.reserve(size);
  generate(seed, size, [&](std::string_view s) { out.append(s); });
  return out;
}

// Log-uniform sizes between lo and hi, scaled to `total` bytes in all.
inline std::vector<std::uint64_t> mixed_sizes(std::size_t n, double lo, double hi, std::uint64_t total, std::uint32_t seed) {
  std::vector<double> raw(n);
  std::uint64_t x = seed * 2654435761ull + 1;
  double sum = 0;
  for (auto& r : raw) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    double u = static_cast<double>(x >> 11) / static_cast<double>(1ull << 53);
    r = std::exp(std::log(lo) + u * (std::log(hi) - std::log(lo)));
    sum += r;
  }
  std::vector<std::uint64_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(raw[i] * total / sum));
  return out;
}

inline long status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(key)) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

inline double seconds_of(auto&& fn) {
  auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The middle figure of a few runs (the upper middle of an even count).
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The fake file host in a child process, so its buffers do not count in the measured memory.
struct ChildFake {
  pid_t pid = -1;
  int stop_fd = -1;
  std::string origin;  // "http://127.0.0.1:PORT"
  // Ends the child and waits for it.
  void stop() {
    if (stop_fd >= 0) ::close(stop_fd);
    stop_fd = -1;
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

// Forks a child that runs a fake set up by `routes` until stop(); nothing when that fails.
inline std::optional<ChildFake> start_child_fake(const std::function<void(fakes::FakeServer&)>& routes) {
  int port_pipe[2], stop_pipe[2];
  if (::pipe(port_pipe) != 0 || ::pipe(stop_pipe) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(port_pipe[0]);
    ::close(stop_pipe[1]);
    fakes::FakeServer server;
    routes(server);
    std::uint16_t port = server.port();
    if (::write(port_pipe[1], &port, sizeof port) != sizeof port) ::_exit(1);
    char c;
    while (::read(stop_pipe[0], &c, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(port_pipe[1]);
  ::close(stop_pipe[0]);
  std::uint16_t port = 0;
  if (::read(port_pipe[0], &port, sizeof port) != sizeof port) return std::nullopt;
  return ChildFake{child, stop_pipe[1], "http://127.0.0.1:" + std::to_string(port)};
}

}  // namespace tarnwick::bench
