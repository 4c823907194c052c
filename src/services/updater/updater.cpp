/*
 * Carries an update through three steps that hand over through UpdaterState: a check stores the
 * chosen release in found_, a download works from a copy of it and leaves the verified file's path
 * in downloaded_, and an install consumes that path. Both fields are touched only under the
 * state's mutex, which is not held during a network request. Failures come back as error texts,
 * and a download or install that returns one after the temporary file was made removes that file
 * first.
 */
#include "services/updater/updater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/url/parse.hpp>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <system_error>

#include "core/fs.hpp"
#include "core/service_urls.hpp"
#include "core/text.hpp"
#include "platform/os_identity.hpp"
#include "services/downloads/download_file.hpp"
#include "services/settings/platform_address.hpp"
#include "services/updater/minisign.hpp"
#include "services/updater/semver.hpp"

namespace tarnwick::updater {
namespace {

namespace stdfs = std::filesystem;

// The description as feeds write it; other platforms' entries are kept as raw JSON and not judged.
struct RawDescription {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  // Each entry stays unparsed until read_release_description picks one, so a malformed entry for
  // another platform does not spoil the feed.
  std::map<std::string, nlohmann::json> platforms;
};
TW_RECORD(RawDescription, version, notes, pub_date, platforms)
TW_RECORD_REQUIRED(RawDescription, "version", "platforms")


std::string errno_text(int e) { return std::system_category().message(e); }

// A file descriptor closed on every path out.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  // Copying is forbidden because two owners would close the same descriptor twice, and the second
  // close could hit an unrelated file that had been given the number since.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Syncing a folder makes a rename inside it last through a crash. It is best effort: a failed open
// or fsync is not reported.
void sync_folder(const stdfs::path& dir) {
  Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.fd >= 0) ::fsync(d.fd);
}

// The executable's own file: a link is followed to what it names.
std::expected<stdfs::path, std::string> executable_file(const UpdaterConfig& config) {
  if (config.executable.empty()) return std::unexpected(std::string("the launcher's executable is not known"));
  std::error_code ec;
  stdfs::path file = stdfs::canonical(config.executable, ec);
  if (ec) return std::unexpected("cannot find the launcher's executable " + fs::display(config.executable) + ": " + ec.message());
  return file;
}

// The whole header value must be a decimal number that fits 64 bits; otherwise the length counts
// as unknown. It is used for progress only, so an unknown length does not stop the download.
std::optional<std::uint64_t> content_length_of(const http::Response& head) {
  auto value = head.header("Content-Length");
  if (!value) return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
  if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return n;
}

std::expected<std::string, std::string> decode_signature_text(std::string_view b64) {
  // The feed carries the ".minisig" text base64-encoded.
  auto text = base64_decode(text::trim(b64));
  if (!text) return std::unexpected(std::string("the update was refused: its signature is not base64"));
  return text;
}

}  // namespace

std::vector<std::string> release_feeds() {
  return {services::service_url(services::Service::code_host) + std::string(kRepositoryPath) +
              "/releases/latest/download/latest.json",
          settings::platform_api_base_url() + "/releases/latest.json"};
}

std::string platform_key() {
  const auto& id = platform::host_identity();
  return std::string(id.name) + "-" + std::string(id.arch);
}

bool transport_allowed(std::string_view url) {
  // parse_uri wants an absolute URI, so a text without a scheme is refused here.
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return false;
  // Boost.URL 1.81 reads "http://127.0.0.1.evil.example/" as host 127.0.0.1 with the path
  // ".evil.example/", while the HTTP client goes to the whole name: a path after an authority must
  // begin with "/".
  if (!parsed->encoded_path().empty() && !parsed->encoded_path().starts_with("/")) return false;
  if (parsed->scheme() == "https") return !parsed->host().empty();
  if (parsed->scheme() != "http") return false;
  std::string host = parsed->host();
  // The host of an IPv6 address keeps its brackets, hence "[::1]".
  if (host == "localhost" || host == "[::1]") return true;
  // The host type is checked along with the prefix because a DNS name can also begin with "127.":
  // "127.example.com" is a registered name, not an IPv4 address, and is refused.
  return parsed->host_type() == boost::urls::host_type::ipv4 && host.starts_with("127.");
}

std::expected<ReleaseDescription, std::string> read_release_description(std::string_view body,
                                                                        std::string_view platform) {
  auto raw = json::from_text<RawDescription>(body);
  if (!raw) return std::unexpected("not a release description: " + raw.error());
  // This check is what lets check_for_update and download_update dereference parse_semver(version)
  // without testing it again. A description built elsewhere would have to keep the same promise.
  if (!parse_semver(raw->version)) return std::unexpected("\"" + raw->version + "\" is not a semantic version");
  auto it = raw->platforms.find(std::string(platform));
  if (it == raw->platforms.end()) return std::unexpected("no release for " + std::string(platform));
  auto entry = json::from_value<PlatformEntry>(it->second);
  if (!entry) return std::unexpected("the release for " + std::string(platform) + " is malformed: " + entry.error());
  // A missing signature is the download's refusal, which says so to the player.
  if (entry->url.empty()) return std::unexpected("the release for " + std::string(platform) + " has no address");
  return ReleaseDescription{raw->version, raw->notes, raw->pub_date, std::move(*entry)};
}

