#pragma once
// Shared pieces of the download and install tests: an event recorder, a wait recorder and file
// helpers.
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/hashing.hpp"
#include "services/downloads/download_file.hpp"

namespace tarnwick::testing {

// Every event sent, in order.
struct EventLog {
  mutable std::mutex mu;
  std::vector<std::pair<std::string, nlohmann::json>> seen;

  downloads::EventSink sink() {
    return [this](std::string_view event, std::string_view payload) {
      std::lock_guard g(mu);
      seen.emplace_back(std::string(event), nlohmann::json::parse(payload));
    };
  }
  std::vector<nlohmann::json> payloads(std::string_view event) const {
    std::lock_guard g(mu);
    std::vector<nlohmann::json> out;
    for (const auto& [e, p] : seen)
      if (e == event) out.push_back(p);
    return out;
  }
  std::vector<std::string> console_lines() const {
    std::vector<std::string> out;
    for (const auto& p : payloads("game-console-line")) out.push_back(p.at("line").get<std::string>());
    return out;
  }
};

// Records the retry waits instead of sleeping.
struct WaitLog {
  mutable std::mutex mu;
  std::vector<std::chrono::milliseconds> seen;
  http::SleepFn fn() {
    return [this](std::chrono::milliseconds d) {
      std::lock_guard g(mu);
      seen.push_back(d);
    };
  }
};

inline std::vector<std::chrono::milliseconds> ms(std::initializer_list<long long> v) {
  std::vector<std::chrono::milliseconds> out;
  for (auto x : v) out.emplace_back(x);
  return out;
}

// The names in `dir` (not recursive), sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A deterministic body of `n` bytes.
inline std::string bytes_of(std::size_t n, unsigned seed = 1) {
  std::string s(n, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

}  // namespace tarnwick::testing
