/*
 * Collects what a launch reports from its own threads, so that a test can block until something
 * has happened and then inspect it. The function from sink() parses a payload, appends it under
 * the mutex and wakes the waiters, which check their condition over the whole history, so an event
 * that came before the wait still counts. RecordingWindow uses the same mutex and condition
 * variable scheme for window calls and keeps just hide and show_and_focus. Readers get copies,
 * which stay valid while later entries are appended.
 */
#pragma once
// Events of a launch as they arrive from the game's threads, with waits for an awaited one.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/plugin_commands.hpp"
#include "services/downloads/download_file.hpp"

namespace tarnwick::testing {

struct GameEvents {
  mutable std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<std::string, nlohmann::json>> seen;

  downloads::EventSink sink() {
    // The function holds a plain pointer to this object, so the object must outlive the threads
    // that send to it. A payload that is not JSON throws in the sender's thread.
    return [this](std::string_view event, std::string_view payload) {
      {
        std::lock_guard g(mu);
        seen.emplace_back(std::string(event), nlohmann::json::parse(payload));
      }
      cv.notify_all();
    };
  }
  // Waits until `done` holds for what has arrived; false after `limit`.
  bool wait(const std::function<bool(const std::vector<std::pair<std::string, nlohmann::json>>&)>& done,
            std::chrono::seconds limit = std::chrono::seconds(90)) {
    std::unique_lock g(mu);
    // The condition runs with mu held, so it must not call payloads() or names(), which lock the
    // same mutex.
    return cv.wait_for(g, limit, [&] { return done(seen); });
  }
  bool wait_count(const std::string& event, std::size_t n) {
    return wait([&](const auto& all) {
      std::size_t k = 0;
      // Adds 1 for a match and 0 otherwise. The count starts at construction, so a second exit is
      // awaited with n = 2.
      for (const auto& [e, p] : all) k += e == event;
      return k >= n;
    });
  }
  bool wait_line(const std::string& line) {
    return wait([&](const auto& all) {
      for (const auto& [e, p] : all)
        if (e == "game-console-line" && p.at("line") == line) return true;
      return false;
    });
  }
  std::vector<nlohmann::json> payloads(const std::string& event) const {
    std::lock_guard g(mu);
    std::vector<nlohmann::json> out;
    for (const auto& [e, p] : seen)
      if (e == event) out.push_back(p);
    return out;
  }
  std::vector<std::string> names() const {
    std::lock_guard g(mu);
    std::vector<std::string> out;
    for (const auto& [e, p] : seen) out.push_back(e);
    return out;
  }
};

// A window that records what the launch asks of it.
struct RecordingWindow final : commands::WindowOps {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> calls;
  void note(std::string c) {
    {
      std::lock_guard g(mu);
      calls.push_back(std::move(c));
    }
    cv.notify_all();
  }
  bool wait_calls(std::size_t n) {
    std::unique_lock g(mu);
    return cv.wait_for(g, std::chrono::seconds(30), [&] { return calls.size() >= n; });
  }
  std::vector<std::string> seen() {
    std::lock_guard g(mu);
    return calls;
  }
  void hide() override { note("hide"); }
  void show_and_focus() override { note("show_and_focus"); }
  void minimize() override {}
  void toggle_maximize() override {}
  void close() override {}
  void start_dragging() override {}
  void set_focus() override {}
  void set_title(std::string_view) override {}
  std::string title() const override { return {}; }
  bool is_maximized() const override { return false; }
  bool is_minimized() const override { return false; }
  bool is_visible() const override { return true; }
  bool is_focused() const override { return false; }
  double scale_factor() const override { return 1; }
};

}  // namespace tarnwick::testing
