/*
 * Keeps one running instance per socket path and lets later starts hand their arguments to it. An
 * flock on a file beside the socket decides who is first; the socket itself only carries messages.
 * The winner starts a Server, whose thread accepts a connection, checks its user, decodes one
 * message, acknowledges it and calls the handler. A loser sends its message and waits for that
 * acknowledgement. The socket file is removed or replaced only under the lock. A second flock, in
 * the data folder, tells other starts which socket its holder uses.
 */
#include "platform/single_instance.hpp"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "core/text.hpp"

namespace tarnwick::platform::single_instance {

namespace {

// Covers the whole frame, the count and length prefixes included.
constexpr std::size_t max_message_bytes = 1u << 20;
constexpr std::uint32_t max_texts = 4096;
constexpr char ack_byte = 0x06;
// Bounds a single wait for readiness, not a whole transfer: each further read or write gets a new
// allowance.
constexpr int io_timeout_ms = 3000;
constexpr int connect_attempts = 50;  // 100 ms apart: a first instance may still be starting
constexpr auto connect_pause = std::chrono::milliseconds(100);
// How long a second start waits for a running instance that holds the lock but is slow to take the
// arguments (a machine under load, a stopped process): never long enough to look hung for good,
// always long enough that a busy instance is not mistaken for none.
constexpr auto holder_patience = std::chrono::seconds(60);

std::string errno_text(int e) { return std::strerror(e); }

// Sole owner of a file descriptor, with -1 for none. A move empties the source, so a descriptor is
// closed once; for a lock file that close also gives up the flock.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Lowest byte first, whatever the machine's byte order: 258 becomes 02 01 00 00.
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Takes the four bytes off the front of `in`; on short input it changes neither argument.
bool get_u32(std::string_view& in, std::uint32_t& v) {
  if (in.size() < 4) return false;
  v = 0;
  // The step through unsigned char matters where char is signed: 0xFF would otherwise widen to
  // 0xFFFFFFFF and spoil the higher bytes.
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  in.remove_prefix(4);
  return true;
}

// True also when poll reports a hang-up or an error; the send or recv that follows then tells the
// caller which it was. An interrupted wait starts over with the full timeout.
bool wait_for(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int r = ::poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    if (!wait_for(fd, POLLOUT, io_timeout_ms)) return false;
    // MSG_NOSIGNAL turns a peer that has gone away into an EPIPE error; without it SIGPIPE would
    // by default end the process.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads exactly `n` bytes, or fails on timeout, error or early end.
bool read_exact(int fd, std::string& out, std::size_t n) {
  std::size_t start = out.size();
  // The new bytes are filled in place behind the old ones. After a failure the unread part remains
  // as zeros, so the caller must drop the buffer.
  out.resize(start + n);
  while (start < out.size()) {
    if (!wait_for(fd, POLLIN, io_timeout_ms)) return false;
    const ssize_t r = ::recv(fd, out.data() + start, out.size() - start, 0);
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    if (r == 0) return false;
    start += static_cast<std::size_t>(r);
  }
  return true;
}

// Reads one framed message: the texts are read one by one, each bounded by the overall limit.
std::expected<Message, std::string> read_message(int fd) {
  std::string buf;
  if (!read_exact(fd, buf, 4)) return std::unexpected("message cut short");
  std::string_view head = buf;
  std::uint32_t count = 0;
  get_u32(head, count);
  if (count == 0 || count > max_texts) return std::unexpected("bad message");
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = buf.size();
    if (!read_exact(fd, buf, 4)) return std::unexpected("message cut short");
    // The view is taken after read_exact because growing the buffer can move its bytes.
    std::string_view len_bytes = std::string_view(buf).substr(at);
    std::uint32_t len = 0;
    get_u32(len_bytes, len);
    // Checked before the buffer grows for the text. With 8 bytes read, a length of 1048568 just
    // fits and 1048569 is refused.
    if (buf.size() + len > max_message_bytes) return std::unexpected("message too large");
    if (!read_exact(fd, buf, len)) return std::unexpected("message cut short");
  }
  // The frame is parsed a second time here, so the layout of a Message is known to decode_message
  // alone.
  return decode_message(buf);
}

bool sockaddr_for(const std::filesystem::path& socket, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string& s = socket.native();
  // One byte must stay free for the terminating zero, which the memset above supplies. Linux has
  // 108 bytes here, so a path may have at most 107.
  if (s.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, s.data(), s.size());
  return true;
}

// The kernel supplies these credentials, not the peer's message. A failed query counts as another
// user.
bool peer_is_same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::getuid();
}

}  // namespace

