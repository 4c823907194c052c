#pragma once
// The LAN bridge's two waiting primitives, safe to use from any thread of the task runtime:
//   - a watch signal: one boolean value that its sending end replaces; each receiving end reads it
//     and waits until it is replaced or the sending end is released;
//   - the data channel: a first-in first-out queue of chunks bounded by count and by bytes (a send
//     waits while either bound would be passed, but a chunk always enters an empty channel), closed
//     when its last sending end is released.
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>

namespace tarnwick::lan_bridge {

// A one-slot wake-up: further notices while one waits are merged into it.
using Notice = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;

namespace detail {
// Wakes one receiving end: the notice is posted to the receiver's executor (a strand), where its
// waits run, so a notice never slips between the check and the wait.
struct Waker {
  explicit Waker(const boost::asio::any_io_executor& ex) : timer(ex) {}
  boost::asio::steady_timer timer;
  bool pending = false;
};
struct WatchState {
  std::mutex mutex;
  bool value = false;
  bool open = true;
  std::vector<std::weak_ptr<Waker>> receivers;
  void notify_all();
};
}  // namespace detail

class WatchRx {
 public:
  WatchRx() = default;
  bool value() const;
  // True once the sending end is released.
  bool closed() const;
  // Waits for the next replacement of the value or the release of the sending end; at once when the
  // sending end is already gone. A notice may be stale: callers read the value again. Runs on the
  // executor given to `subscribe`.
  boost::asio::awaitable<void> changed();

 private:
  friend class WatchTx;
  std::shared_ptr<detail::WatchState> state_;
  std::shared_ptr<detail::Waker> waker_;
};

class WatchTx {
 public:
  explicit WatchTx(bool value);
  WatchTx(const WatchTx&) = delete;
  WatchTx& operator=(const WatchTx&) = delete;
  ~WatchTx();
  void set(bool value);
  bool value() const;
  // A receiving end whose waits complete on `executor`.
  WatchRx subscribe(const boost::asio::any_io_executor& executor);

 private:
  std::shared_ptr<detail::WatchState> state_;
};

class ChunkChannel {
 public:
  static constexpr std::size_t kMaxChunks = 1024;
  static constexpr std::size_t kMaxBytes = 16u * 1024 * 1024;

  ChunkChannel(const boost::asio::any_io_executor& executor, std::size_t max_chunks = kMaxChunks,
               std::size_t max_bytes = kMaxBytes);
  // False once the channel is closed.
  boost::asio::awaitable<bool> send(std::string chunk);
  // Without waiting: false when the channel is closed or either bound would be passed.
  bool try_send(std::string& chunk);
  // None once the channel is closed.
  boost::asio::awaitable<std::optional<std::string>> receive();
  void close();
  std::size_t bytes() const;

 private:
  bool reserve(std::size_t n);
  void unreserve(std::size_t n);
  bool has_room() const;

  boost::asio::experimental::concurrent_channel<void(boost::system::error_code, std::string)> items_;
  Notice room_;
  mutable std::mutex mutex_;
  std::size_t max_chunks_;
  std::size_t max_bytes_;
  std::size_t chunks_ = 0;  // reserved or queued
  std::size_t bytes_ = 0;
};

// A sending end of a data channel; the channel closes when the last copy is released.
struct ChunkSender {
  std::shared_ptr<ChunkChannel> channel;
  explicit ChunkSender(std::shared_ptr<ChunkChannel> c) : channel(std::move(c)) {}
  ChunkSender(const ChunkSender&) = delete;
  ChunkSender& operator=(const ChunkSender&) = delete;
  ~ChunkSender() { channel->close(); }
};
using DataTx = std::shared_ptr<ChunkSender>;

}  // namespace tarnwick::lan_bridge
