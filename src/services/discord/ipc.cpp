#include "services/discord/ipc.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/known_folders.hpp"

namespace tarnwick::discord {

namespace fs = std::filesystem;

namespace {

int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Waits for `events`; false on timeout or error.
bool wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, remaining_ms(deadline));
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

enum class ReadResult { ok, timeout, closed };

ReadResult read_exact(int fd, char* out, std::size_t n, std::chrono::steady_clock::time_point deadline) {
  std::size_t got = 0;
  while (got < n) {
    if (!wait_for(fd, POLLIN, deadline)) return got == 0 ? ReadResult::timeout : ReadResult::closed;
    const ssize_t r = ::recv(fd, out + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return ReadResult::closed;
    }
    if (r == 0) return ReadResult::closed;
    got += static_cast<std::size_t>(r);
  }
  return ReadResult::ok;
}

std::uint32_t get_u32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

int connect_one(const fs::path& path, std::chrono::milliseconds timeout) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, path.c_str(), path.native().size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
  if (errno == EINPROGRESS || errno == EAGAIN) {
    if (wait_for(fd, POLLOUT, std::chrono::steady_clock::now() + timeout)) {
      int err = 0;
      socklen_t len = sizeof err;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) return fd;
    }
  }
  ::close(fd);
  return -1;
}

}  // namespace

std::string encode_frame(Op op, std::string_view payload) {
  std::string out;
  out.reserve(8 + payload.size());
  auto put = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put(static_cast<std::uint32_t>(op));
  put(static_cast<std::uint32_t>(payload.size()));
  out.append(payload);
  return out;
}

std::vector<fs::path> ipc_socket_candidates() {
  const std::vector<fs::path> dirs = platform::runtime_folders();
  std::vector<fs::path> unique;
  for (auto d : dirs) {
    d = d.lexically_normal();
    if (d.has_relative_path() && !d.has_filename()) d = d.parent_path();  // "a/b/" is "a/b"
    bool seen = false;
    for (const auto& u : unique) seen = seen || u == d;
    if (!seen) unique.push_back(d);
  }
  std::vector<fs::path> out;
  for (const auto& d : unique) {
    for (const fs::path& sub : {fs::path(), fs::path("app/com.discordapp.Discord"), fs::path("snap.discord")}) {
      for (int n = 0; n < 10; ++n) out.push_back((sub.empty() ? d : d / sub) / ("discord-ipc-" + std::to_string(n)));
    }
  }
  return out;
}

std::expected<IpcClient, std::string> IpcClient::connect(std::string_view client_id,
                                                         std::span<const fs::path> candidates, Timeouts timeouts) {
  std::string last = "Discord is not running";
  for (const auto& path : candidates) {
    std::error_code ec;
    if (!fs::exists(path, ec)) continue;
    const int fd = connect_one(path, timeouts.connect);
    if (fd < 0) continue;
    IpcClient client(fd, timeouts);
    if (auto sent = client.send(Op::handshake, {{"v", 1}, {"client_id", std::string(client_id)}}); !sent) {
      last = sent.error();
      continue;
    }
    auto frame = client.receive();
    if (!frame || !*frame) {
      last = frame ? "no answer to the handshake" : frame.error();
      continue;
    }
    if ((*frame)->op != Op::frame) {
      last = "handshake refused: " + (*frame)->payload;
      continue;
    }
    const auto body = nlohmann::json::parse((*frame)->payload, nullptr, false);
    const bool ready = body.is_object() && body.contains("evt") && body["evt"].is_string() &&
                       body["evt"].get<std::string>() == "READY";
    if (!ready) {
      last = "handshake not answered with READY";
      continue;
    }
    return client;
  }
  return std::unexpected(last);
}

IpcClient::IpcClient(IpcClient&& other) noexcept : fd_(other.fd_), timeouts_(other.timeouts_) { other.fd_ = -1; }

IpcClient& IpcClient::operator=(IpcClient&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    timeouts_ = other.timeouts_;
    other.fd_ = -1;
  }
  return *this;
}

IpcClient::~IpcClient() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::string> IpcClient::send(Op op, const nlohmann::json& body) {
  if (fd_ < 0) return std::unexpected("not connected");
  const std::string bytes = encode_frame(op, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  const auto deadline = std::chrono::steady_clock::now() + timeouts_.reply;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    if (!wait_for(fd_, POLLOUT, deadline)) return std::unexpected("write timed out");
    const ssize_t n = ::send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::unexpected(std::string("write: ") + std::strerror(errno));
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<std::optional<Frame>, std::string> IpcClient::receive() {
  if (fd_ < 0) return std::unexpected("not connected");
  const auto deadline = std::chrono::steady_clock::now() + timeouts_.reply;
  char head[8];
  switch (read_exact(fd_, head, sizeof head, deadline)) {
    case ReadResult::timeout: return std::optional<Frame>{};
    case ReadResult::closed: return std::unexpected("connection closed");
    case ReadResult::ok: break;
  }
  const std::uint32_t len = get_u32(head + 4);
  if (len > max_frame_bytes) return std::unexpected("frame too large");
  Frame f;
  f.op = static_cast<Op>(get_u32(head));
  f.payload.resize(len);
  if (len && read_exact(fd_, f.payload.data(), len, deadline) != ReadResult::ok) return std::unexpected("frame cut short");
  return std::optional<Frame>(std::move(f));
}

std::expected<void, std::string> IpcClient::set_activity(const nlohmann::json& activity) {
  static thread_local boost::uuids::random_generator uuids;
  const std::string nonce = boost::uuids::to_string(uuids());
  const nlohmann::json body = {{"cmd", "SET_ACTIVITY"},
                               {"args", {{"pid", static_cast<std::int64_t>(::getpid())}, {"activity", activity}}},
                               {"nonce", nonce}};
  if (auto sent = send(Op::frame, body); !sent) return sent;
  // Read up to the answer to this command, keeping the connection alive on pings. Events that are
  // not the answer are skipped, a bounded number of them.
  for (int skipped = 0; skipped < 16; ++skipped) {
    auto frame = receive();
    if (!frame) return std::unexpected(frame.error());
    if (!*frame) return {};
    const Frame& f = **frame;
    if (f.op == Op::ping) {
      auto ping = nlohmann::json::parse(f.payload, nullptr, false);
      if (ping.is_discarded()) ping = nlohmann::json::object();
      if (auto p = send(Op::pong, ping); !p) return p;
      continue;
    }
    if (f.op == Op::close) return std::unexpected("closed by Discord: " + f.payload);
    if (f.op != Op::frame) continue;
    const auto reply = nlohmann::json::parse(f.payload, nullptr, false);
    if (!reply.is_object()) continue;
    if (reply.contains("evt") && reply["evt"] == "ERROR") return std::unexpected("refused by Discord: " + f.payload);
    if (reply.contains("nonce") && reply["nonce"] == nonce) return {};
  }
  return {};
}

std::expected<void, std::string> IpcClient::close() {
  if (fd_ < 0) return {};
  auto sent = send(Op::close, nlohmann::json::object());
  ::shutdown(fd_, SHUT_RDWR);
  ::close(fd_);
  fd_ = -1;
  return sent;
}

}  // namespace tarnwick::discord
