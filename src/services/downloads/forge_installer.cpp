#include "services/downloads/forge_installer.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <system_error>

#include "core/fs.hpp"
#include "core/fs_faults.hpp"
#include "core/hashing.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "services/install/console_line.hpp"

namespace tarnwick::downloads {

namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view kNotFound = "Версия Forge не найдена";

std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

// Whether the answer is a web page, judged from the header as it came: a byte the console line
// cannot show does not make an HTML page a jar.
bool is_html(const http::Response& head) {
  return text::ascii_lower(head.header("Content-Type").value_or("")).starts_with("text/html");
}

bool size_announced(const http::Response& head) { return head.header("Content-Length").has_value(); }

// Whether the head alone says there is no such build: an HTML page or an announced size too small.
// An answer that announces no size (chunked) is judged by what arrives.
bool refused_by_head(const http::Response& head) {
  return is_html(head) || (size_announced(head) && head.content_length() < kMinForgeInstallerBytes);
}

// Creates (or truncates) the file and writes `data` whole; 0 or the error number.
int write_whole(const stdfs::path& path, std::string_view data, bool creating) {
  if (auto f = fs::faults::check(creating ? fs::faults::Op::create : fs::faults::Op::write, path)) return f.value();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  if (int err = fs::write_all(fd, data)) {
    ::close(fd);
    return err;
  }
  return ::close(fd) == 0 ? 0 : errno;
}

// The rules of the installer's fetches: a request that got no answer, a busy answer (408, 429, 5xx)
// and a body that broke off are asked again with the waits of any download; a 404 says the build
// does not exist.
const http::RequestPolicy& installer_policy() {
  static const http::RequestPolicy p = http::RequestPolicy::files(kInstallerAttempts);
  return p;
}

// A fetch that brought no jar: its text, and whether asking again may help.
struct FetchFailure {
  std::string text;
  bool again = false;
  std::optional<http::Response> head;  // the answer, for its Retry-After
};

std::unexpected<FetchFailure> final_failure(std::string text) { return std::unexpected(FetchFailure{std::move(text)}); }

struct Fetched {
  std::string data;    // unpacked when the body came gzip-compressed
  std::uint64_t total; // the announced Content-Length, or the bytes received when none was announced
};

// One fetch of the jar into memory, judged by its answer. The empty temporary file exists from
// before the request; the failures that say so delete it again.
std::expected<Fetched, FetchFailure> fetch_installer(const DownloadEnv& env, const http::Client& client,
                                                     std::string_view url, const stdfs::path& tmp) {
  if (int err = write_whole(tmp, {}, true)) return final_failure(str_cat("Не удалось создать файл: ", fs::errno_text(err)));

  http::Request request = http::get(std::string(url));
  http::set_header(request, "Accept-Encoding", "identity");
  std::string body;
  bool refused = false;
  request.on_chunk = [&](const http::Response& head, std::string_view chunk) {
    // An answer its head already refuses is not read further.
    if (!head.success() || refused_by_head(head)) {
      refused = true;
      return false;
    }
    body.append(chunk);
    return true;
  };
  request.stop = [&] { return env.cancel.cancelled(); };
  auto resp = http::send(client, request);
  if (env.cancel.cancelled() && (!resp || resp->body_error)) {
    fs::remove_quietly(tmp);
    return final_failure(std::string(kCancelledText));
  }
  if (!resp) {
    return std::unexpected(FetchFailure{str_cat("Ошибка запроса Forge installer: ", resp.error()),
                                        http::worth_another_attempt(installer_policy(), resp), std::nullopt});
  }
  if (!resp->success()) {
    fs::remove_quietly(tmp);
    const int s = resp->status;
    // Only a 404 says there is no such build; a busy server is asked again and then named.
    if (s == 404) return final_failure(std::string(kNotFound));
    return std::unexpected(FetchFailure{str_cat("HTTP ", http::status_text(s), " при запросе Forge installer"),
                                        http::worth_another_attempt(installer_policy(), *resp), *resp});
  }
  const std::string content_type = printable_content_type(*resp);
  install::emit_console_line(env.events, str_cat("[Forge] Content-Type installer: ", content_type));
  if (refused || refused_by_head(*resp)) {
    fs::remove_quietly(tmp);
    return final_failure(std::string(kNotFound));
  }
  if (resp->body_error) {
    fs::remove_quietly(tmp);
    return std::unexpected(FetchFailure{str_cat("Ошибка чтения потока: ", *resp->body_error),
                                        http::worth_another_attempt(installer_policy(), *resp), *resp});
  }
  const std::uint64_t total = size_announced(*resp) ? resp->content_length() : body.size();
  if (total < kMinForgeInstallerBytes) {
    fs::remove_quietly(tmp);
    return final_failure(std::string(kNotFound));
  }
  if (body.size() >= 2 && static_cast<unsigned char>(body[0]) == 0x1F && static_cast<unsigned char>(body[1]) == 0x8B) {
    auto plain = gunzip(body);
    if (!plain) return final_failure(str_cat("Ошибка распаковки gzip (Forge installer): ", plain.error()));
    body = std::move(*plain);
  }
  // The body was read to its end; a cancel that came meanwhile still keeps it off the disk.
  if (env.cancel.cancelled()) {
    fs::remove_quietly(tmp);
    return final_failure(std::string(kCancelledText));
  }
  return Fetched{std::move(body), total};
}

}  // namespace

