#include "services/lan_bridge/signals.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tarnwick::lan_bridge {

namespace asio = boost::asio;
using boost::system::error_code;

namespace detail {

void WatchState::notify_all() {
  std::vector<std::shared_ptr<Waker>> targets;
  {
    std::lock_guard lock(mutex);
    for (auto it = receivers.begin(); it != receivers.end();) {
      if (auto n = it->lock()) {
        targets.push_back(std::move(n));
        ++it;
      } else {
        it = receivers.erase(it);
      }
    }
  }
  for (auto& w : targets) {
    auto ex = w->timer.get_executor();
    asio::post(ex, [w = std::move(w)] {
      w->pending = true;
      w->timer.cancel();
    });
  }
}

}  // namespace detail

bool WatchRx::value() const {
  std::lock_guard lock(state_->mutex);
  return state_->value;
}

bool WatchRx::closed() const {
  std::lock_guard lock(state_->mutex);
  return !state_->open;
}

asio::awaitable<void> WatchRx::changed() {
  if (!waker_->pending && !closed()) {
    waker_->timer.expires_at(asio::steady_timer::time_point::max());
    co_await waker_->timer.async_wait(asio::as_tuple(asio::use_awaitable));
    // A wait given up by its caller leaves a notice that came meanwhile for the next wait.
    auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) co_return;
  }
  waker_->pending = false;
}

WatchTx::WatchTx(bool value) : state_(std::make_shared<detail::WatchState>()) { state_->value = value; }

WatchTx::~WatchTx() {
  {
    std::lock_guard lock(state_->mutex);
    state_->open = false;
  }
  state_->notify_all();
}

void WatchTx::set(bool value) {
  {
    std::lock_guard lock(state_->mutex);
    state_->value = value;
  }
  state_->notify_all();
}

bool WatchTx::value() const {
  std::lock_guard lock(state_->mutex);
  return state_->value;
}

WatchRx WatchTx::subscribe(const asio::any_io_executor& executor) {
  WatchRx rx;
  rx.state_ = state_;
  rx.waker_ = std::make_shared<detail::Waker>(executor);
  std::lock_guard lock(state_->mutex);
  state_->receivers.push_back(rx.waker_);
  return rx;
}

// Both bounds are kept here, so a send reserves its place first and never waits inside `items_`
// (whose capacity it cannot pass): every wait is on `room_`, which closing the channel ends. A send
// waiting inside an Asio channel would outlive the close, which completes only waiting receives.
ChunkChannel::ChunkChannel(const asio::any_io_executor& executor, std::size_t max_chunks, std::size_t max_bytes)
    : items_(executor, max_chunks), room_(executor, 1), max_chunks_(max_chunks), max_bytes_(max_bytes) {}

bool ChunkChannel::reserve(std::size_t n) {
  std::lock_guard lock(mutex_);
  if (chunks_ >= max_chunks_) return false;
  if (bytes_ != 0 && (n > max_bytes_ || bytes_ > max_bytes_ - n)) return false;
  bytes_ += n;
  ++chunks_;
  return true;
}

void ChunkChannel::unreserve(std::size_t n) {
  {
    std::lock_guard lock(mutex_);
    bytes_ -= n;
    --chunks_;
  }
  room_.try_send(error_code{});
}

bool ChunkChannel::has_room() const {
  std::lock_guard lock(mutex_);
  return chunks_ < max_chunks_ && bytes_ < max_bytes_;
}

asio::awaitable<bool> ChunkChannel::send(std::string chunk) {
  const std::size_t n = chunk.size();
  while (!reserve(n)) {
    if (!items_.is_open()) co_return false;
    auto [ec] = co_await room_.async_receive(asio::as_tuple(asio::use_awaitable));
    if (ec) co_return false;
  }
  auto [ec] = co_await items_.async_send(error_code{}, std::move(chunk), asio::as_tuple(asio::use_awaitable));
  if (ec) {
    unreserve(n);
    co_return false;
  }
  // Several senders may wait for room; pass the wake-up on while some is left.
  if (has_room()) room_.try_send(error_code{});
  co_return true;
}

bool ChunkChannel::try_send(std::string& chunk) {
  const std::size_t n = chunk.size();
  if (!items_.is_open() || !reserve(n)) return false;
  if (!items_.try_send(error_code{}, std::move(chunk))) {
    unreserve(n);
    return false;
  }
  return true;
}

asio::awaitable<std::optional<std::string>> ChunkChannel::receive() {
  auto [ec, chunk] = co_await items_.async_receive(asio::as_tuple(asio::use_awaitable));
  if (ec) co_return std::nullopt;
  unreserve(chunk.size());
  co_return std::optional<std::string>(std::move(chunk));
}

void ChunkChannel::close() {
  items_.close();
  room_.close();
}

std::size_t ChunkChannel::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace tarnwick::lan_bridge
