#pragma once
// One call from a page: the command name, its payload and the handle that answers it exactly once.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/url_scope.hpp"

namespace tarnwick::commands {

// Answers a call once. `ok` carries the result as compact JSON text, `error` the refusal text. A
// responder that is dropped unanswered refuses the call, so a caller is never left waiting.
class Responder {
 public:
  using Sink = std::function<void(bool ok, std::string text)>;

  Responder() = default;
  explicit Responder(Sink sink) : sink_(std::move(sink)) {}
  Responder(Responder&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
  Responder& operator=(Responder&& other) noexcept {
    if (this != &other) {
      finish(false, "the command ended without an answer");
      sink_ = std::exchange(other.sink_, nullptr);
    }
    return *this;
  }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder() { finish(false, "the command ended without an answer"); }

  void ok(std::string compact_json) { finish(true, std::move(compact_json)); }
  void error(std::string text) { finish(false, std::move(text)); }
  bool answered() const { return !sink_; }

 private:
  void finish(bool ok, std::string text) {
    if (!sink_) return;
    auto sink = std::exchange(sink_, nullptr);
    sink(ok, std::move(text));
  }
  Sink sink_;
};

struct Call {
  std::string cmd;
  nlohmann::json args = nlohmann::json::object();  // the argument object as sent
  bool bytes_payload = false;                       // a raw byte payload carries no keys
  std::string bytes;
  std::string window = "main";                      // label of the calling window
  bool local_page = true;                           // the page is one of the launcher's own files
  std::optional<core::UrlScope> scope;              // the address scope of the caller's grant, if any
  std::optional<std::uint64_t> cancels_seen;        // cancels_so_far() when the call arrived
  Responder respond;
};

}  // namespace tarnwick::commands