std::string forge_installer_unverified_text(std::string_view url) {
  return str_cat("Не удалось получить контрольную сумму Forge installer (", url,
                 ".sha1): установщик не проверен и не будет запущен");
}

std::string printable_content_type(const http::Response& head) {
  auto v = head.header("Content-Type");
  if (!v || !std::all_of(v->begin(), v->end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u <= 0x7E);
      }))
    return "<нет>";
  return *v;
}

std::expected<std::string, std::string> gunzip(std::string_view data, std::size_t limit) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::unexpected(std::string(z.msg ? z.msg : "inflateInit2"));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buf[1 << 16];
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    const int rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t got = sizeof buf - z.avail_out;
    if (got > limit - out.size()) {
      inflateEnd(&z);
      return std::unexpected(str_cat("распакованные данные больше ", limit, " байт"));
    }
    out.append(buf, got);
    if (rc == Z_STREAM_END) {
      if (z.avail_in == 0) break;
      inflateReset(&z);  // the next member
      continue;
    }
    if (rc == Z_OK) continue;
    // Z_BUF_ERROR with nothing left to read: the stream ends before its trailer.
    std::string text = rc == Z_BUF_ERROR && z.avail_in == 0 ? "unexpected end of file"
                                                            : std::string(z.msg ? z.msg : zError(rc));
    inflateEnd(&z);
    return std::unexpected(std::move(text));
  }
  inflateEnd(&z);
  return out;
}

std::expected<std::uint64_t, std::string> download_forge_installer(const DownloadEnv& env, const http::Client& client,
                                                                   std::string_view url, std::string_view published_at,
                                                                   const stdfs::path& target,
                                                                   std::string_view progress_id,
                                                                   const ByteCounter& counter) {
  if (target.has_parent_path()) {
    std::error_code ec;
    stdfs::create_directories(target.parent_path(), ec);
    if (ec) return std::unexpected(str_cat("Не удалось создать папку: ", ec.message()));
  }
  if (env.cancel.cancelled()) return fail(kCancelledText);
  stdfs::path tmp = target;
  tmp.replace_extension("part");

  // The published hash, asked for once a jar is in hand, with as many attempts as the jar gets, from
  // the official repository whichever host served the jar: a mirror's own ".sha1" vouches only for
  // what that mirror serves. The jar is code that will run: without its hash it is neither run nor kept.
  std::optional<std::string> expected;
  for (std::uint64_t attempt = 0;; ++attempt) {
    if (attempt > 0 && env.cancel.cancelled()) return fail(kCancelledText);
    auto got = fetch_installer(env, client, url, tmp);
    if (!got) {
      FetchFailure& f = got.error();
      if (!f.again || installer_policy().last(attempt)) return std::unexpected(std::move(f.text));
      wait_for(env, installer_policy().wait_after(attempt, f.head ? &*f.head : nullptr));
      continue;
    }
    if (!expected) {
      expected = http::fetch_sha1_sidecar(client, published_at, env.sleep, kInstallerAttempts);
      if (!expected) {
        fs::remove_quietly(tmp);
        if (env.cancel.cancelled()) return fail(kCancelledText);
        return std::unexpected(forge_installer_unverified_text(published_at));
      }
    }
    const std::string have = hashing::sha1_hex(got->data);
    if (!text::ascii_iequals(have, *expected)) {
      fs::remove_quietly(tmp);
      if (attempt + 1 < kInstallerAttempts) {
        wait_for(env, retry_backoff(attempt, std::chrono::milliseconds(800)));
        continue;
      }
      return std::unexpected(str_cat("SHA1 не совпал для ", fs::display(target), " (ожидалось ", *expected,
                                     ", получено ", have, ")"));
    }
    if (int err = write_whole(tmp, got->data, false)) return std::unexpected(str_cat("Ошибка записи: ", fs::errno_text(err)));
    const std::uint64_t n = got->data.size();
    if (counter) counter->fetch_add(n);
    emit_progress(env, {std::string(progress_id), n, got->total, progress_percent(n, got->total)});
    fs::remove_quietly(target);
    std::error_code ec = fs::faults::check(fs::faults::Op::rename, tmp);
    if (!ec) stdfs::rename(tmp, target, ec);
    if (ec) return std::unexpected(str_cat("Не удалось переместить файл: ", ec.message()));
    return n;
  }
}

}  // namespace tarnwick::downloads
