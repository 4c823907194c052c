#pragma once
// The launcher's self-update: the release feeds, the check, the signed download beside the running
// executable and the install over it.
//
//   UpdaterState state({.public_key = key_b64, .current_version = "3.2.12",
//                       .executable = "/opt/tarnwick/tarnwick", .platform_key = "linux-x86_64"});
//   auto found = check_for_update(state, client, release_feeds());   // null or the release
//   auto got = download_update(state, client, events);               // verified, beside the executable
//   auto done = install_update(state);                               // renamed over the executable
//
// A release description: {version, notes, pub_date, platforms: {"<os>-<arch>": {url, signature}}},
// `signature` the base64 of a ".minisig" text. The first feed that answers with a valid description
// decides; an update is a version above the running one. Feeds and artifacts are fetched over https,
// plain http only from loopback hosts. The artifact is accepted only when its minisign signature
// verifies against the configured key and its trusted comment names the release's version
// ("version:<v>"), so an older signed release offered as newer is refused.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http.hpp"
#include "core/json.hpp"

namespace tarnwick::updater {

inline constexpr std::string_view kProgressEvent = "update-download-progress";

// The product's repository on the code host; feed 1 is its latest release's "latest.json".
inline constexpr std::string_view kRepositoryPath = "/pellmore/tarnwick";

// The feeds in force, in order: the code host's latest-release asset, then the platform service's
// "/releases/latest.json" (both from the addresses in force at the call).
std::vector<std::string> release_feeds();

// "<os>-<arch>" of this machine, as release descriptions key their platforms ("linux-x86_64").
std::string platform_key();

struct PlatformEntry {
  std::string url;
  std::string signature;
};
TW_RECORD(PlatformEntry, url, signature)
TW_RECORD_REQUIRED(PlatformEntry, "url")

struct ReleaseDescription {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  PlatformEntry entry;  // this machine's
};

// Reads one feed's body; the error says why the description is not valid.
std::expected<ReleaseDescription, std::string> read_release_description(std::string_view body,
                                                                        std::string_view platform);

// The answer of a check that found an update.
struct UpdateInfo {
  std::string version;
  std::string current_version;
  std::optional<std::string> date;
  std::optional<std::string> body;
};
TW_RECORD(UpdateInfo, version, current_version, date, body)

// The payload of "update-download-progress": {kind "started", content_length or null}, then
// {kind "progress", chunk_length} per chunk, then {kind "finished"}.
struct UpdateDownloadProgress {
  std::string kind;
  std::optional<std::uint64_t> content_length;
  std::optional<std::uint64_t> chunk_length;
};
TW_RECORD(UpdateDownloadProgress, kind, content_length, chunk_length)

struct UpdaterConfig {
  std::string public_key;  // a minisign ".pub" text or its base64
  std::string current_version;
  std::filesystem::path executable;  // the running executable (a link is followed to its file)
  std::string platform = platform_key();
};

// The release found by the last check and the verified file waiting for the install; shared by
// the commands, safe from any thread.
class UpdaterState {
 public:
  explicit UpdaterState(UpdaterConfig config) : config_(std::move(config)) {}
  const UpdaterConfig& config() const { return config_; }

 private:
  friend std::expected<std::optional<UpdateInfo>, std::string> check_for_update(UpdaterState&, const http::Client&,
                                                                                 const std::vector<std::string>&);
  friend std::expected<void, std::string> download_update(UpdaterState&, const http::Client&,
                                                          const std::function<void(const UpdateDownloadProgress&)>&);
  friend std::expected<void, std::string> install_update(UpdaterState&);
  friend std::optional<std::filesystem::path> pending_update_file(UpdaterState&);

  UpdaterConfig config_;
  std::mutex mutex_;
  std::optional<ReleaseDescription> found_;
  std::optional<std::filesystem::path> downloaded_;
};

// Asks the feeds in order. Null when the first valid description is not newer than the running
// version; the error names every feed with its reason when none is valid.
std::expected<std::optional<UpdateInfo>, std::string> check_for_update(UpdaterState& state, const http::Client& client,
                                                                       const std::vector<std::string>& feeds);

// Streams the release found by the last check into a temporary file beside the executable and
// verifies its signature; a refused or failed download leaves nothing behind. A folder that cannot
// be written is refused before anything is fetched.
std::expected<void, std::string> download_update(UpdaterState& state, const http::Client& client,
                                                 const std::function<void(const UpdateDownloadProgress&)>& progress);

// Puts the verified file in the executable's place: mode 0755, synced, renamed over the executable's
// file (a running process keeps its old file). Refused when no verified file waits.
std::expected<void, std::string> install_update(UpdaterState& state);

// The verified file waiting for the install, if any.
std::optional<std::filesystem::path> pending_update_file(UpdaterState& state);

// The running executable's file, from /proc/self/exe (read once at start-up); empty when unknown.
std::filesystem::path running_executable();

// The commands' forms: the shared HTTP client, the feeds in force, progress sent as
// "update-download-progress" events through `events` (event name, compact JSON payload).
using EventSink = std::function<void(std::string_view event, std::string_view payload_json)>;
std::expected<std::optional<UpdateInfo>, std::string> check(UpdaterState& state);
std::expected<void, std::string> download(UpdaterState& state, const EventSink& events);
std::expected<void, std::string> download_and_install(UpdaterState& state, const EventSink& events);

// True for an https address, or an http one whose host is loopback (127.0.0.0/8, localhost, ::1).
bool transport_allowed(std::string_view url);

}  // namespace tarnwick::updater