std::expected<std::optional<UpdateInfo>, std::string> check_for_update(UpdaterState& state, const http::Client& client,
                                                                       const std::vector<std::string>& feeds) {
  const UpdaterConfig& config = state.config();
  auto current = parse_semver(config.current_version);
  if (!current) return std::unexpected("the launcher's version \"" + config.current_version + "\" is not a semantic version");
  std::vector<std::string> reasons;
  for (const std::string& feed : feeds) {
    // Records why this feed was passed over; the collected reasons are reported only if no feed
    // gives a valid description.
    auto reason = [&](std::string why) { reasons.push_back(feed + ": " + why); };
    if (!transport_allowed(feed)) {
      reason("not an https address");
      continue;
    }
    auto resp = http::send(client, http::get(feed));
    if (!resp) {
      reason(resp.error());
      continue;
    }
    if (!resp->success()) {
      reason(http::status_text(resp->status));
      continue;
    }
    // A success status does not settle it: the body can still have failed, and then it must not be
    // parsed as a description.
    if (resp->body_error) {
      reason(*resp->body_error);
      continue;
    }
    auto description = read_release_description(resp->body, config.platform);
    if (!description) {
      reason(description.error());
      continue;
    }
    // Locked only once the feed has answered and its description is valid, so a slow feed does not
    // block other users of the state.
    std::lock_guard lock(state.mutex_);
    // Equal or older ends the check without asking later feeds. With 3.2.12 running, "3.2.12+abc"
    // compares equal and is no update.
    if (compare_semver(*parse_semver(description->version), *current) <= 0) {
      // Forgets a release found by an earlier check, so download_update cannot fetch one that this
      // check no longer offers.
      state.found_.reset();
      return std::optional<UpdateInfo>();
    }
    // Built before the description is moved into found_, since the move may leave its strings
    // empty.
    UpdateInfo info{description->version, config.current_version, description->pub_date, description->notes};
    state.found_ = std::move(*description);
    return std::optional<UpdateInfo>(std::move(info));
  }
  std::string text = "no release feed gave a valid release description";
  for (std::size_t i = 0; i < reasons.size(); ++i) text += (i == 0 ? ": " : "; ") + reasons[i];
  return std::unexpected(std::move(text));
}

std::expected<void, std::string> download_update(UpdaterState& state, const http::Client& client,
                                                 const std::function<void(const UpdateDownloadProgress&)>& progress) {
  std::optional<ReleaseDescription> release;
  {
    // The release is copied so that the lock can be dropped for the transfer; a check running
    // meanwhile may replace found_ without affecting this download.
    std::lock_guard lock(state.mutex_);
    release = state.found_;
  }
  if (!release) return std::unexpected(std::string("no update has been found to download"));
  const UpdaterConfig& config = state.config();
  // The key, signature text, address and target are all settled before the temporary file is made,
  // so these early returns have nothing to clean up.
  auto key = read_public_key(config.public_key);
  if (!key) return std::unexpected(key.error());
  auto sig_text = decode_signature_text(release->entry.signature);
  if (!sig_text) return std::unexpected(sig_text.error());
  if (sig_text->empty()) return std::unexpected(std::string("the update was refused: it has no signature"));
  auto sig = read_signature(*sig_text);
  if (!sig) return std::unexpected("the update was refused: " + sig.error());
  if (!transport_allowed(release->entry.url)) {
    return std::unexpected("the update's address is not an https address: " + release->entry.url);
  }
  auto target = executable_file(config);
  if (!target) return std::unexpected(target.error());

  // The temporary file is made before any request, so a folder the user cannot write (a
  // system-wide install) is refused before anything is fetched.
  const stdfs::path temp = downloads::temporary_download_path(*target);
  // O_EXCL refuses a name that already exists, even as a symbolic link, so nothing already there
  // is overwritten. Mode 0600 keeps the file private to the user and not executable until
  // install_update sets 0755.
  Fd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.fd < 0) {
    return std::unexpected("the launcher's folder " + fs::display(target->parent_path()) +
                           " cannot be written: " + errno_text(errno));
  }
  // Use this for every refusal from here on: the temporary file now exists and a plain return
  // would leave it behind.
  auto fail = [&](std::string text) -> std::expected<void, std::string> {
    fs::remove_quietly(temp);
    return std::unexpected(std::move(text));
  };

  bool started = false;
  int write_errno = 0;  // kept at once: the HTTP client may touch errno before the transfer returns
  // Sends "started" once, on the first chunk, when the response head is known. The call after the
  // transfer covers a response whose body brought no chunk.
  auto start = [&](const http::Response& head) {
    if (started) return;
    started = true;
    if (progress) progress({"started", content_length_of(head), std::nullopt});
  };
  http::Request req = http::get(release->entry.url);
  req.on_chunk = [&](const http::Response& head, std::string_view chunk) {
    start(head);
    if (const int err = fs::write_all(out.fd, chunk)) {
      write_errno = err;
      return false;
    }
    if (progress && !chunk.empty()) progress({"progress", std::nullopt, chunk.size()});
    return true;
  };
  auto resp = http::send(client, req);
  // Checked before the response, because a failed write also cuts the transfer short, and the disk
  // error is the cause worth reporting.
  if (write_errno != 0) return fail("the update could not be written to " + fs::display(temp) + ": " + errno_text(write_errno));
  if (!resp) return fail("the update could not be downloaded: " + resp.error());
  if (!resp->success()) return fail("the update could not be downloaded: " + http::status_text(resp->status));
  if (resp->body_error) return fail("the update could not be downloaded: " + *resp->body_error);
  start(*resp);
  if (::fsync(out.fd) != 0) return fail("the update could not be written to " + fs::display(temp) + ": " + errno_text(errno));
  // "finished" means that the transfer is complete and synced; the signature and version checks
  // below can still refuse the file.
  if (progress) progress({"finished", std::nullopt, std::nullopt});

  // Verification reads the file back from its path, so it covers what was stored and not just what
  // was received.
  if (auto ok = verify_file(*key, *sig, temp); !ok) return fail("the update was refused: " + ok.error());
  const std::string named = trusted_comment_version(sig->trusted_comment);
  auto named_version = parse_semver(named);
  // The versions are compared by precedence, so "3.2.13+abc" in the trusted comment matches
  // release 3.2.13. A comment that names no version is refused.
  if (!named_version || compare_semver(*named_version, *parse_semver(release->version)) != 0) {
    return fail("the update was refused: its signature is for version \"" + named + "\", not " + release->version);
  }

  std::lock_guard lock(state.mutex_);
  // One verified file waits at a time: the earlier one is deleted, unless its path is the one just
  // written.
  if (state.downloaded_ && *state.downloaded_ != temp) fs::remove_quietly(*state.downloaded_);
  state.downloaded_ = temp;
  return {};
}

