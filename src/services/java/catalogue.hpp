#pragma once
// The runtime catalogue of the metadata service: the runtime index, which names the file manifest
// of each component's current build per platform, and that manifest. Nothing is cached.
#include <chrono>
#include <expected>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <string_view>

#include "core/http.hpp"
#include "core/text_fetch.hpp"
#include "services/java/records.hpp"

namespace tarnwick::java {

inline constexpr std::string_view kRuntimeIndexPath =
    "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";

// The catalogue's own client: 300 s per request, 30 s to connect, user agent "Tarnwick/1.0".
http::ClientConfig java_runtime_client_config();
http::Client java_runtime_http_client();

// Lines of the runtime operations ("[Java] ..."); written to standard error unless a sink is set.
// Safe to call from several threads.
class DiagnosticLog {
 public:
  using Sink = std::function<void(std::string_view line)>;
  DiagnosticLog() = default;
  explicit DiagnosticLog(Sink sink) : sink_(std::move(sink)) {}
  void say(std::string_view line) const;

 private:
  Sink sink_;
  std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
};

// Where the runtimes come from and the seams of an installation.
struct RuntimeSource {
  http::Client client;  // shared by the index, the manifest and every file of one operation
  std::string origin;   // the metadata service, no trailing slash
  http::SleepFn sleep;  // waits between download attempts; empty: the real wait (may be called from several threads)
  DiagnosticLog log;
  std::size_t parallel_files = 12;  // files of one group downloaded at once
  // Stops a file in flight and the waits between its attempts; a cancelled installation writes no
  // completion marker. The default: nothing cancels it.
  CancelToken cancel = CancelToken::never();
};
// The runtime client and the configured game-meta origin.
RuntimeSource default_runtime_source();

// The manifest URL of a component in an index, by the host platform's key. A missing platform,
// a missing component or an empty list fails with "Java не найдена для {key}/{component}".
std::expected<std::string, std::string> select_manifest_url(const JavaIndex& index, std::string_view component);

// Index, then the component's file manifest; no retries.
std::expected<FileManifest, std::string> fetch_java_runtime_manifest(const RuntimeSource& source,
                                                                     std::string_view component);

}  // namespace tarnwick::java