// Shared by the Server and its thread. It lives on the heap so that its address stays the same,
// and the destructor changes its members only after the thread has been joined.
struct Server::State {
  std::filesystem::path socket;
  Fd lock;
  Fd listener;
  Fd wake_read;
  Fd wake_write;
  Handler handler;
  std::thread thread;

  void serve() {
    // After a failed accept (out of file handles, say) the listener stays readable: wait a little
    // before the next try instead of spinning.
    bool back_off = false;
    for (;;) {
      // During a back-off the listener's events are masked and the wait is cut to 200 ms. The wake
      // pipe stays watched, so shutting down is not delayed.
      pollfd fds[2] = {{listener.get(), back_off ? short(0) : short(POLLIN), 0}, {wake_read.get(), POLLIN, 0}};
      const int r = ::poll(fds, 2, back_off ? 200 : -1);
      back_off = false;
      if (r < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Tested before the listener, so an ending server takes no further connection even when one
      // is waiting.
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      Fd conn(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!conn) {
        back_off = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED;
        continue;
      }
      if (!peer_is_same_user(conn.get())) continue;
      auto message = read_message(conn.get());
      if (!message) continue;
      // Acknowledges that the message was received and decoded, not that it was handled: the
      // sender need not wait for the handler.
      write_all(conn.get(), std::string_view(&ack_byte, 1));
      conn.reset();
      // Runs on the server thread, so later connections wait in the backlog until the handler
      // returns.
      if (handler) handler(std::move(*message));
    }
  }
};

Server::Server(std::unique_ptr<State> state) : state_(std::move(state)) {
  // Starts last, on a completely filled State. The raw pointer stays valid because the destructor
  // joins the thread before state_ goes away.
  state_->thread = std::thread([s = state_.get()] { s->serve(); });
}

// Lets a handler that is already running finish before the join returns. It must therefore not run
// on the handler's own thread, which would be joining itself.
Server::~Server() {
  const char b = 1;
  [[maybe_unused]] const ssize_t n = ::write(state_->wake_write.get(), &b, 1);
  if (state_->thread.joinable()) state_->thread.join();
  state_->listener.reset();
  ::unlink(state_->socket.c_str());
  // The lock goes last, so a later start never sees our socket without a holder it can wait for.
  state_->lock.reset();
}

namespace {

// `p` as the socket's folder: made with mode 0700 when missing, a folder of this user and closed to
// others (made so when it is open).
std::expected<std::filesystem::path, std::string> private_folder(const std::filesystem::path& p) {
  const uid_t uid = ::getuid();
  if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(text::fill("cannot create {}: {}", p.native(), errno_text(errno)));
  struct stat st{};
  // lstat does not follow a symbolic link, so a link at this path fails the folder test even when
  // it leads to a folder.
  if (::lstat(p.c_str(), &st) != 0) return std::unexpected(text::fill("cannot examine {}: {}", p.native(), errno_text(errno)));
  if (!S_ISDIR(st.st_mode) || st.st_uid != uid)
    return std::unexpected(text::fill("{} is not a folder of this user", p.native()));
  if ((st.st_mode & 077) != 0 && ::chmod(p.c_str(), 0700) != 0)
    return std::unexpected(text::fill("{} is open to other users", p.native()));
  return p;
}

}  // namespace

// Tries XDG_RUNTIME_DIR, then a folder under /tmp that carries the user id (/tmp/tarnwick-1000 for
// user 1000), then "run" in `own_folder`. An empty `own_folder` rules out the last choice.
std::expected<std::filesystem::path, std::string> runtime_dir(const std::filesystem::path& own_folder) {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
    std::filesystem::path p(xdg);
    struct stat st{};
    // Another account's runtime folder (kept through su, say) is not this user's.
    if (p.is_absolute() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) return p;
  }
  auto shared = private_folder(std::filesystem::path("/tmp") / ("tarnwick-" + std::to_string(::getuid())));
  if (shared || own_folder.empty()) return shared;
  std::error_code ec;
  // The error is not looked at here: if the parent is still missing, the mkdir in private_folder
  // fails and reports it.
  std::filesystem::create_directories(own_folder, ec);
  auto own = private_folder(own_folder / "run");
  if (!own) return std::unexpected(shared.error() + "; " + own.error());
  return own;
}

std::expected<std::filesystem::path, std::string> socket_path(std::string_view app_id,
                                                             const std::filesystem::path& own_folder) {
  auto dir = runtime_dir(own_folder);
  if (!dir) return std::unexpected(dir.error());
  return *dir / (std::string(app_id) + ".sock");
}