std::expected<void, std::string> install_update(UpdaterState& state) {
  std::lock_guard lock(state.mutex_);
  if (!state.downloaded_) return std::unexpected(std::string("no verified update is waiting to be installed"));
  const stdfs::path file = *state.downloaded_;
  // Cleared before anything can fail, so a file gets one install attempt; after a failure a new
  // download is needed.
  state.downloaded_.reset();
  auto target = executable_file(state.config());
  auto fail = [&](std::string text) -> std::expected<void, std::string> {
    fs::remove_quietly(file);
    return std::unexpected(std::move(text));
  };
  if (!target) return fail(target.error());
  {
    // The descriptor serves both calls and is closed at the end of this block. The contents and
    // mode are synced before the rename, so that a crash cannot leave the executable's name on a
    // half-stored file.
    Fd f(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.fd < 0) return fail("the downloaded update is gone: " + errno_text(errno));
    if (::fchmod(f.fd, 0755) != 0 || ::fsync(f.fd) != 0) {
      return fail("the update could not be prepared: " + errno_text(errno));
    }
  }
  // rename swaps the name in one step: other processes see the old executable or the new one, and
  // a failure leaves the old one in place.
  if (::rename(file.c_str(), target->c_str()) != 0) {
    return fail("the update could not replace " + fs::display(*target) + ": " + errno_text(errno));
  }
  // The new executable is already in place, so a failed folder sync does not turn the install into
  // an error.
  sync_folder(target->parent_path());
  return {};
}

std::optional<std::filesystem::path> pending_update_file(UpdaterState& state) {
  std::lock_guard lock(state.mutex_);
  return state.downloaded_;
}

std::filesystem::path running_executable() {
  std::error_code ec;
  // On Linux this link gains a " (deleted)" suffix once the running file has been replaced, so a
  // path read after an install would not name the executable.
  stdfs::path p = stdfs::read_symlink("/proc/self/exe", ec);
  return ec ? stdfs::path() : p;
}

std::expected<std::optional<UpdateInfo>, std::string> check(UpdaterState& state) {
  return check_for_update(state, http::shared_http_client(), release_feeds());
}

std::expected<void, std::string> download(UpdaterState& state, const EventSink& events) {
  return download_update(state, http::shared_http_client(), [&](const UpdateDownloadProgress& p) {
    if (events) events(kProgressEvent, json::to_compact(p));
  });
}

std::expected<void, std::string> download_and_install(UpdaterState& state, const EventSink& events) {
  // install_update takes the mutex itself, and std::mutex is not recursive, so no lock may be held
  // across this call.
  if (auto got = download(state, events); !got) return got;
  return install_update(state);
}

}  // namespace tarnwick::updater