// The frame is a count, then each text behind its length, with the working directory last. For
// argv {"a"} and cwd "/" that is count 2, length 1, "a", length 1, "/": 14 bytes. Empty argv still
// gives a count of 1.
std::string encode_message(const Message& m) {
  std::string out;
  put_u32(out, static_cast<std::uint32_t>(m.argv.size() + 1));
  auto put_text = [&](std::string_view t) {
    put_u32(out, static_cast<std::uint32_t>(t.size()));
    out.append(t);
  };
  for (const auto& a : m.argv) put_text(a);
  put_text(m.cwd);
  return out;
}

std::expected<Message, std::string> decode_message(std::string_view in) {
  std::uint32_t count = 0;
  if (!get_u32(in, count) || count == 0 || count > max_texts) return std::unexpected("bad message");
  std::vector<std::string> texts;
  texts.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t len = 0;
    // The length is compared with what is left before the text is cut out, since substr would
    // quietly return a shorter one.
    if (!get_u32(in, len) || in.size() < len) return std::unexpected("message cut short");
    texts.emplace_back(in.substr(0, len));
    in.remove_prefix(len);
  }
  if (!in.empty()) return std::unexpected("trailing bytes after the message");
  Message m;
  // The last text is the working directory. It always exists because a count of 0 was refused
  // above.
  m.cwd = std::move(texts.back());
  texts.pop_back();
  m.argv = std::move(texts);
  return m;
}

namespace {

// The caller must already hold the flock on `lock`. It is passed by value, so an error return
// closes it and lets another start become first.
std::expected<Outcome, std::string> become_first(const std::filesystem::path& socket, Fd lock, Handler handler) {
  sockaddr_un addr{};
  if (!sockaddr_for(socket, addr)) return std::unexpected("socket path too long: " + socket.native());
  // Whatever is at the socket path now was left by an instance that no longer holds the lock.
  ::unlink(socket.c_str());
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return std::unexpected("socket: " + errno_text(errno));
  // bind creates the socket file with the mode the umask leaves, so group and others get no access
  // from the start. The umask belongs to the whole process and is put back at once.
  const mode_t old_mask = ::umask(077);
  const int bound = ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  const int bind_errno = errno;
  ::umask(old_mask);
  if (bound != 0) return std::unexpected(text::fill("bind {}: {}", socket.native(), errno_text(bind_errno)));
  // From here on clients can connect; they queue in the backlog until the server thread accepts
  // them.
  if (::listen(listener.get(), 16) != 0) return std::unexpected("listen: " + errno_text(errno));
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected("pipe: " + errno_text(errno));
  auto state = std::make_unique<Server::State>();
  state->socket = socket;
  state->lock = std::move(lock);
  state->listener = std::move(listener);
  state->wake_read = Fd(pipe_fds[0]);
  state->wake_write = Fd(pipe_fds[1]);
  state->handler = std::move(handler);
  Outcome out;
  out.server = std::make_unique<Server>(std::move(state));
  return out;
}

// `no_listener` means that nothing was sent, so the caller may try again. Once a connection
// stands, failures are returned as errors and end the attempts.
enum class Sent { done, no_listener };

// Hands `own` to the instance listening at `socket`. `no_listener` when nobody accepts the connection.
std::expected<Sent, std::string> forward(const sockaddr_un& addr, const Message& own, std::string& last_error,
                                         std::chrono::steady_clock::time_point deadline) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected("socket: " + errno_text(errno));
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    last_error = errno_text(errno);
    return Sent::no_listener;
  }
  if (!write_all(fd.get(), encode_message(own))) return std::unexpected("the running instance did not take the arguments");
  // The arguments are sent: waiting here, on this connection, never hands them over twice.
  char ack = 0;
  for (;;) {
    // Waits in slices of io_timeout_ms and checks the deadline between them, so the end can come
    // up to about three seconds after it.
    if (wait_for(fd.get(), POLLIN, io_timeout_ms)) {
      const ssize_t r = ::recv(fd.get(), &ack, 1, 0);
      if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (r == 1 && ack == ack_byte) return Sent::done;
      return std::unexpected(std::string("the running instance did not acknowledge the arguments"));
    }
    if (std::chrono::steady_clock::now() >= deadline)
      return std::unexpected(std::string("the running instance did not acknowledge the arguments"));
  }
}

}  // namespace

std::expected<Outcome, std::string> acquire(const std::filesystem::path& socket, const Message& own,
                                            Handler on_message) {
  sockaddr_un addr{};
  if (!sockaddr_for(socket, addr)) return std::unexpected("socket path too long: " + socket.native());
  std::filesystem::path lock_path = socket;
  lock_path += ".lock";
  // A file of its own carries the lock because the socket file is deleted and made anew, while an
  // flock belongs to the opened file. Its folder must exist already.
  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock) return std::unexpected(text::fill("cannot open {}: {}", lock_path.native(), errno_text(errno)));
  std::string last_error = "no answer";
  // The lock holder may still be starting (not listening yet), ending (socket already gone) or
  // slow, so both the lock and the socket are tried again while a live process holds the lock.
  const auto deadline = std::chrono::steady_clock::now() + holder_patience;
  for (int attempt = 0;; ++attempt) {
    if (attempt) std::this_thread::sleep_for(connect_pause);
    // Tried before the socket on every round, so when the holder ends in the meantime this start
    // takes over instead of waiting for an answer.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) return become_first(socket, std::move(lock), std::move(on_message));
    if (errno != EWOULDBLOCK && errno != EINTR) return std::unexpected("flock: " + errno_text(errno));
    auto sent = forward(addr, own, last_error, deadline);
    if (!sent) return std::unexpected(sent.error());
    if (*sent == Sent::done) {
      Outcome out;
      out.forwarded = true;
      return out;
    }
    // Both limits must have passed. Fifty quick refusals take about five seconds, so in that case
    // the 60-second deadline decides.
    if (attempt + 1 >= connect_attempts && std::chrono::steady_clock::now() >= deadline) break;
  }
  return std::unexpected("the running instance does not answer: " + last_error);
}

std::expected<void, std::string> forward_to(const std::filesystem::path& socket, const Message& own) {
  sockaddr_un addr{};
  if (!sockaddr_for(socket, addr)) return std::unexpected("socket path too long: " + socket.native());
  std::string last_error = "no answer";
  // Limits only the wait for the acknowledgement. Without a listener the loop ends after 50
  // attempts, about 4.9 seconds of pauses, as there is no lock here to show that a holder is
  // alive.
  const auto deadline = std::chrono::steady_clock::now() + holder_patience;
  for (int attempt = 0;; ++attempt) {
    if (attempt) std::this_thread::sleep_for(connect_pause);
    auto sent = forward(addr, own, last_error, deadline);
    if (!sent) return std::unexpected(sent.error());
    if (*sent == Sent::done) return {};
    if (attempt + 1 >= connect_attempts) break;
  }
  return std::unexpected("the running instance does not answer: " + last_error);
}

// Closing the descriptor releases the flock; the lock file itself stays in the folder.
DataFolderLock::~DataFolderLock() { ::close(fd_); }

// The result has three forms: `lock` set when this process now holds the folder, `holder_socket`
// set when another one does and has named its socket, and neither when the holder gave no usable
// name.
std::expected<DataFolderClaim, std::string> claim_data_folder(const std::filesystem::path& data_dir,
                                                              const std::filesystem::path& socket) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  const std::filesystem::path lock_path = data_dir / "instance.lock";
  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return std::unexpected(text::fill("cannot open {}: {}", lock_path.native(), errno_text(errno)));
  DataFolderClaim claim;
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
    const std::string named = socket.native() + "\n";
    // Emptying the file first keeps the tail of a longer, earlier name from staying behind the new
    // one.
    if (::ftruncate(lock.get(), 0) != 0 || ::pwrite(lock.get(), named.data(), named.size(), 0) != static_cast<ssize_t>(named.size()))
      return std::unexpected(text::fill("cannot write {}: {}", lock_path.native(), errno_text(errno)));
    claim.lock = std::make_unique<DataFolderLock>(lock.release());
    return claim;
  }
  if (errno != EWOULDBLOCK) return std::unexpected("flock: " + errno_text(errno));
  // The holder names its socket just after taking the lock: a start that meets it in between waits.
  for (int attempt = 0; attempt < connect_attempts; ++attempt) {
    if (attempt) std::this_thread::sleep_for(connect_pause);
    char buf[PATH_MAX + 2];
    const ssize_t n = ::pread(lock.get(), buf, sizeof buf, 0);
    // The newline marks a completely written name. A lone newline means the holder has an empty
    // socket path, which ends the wait without a name.
    if (n >= 1 && buf[n - 1] == '\n') {
      if (n > 1) claim.holder_socket = std::filesystem::path(std::string(buf, static_cast<std::size_t>(n - 1)));
      break;
    }
  }
  return claim;
}

// Only probes: without O_CREAT a missing lock file is not created and counts as not held.
bool held(const std::filesystem::path& socket) {
  std::filesystem::path lock_path = socket;
  lock_path += ".lock";
  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CLOEXEC));
  if (!lock) return false;
  // Getting the lock proves that nobody had it. A start that meets this brief hold in acquire sees
  // the lock taken and tries again after its pause.
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
    ::flock(lock.get(), LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

}  // namespace tarnwick::platform::single_instance
