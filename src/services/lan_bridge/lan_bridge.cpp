/*
 * Relays bytes between a local game's TCP socket and the page, which receives them as base64
 * events and answers through the write commands. A start command replaces the table entry of its
 * id and spawns one coroutine: the guest's accepts games on a loopback port, the host's connects
 * to one and retries. Both hand the connected socket to pump_lan_socket, which runs a reader, a
 * writer and a stop watcher side by side. Commands and tasks meet in the mutex-guarded session
 * table, where an owner number tells a task whether the entry is still its own.
 */
#include "services/lan_bridge/lan_bridge.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "core/data_uri.hpp"
#include "core/text.hpp"

namespace tarnwick::lan_bridge {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;
using namespace asio::experimental::awaitable_operators;

namespace {

// Awaiting with this token gives the error code back as part of a tuple instead of throwing, so a
// failed accept, read or write is handled where it happens.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

void log_line(const LanApp& app, const std::string& line) {
  if (app.log) {
    app.log(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

std::string tag(std::string_view id) { return "[LanBridge:" + std::string(id) + "] "; }

// An `app.sleep` hook replaces the timer entirely. Otherwise the timer runs on the calling
// coroutine's executor, and the result of its wait is dropped.
asio::awaitable<void> sleep_for(const LanApp& app, std::chrono::milliseconds ms) {
  if (app.sleep) {
    co_await app.sleep(ms);
    co_return;
  }
  asio::steady_timer timer(co_await asio::this_coro::executor, ms);
  co_await timer.async_wait(kTuple);
}

std::string loopback_target(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// Whether the entry is the one this task serves (not blank, not a successor under the same id).
LanBridgeSession* own_entry(SessionTable& table, const std::string& id, std::uint64_t owner) {
  // The caller must hold the table mutex for as long as it uses the returned pointer, because
  // another command may erase or overwrite the entry once the lock is free.
  auto it = table.sessions.find(id);
  if (it == table.sessions.end() || it->second.owner != owner) return nullptr;
  return &it->second;
}

// Blanks the entry but leaves it in the table, so later writes to the id answer "not running". A
// task that was stopped or replaced no longer finds its owner number there and only logs.
void end_task(const LanApp& app, const std::string& id, std::uint64_t owner, std::string_view role) {
  std::lock_guard lock(app.table->mutex);
  if (auto* s = own_entry(*app.table, id, owner)) shutdown_lan_session(*s);
  log_line(app, tag(id) + std::string(role) + " task exited");
}

// The completion handler keeps its own copy of the log function, because it runs after the
// caller's `app` may be gone. A task that ends without an exception reports nothing here.
void spawn_task(const LanApp& app, asio::any_io_executor strand, asio::awaitable<void> task) {
  asio::co_spawn(std::move(strand), std::move(task), [log = app.log](std::exception_ptr failure) {
    if (!failure) return;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      std::string line = std::string("[LanBridge] task failed: ") + e.what();
      if (log) log(line);
      else std::fprintf(stderr, "%s\n", line.c_str());
    }
  });
}

// Waits until the gate is open (or its sending end gone).
asio::awaitable<void> gate_opened(WatchRx& gate) {
  while (!gate.value() && !gate.closed()) co_await gate.changed();
}

// ---- guest --------------------------------------------------------------------------------------

asio::awaitable<void> run_lan_guest_listener(LanApp app, std::string id, tcp::acceptor listener, std::uint16_t port,
                                             WatchRx running, WatchRx gate, std::shared_ptr<ReadWindow> window,
                                             std::uint64_t owner) {
  // Serves one game at a time: while the pump runs nothing is accepted, and a further game waits
  // in the listen backlog. The parameters are held by value because the coroutine outlives the
  // command that spawned it.
  const std::string target = loopback_target(port);
  emit_lan_status(app, id, "listening", target);
  log_line(app, tag(id) + "guest listening on " + target);
  const auto ex = co_await asio::this_coro::executor;
  while (true) {
    if (!running.value()) {
      emit_lan_status(app, id, "stopped", std::nullopt);
      break;
    }
    // Whichever finishes first cancels the other. Index 0 is the accept, failed ones included
    // since errors come back as values; index 1 is a change of the running flag.
    auto first = co_await (listener.async_accept(kTuple) || running.changed());
    if (first.index() == 1) {
      if (!running.value()) {
        emit_lan_status(app, id, "stopped", std::nullopt);
        break;
      }
      continue;
    }
    auto [ec, socket] = std::move(std::get<0>(first));
    if (ec) {
      // A failed accept is final for the session: the loop ends and end_task blanks the entry, so
      // the page has to start the guest again.
      emit_lan_status(app, id, "error", ec.message());
      break;
    }
    error_code peer_ec;
    const auto peer = socket.remote_endpoint(peer_ec);
    const std::string from = peer_ec ? std::string("unknown") : peer.address().to_string() + ":" + std::to_string(peer.port());
    log_line(app, tag(id) + "guest accepted from " + from);
    emit_lan_status(app, id, "connected", from);

    // Each accepted game gets a new channel, so chunks left unread by the previous connection
    // cannot reach this one.
    auto channel = std::make_shared<ChunkChannel>(ex);
    auto own_tx = std::make_shared<ChunkSender>(channel);
    {
      std::lock_guard lock(app.table->mutex);
      LanBridgeSession* s = own_entry(*app.table, id, owner);
      // The entry was stopped or replaced between the accept and the lock. Leaving the loop
      // releases the lock guard first, which matters because end_task locks the same mutex; the
      // accepted socket closes as it goes out of scope.
      if (s == nullptr || s->session_role != "guest") break;
      // From here on writes go to the channel instead of the buffer, even though the pump may not
      // start until the gate opens. The channel holds them meanwhile.
      s->data_tx = own_tx;
      std::deque<std::string> taken = std::exchange(s->pending_chunks, {});
      s->pending_bytes = 0;
      // The buffered chunks go in before the lock is released, so a write that finds `data_tx` now
      // can never overtake them. They always fit: the buffer's bounds are below the channel's.
      if (!taken.empty()) {
        log_line(app, tag(id) + "guest flushing " + std::to_string(taken.size()) + " buffered chunks after accept");
        for (auto& chunk : taken) {
          if (!channel->try_send(chunk)) {
            log_line(app, tag(id) + "guest failed to flush buffered chunk");
            break;
          }
        }
      }
    }

    // Index 0 is the gate, 1 the timeout of 20 seconds, 2 a change of the running flag. If the
    // flag changed but still reads true, the connection goes ahead without further waiting.
    auto waited = co_await (gate_opened(gate) || sleep_for(app, kForwardTimeout) || running.changed());
    if (waited.index() == 0) {
      log_line(app, tag(id) + "guest forward allowed (tunnel:ready)");
    } else if (waited.index() == 1) {
      log_line(app, tag(id) + "guest forward allow timeout \xE2\x80\x94 starting anyway");
    } else if (!running.value()) {
      break;
    }
    // Stopping a session also opens its gate, so the wait above can end with index 0 on a stop.
    // Without this second look the game would be treated as allowed.
    if (!running.value()) break;

    co_await pump_lan_socket(app, id, std::move(socket), *channel, running, window);

    {
      std::lock_guard lock(app.table->mutex);
      LanBridgeSession* s = own_entry(*app.table, id, owner);
      if (s != nullptr && s->session_role == "guest") {
        // Dropping the sender makes later writes buffer again for the next game, and closing the
        // gate makes that game wait for its own permission. The status and log callbacks run under
        // the table mutex here, so they must not call a command that takes it.
        s->data_tx.reset();
        if (s->forward_gate_tx) s->forward_gate_tx->set(false);
        emit_lan_status(app, id, "listening", target);
        log_line(app, tag(id) + "guest TCP closed; still listening on " + std::to_string(port));
      }
    }
  }
  end_task(app, id, owner, "guest");
}

// ---- host ---------------------------------------------------------------------------------------

asio::awaitable<void> run_lan_host_connector(LanApp app, std::string id, std::uint16_t port,
                                             std::shared_ptr<ChunkChannel> channel, WatchRx running,
                                             std::shared_ptr<ReadWindow> window, std::uint64_t owner) {
  // Unlike the guest, the host keeps one channel for the whole session, so chunks written while no
  // game is connected wait there for the next connection.
  const std::string target = loopback_target(port);
  const auto ex = co_await asio::this_coro::executor;
  std::uint32_t attempt = 0;
  while (true) {
    if (!running.value()) {
      emit_lan_status(app, id, "stopped", std::nullopt);
      break;
    }
    // The count stops at its maximum instead of wrapping to 0. It is not reset by a successful
    // connection, so it numbers the attempts of the whole session.
    if (attempt != std::numeric_limits<std::uint32_t>::max()) ++attempt;
    const std::string n = std::to_string(attempt);
    emit_lan_status(app, id, "connecting", target + " attempt=" + n);
    log_line(app, tag(id) + "host connect attempt #" + n + " to " + target);
    tcp::socket socket(ex);
    auto [ec] = co_await socket.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), port), kTuple);
    if (ec) {
      emit_lan_status(app, id, "retrying", target + " attempt=" + n + " err=" + ec.message());
      // The wait grows by 100 ms per attempt between a floor of 250 ms and a ceiling of 4 seconds:
      // attempts 1 and 2 wait 250 ms, attempt 3 waits 300, attempt 40 and later 4,000. A stop
      // during the wait is noticed at the top of the loop.
      const auto wait = std::max<std::uint32_t>(250, std::min<std::uint32_t>(attempt, 40) * 100);
      co_await sleep_for(app, std::chrono::milliseconds(wait));
      continue;
    }
    emit_lan_status(app, id, "connected", "attempt=" + n);
    log_line(app, tag(id) + "host connected to " + target + " on attempt " + n);
    co_await pump_lan_socket(app, id, std::move(socket), *channel, running, window);
    if (!running.value()) break;
    emit_lan_status(app, id, "reconnecting", target);
    log_line(app, tag(id) + "host stream ended, reconnecting to " + target);
  }
  end_task(app, id, owner, "host");
}

// ---- pump ---------------------------------------------------------------------------------------

struct PumpEnd {
  std::string state;  // empty: the channel closed, nothing to report
  std::optional<std::string> detail;
};

// Prefers the counted sender, since only that one receives the backlog the reader checks before
// its next read. An exception from either sender is swallowed so that it does not end the pump.
void send_data(const LanApp& app, const std::string& id, std::string_view bytes,
               const std::shared_ptr<EventBacklog>& backlog) {
  const std::string payload = json::to_compact(LanBridgeData{id, data_uri::base64_encode(bytes)});
  try {
    if (app.send_counted_event) app.send_counted_event(kDataEvent, payload, backlog);
    else if (app.send_event) app.send_event(kDataEvent, payload);
  } catch (...) {
  }
}

}  // namespace

std::shared_ptr<SessionTable> lan_bridge_sessions() {
  // Initialisation of a function-local static is thread-safe, so concurrent first callers get the
  // same table.
  static const auto table = std::make_shared<SessionTable>();
  return table;
}

// The commands pass their ids through here before touching the table, so they agree on the key: "
// a " becomes "a", and an empty or blank id becomes "default".
std::string normalize_lan_session_id(std::string_view id) {
  const std::string_view t = text::trim(id);
  return t.empty() ? std::string("default") : std::string(t);
}

// Callers hold the table mutex. A second call on a blank session does no harm, since the senders
// have been moved out and are null by then.
void shutdown_lan_session(LanBridgeSession& session) {
  // The running flag must fall before the gate opens: a guest waiting at the gate wakes up, checks
  // the flag again and leaves instead of forwarding.
  if (auto running = std::move(session.running_tx)) running->set(false);
  if (auto gate = std::move(session.forward_gate_tx)) gate->set(true);
  session.read_window.reset();
  session.data_tx.reset();
  session.session_role.reset();
  session.guest_port.reset();
  session.pending_chunks.clear();
  session.pending_bytes = 0;
  // Owner numbers are handed out from 1, so 0 matches no task, and the old one stops recognising
  // the entry at once.
  session.owner = 0;
}

std::string status_json(const LanBridgeStatus& status) {
  json::Writer w;
  bool first = true;
  w.begin('{');
  w.next(first);
  w.key("session_id");
  w.string(status.session_id);
  w.next(first);
  w.key("state");
  w.string(status.state);
  if (status.detail) {
    w.next(first);
    w.key("detail");
    w.string(*status.detail);
  }
  w.end('}');
  return std::move(w.out);
}

// A status is best effort: without a sender it is dropped, and an exception from the sender is
// swallowed, so reporting cannot break the task or command that reports.
void emit_lan_status(const LanApp& app, std::string_view session_id, std::string_view state,
                     std::optional<std::string> detail) {
  if (!app.send_event) return;
  try {
    app.send_event(kStatusEvent, status_json({std::string(session_id), std::string(state), std::move(detail)}));
  } catch (...) {
  }
}

// Takes ownership of the socket and closes it before returning. The channel, the flag and the
// window belong to the session and stay usable for the next connection.
asio::awaitable<void> pump_lan_socket(const LanApp& app, std::string id, tcp::socket socket,
                                      ChunkChannel& channel_rx, WatchRx& running_rx,
                                      std::shared_ptr<ReadWindow> window) {
  if (!running_rx.value()) {
    emit_lan_status(app, id, "stopped", std::nullopt);
    co_return;
  }
  // A game's packets are small and answered at once: each chunk leaves as it is written, not held
  // back until the previous one is acknowledged.
  error_code no_delay;
  socket.set_option(tcp::no_delay(true), no_delay);
  const auto ex = co_await asio::this_coro::executor;
  auto backlog = std::make_shared<EventBacklog>();
  // With room for one notice, a wake that arrives between the reader's check and its wait is kept,
  // and further ones merge into it. The callback holds a weak pointer because a copy of it may run
  // after this pump has ended.
  auto drained = std::make_shared<Notice>(ex, 1);
  auto wake = [weak = std::weak_ptr<Notice>(drained)] {
    if (auto n = weak.lock()) n->try_send(error_code{});
  };
  backlog->on_release(wake);
  if (window) {
    std::lock_guard lock(window->mutex);
    window->on_ack = wake;
  }

  // Game → page. The next read waits while the page is behind (its events still in the hub, or a
  // window of them not yet taken off its queue): nothing read is ever dropped.
  auto window_full = [&] {
    if (!window) return false;
    std::lock_guard lock(window->mutex);
    // Either limit alone fills the window: 256 reads of one byte do it, and so do 256 full reads,
    // since 256 times 16,384 bytes is exactly 4 MiB. The check comes before a read, so the byte
    // count may pass the limit by less than one read.
    return window->paced && (window->bytes >= kReadWindowBytes || window->chunks >= kReadWindowChunks);
  };
  auto reader = [&]() -> asio::awaitable<PumpEnd> {
    std::string buffer(kReadSize, '\0');
    while (true) {
      // Checked again after each wake, because a notice may be left over from earlier or may have
      // freed too little.
      while (backlog->bytes() >= app.max_event_backlog || backlog->frames() >= app.max_event_backlog_frames ||
             window_full())
        co_await drained->async_receive(kTuple);
      auto [ec, n] = co_await socket.async_read_some(asio::buffer(buffer), kTuple);
      if (ec == asio::error::eof) co_return PumpEnd{"closed", "tcp eof"};
      if (ec) co_return PumpEnd{"error", ec.message()};
      // Counted before the event is sent. An acknowledgement that overtook the count would be
      // clamped to what was there, and these bytes would then stay in the window as if never
      // taken.
      if (window) {
        std::lock_guard lock(window->mutex);
        window->bytes += n;
        window->chunks += 1;
      }
      send_data(app, id, std::string_view(buffer.data(), n), backlog);
    }
  };
  // Page → game, in the order the chunks entered the channel.
  auto writer = [&]() -> asio::awaitable<PumpEnd> {
    while (true) {
      auto chunk = co_await channel_rx.receive();
      // A closed channel ends the pump with an empty state, so no status is sent for it.
      if (!chunk) co_return PumpEnd{};
      // Waits until the whole chunk is written before receiving the next, which keeps the bytes in
      // order and makes a slow game hold back the channel.
      auto [ec, n] = co_await asio::async_write(socket, asio::buffer(*chunk), kTuple);
      if (ec) co_return PumpEnd{"error", ec.message()};
    }
  };
  auto watcher = [&]() -> asio::awaitable<PumpEnd> {
    while (true) {
      co_await running_rx.changed();
      // A vanished sender counts as a stop too, since nobody could lower the flag any more. A
      // change that leaves the flag true is ignored.
      if (!running_rx.value() || running_rx.closed()) co_return PumpEnd{"stopped", std::nullopt};
    }
  };

  // The first of the three to finish decides the result; the others are cancelled and waited for.
  // That is why the lambdas may capture the socket and other locals by reference.
  auto result = co_await (reader() || writer() || watcher());
  // Both callbacks are taken off because the window outlives this connection; the next pump
  // installs its own.
  backlog->on_release({});
  if (window) {
    std::lock_guard lock(window->mutex);
    window->on_ack = {};
  }
  PumpEnd end = std::visit([](PumpEnd& e) { return std::move(e); }, result);
  error_code ignored;
  // Errors are ignored here, as the game may already have closed or reset the connection.
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
  if (!end.state.empty()) emit_lan_status(app, id, end.state, std::move(end.detail));
}

// ---- commands -----------------------------------------------------------------------------------

std::expected<std::uint16_t, std::string> lan_bridge_start_guest(LanApp app, std::string session_id,
                                                                 std::optional<bool> paced) {
  const std::string id = normalize_lan_session_id(session_id);
  // The acceptor, the watch receivers and the task share this strand, so the session's handlers do
  // not run at the same time as one another.
  auto strand = asio::make_strand(app.tasks);
  std::unique_lock lock(app.table->mutex);
  auto it = app.table->sessions.find(id);
  // The old session ends before the new listener is bound. If binding then fails, the id keeps a
  // blank entry and the old session does not come back.
  if (it != app.table->sessions.end()) shutdown_lan_session(it->second);
  tcp::acceptor listener(strand);
  error_code ec;
  // Port 0 lets the system choose a free port, which is read back below and returned. Binding to
  // loopback keeps the listener out of reach of other machines.
  const tcp::endpoint where(asio::ip::address_v4::loopback(), 0);
  listener.open(where.protocol(), ec);
  if (!ec) listener.bind(where, ec);
  if (!ec) listener.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return std::unexpected("lan bridge bind failed: " + ec.message());
  const auto local = listener.local_endpoint(ec);
  if (ec) return std::unexpected("lan bridge addr: " + ec.message());
  const std::uint16_t port = local.port();

  LanBridgeSession s;
  s.session_role = "guest";
  s.guest_port = port;
  s.running_tx = std::make_unique<WatchTx>(true);
  s.forward_gate_tx = std::make_unique<WatchTx>(false);
  s.read_window = std::make_shared<ReadWindow>();
  s.read_window->paced = paced.value_or(false);
  s.owner = app.table->next_owner++;
  // Receivers, window and owner are taken out before the session is moved into the table, because
  // `s` must not be read for them afterwards.
  WatchRx running = s.running_tx->subscribe(strand);
  WatchRx gate = s.forward_gate_tx->subscribe(strand);
  auto window = s.read_window;
  const std::uint64_t owner = s.owner;
  app.table->sessions.insert_or_assign(id, std::move(s));
  // Released before the spawn, since the task locks this mutex itself.
  lock.unlock();

  spawn_task(app, strand,
             run_lan_guest_listener(app, id, std::move(listener), port, std::move(running), std::move(gate),
                                    std::move(window), owner));
  return port;
}

std::expected<void, std::string> lan_bridge_start_host(LanApp app, std::string session_id, std::uint16_t lan_port,
                                                       std::optional<bool> paced) {
  // Rejected before the table is touched, so a session already running under the id carries on.
  if (lan_port == 0) return std::unexpected(std::string("invalid lan port"));
  const std::string id = normalize_lan_session_id(session_id);
  auto strand = asio::make_strand(app.tasks);
  std::unique_lock lock(app.table->mutex);
  auto it = app.table->sessions.find(id);
  if (it != app.table->sessions.end()) shutdown_lan_session(it->second);
  auto channel = std::make_shared<ChunkChannel>(strand);
  LanBridgeSession s;
  s.session_role = "host";
  // Present from the start, so writes made before the first connection succeed go into the channel
  // and the guest's pending buffer is not used.
  s.data_tx = std::make_shared<ChunkSender>(channel);
  s.running_tx = std::make_unique<WatchTx>(true);
  s.read_window = std::make_shared<ReadWindow>();
  s.read_window->paced = paced.value_or(false);
  s.owner = app.table->next_owner++;
  WatchRx running = s.running_tx->subscribe(strand);
  auto window = s.read_window;
  const std::uint64_t owner = s.owner;
  app.table->sessions.insert_or_assign(id, std::move(s));
  lock.unlock();

  spawn_task(app, strand, run_lan_host_connector(app, id, lan_port, std::move(channel), std::move(running),
                                                 std::move(window), owner));
  return {};
}

namespace {

// One decoded chunk into the session: its data channel, or a guest's buffer while no game is there.
asio::awaitable<std::expected<void, std::string>> write_chunk(const LanApp& app, const std::string& id,
                                                              std::string chunk_bytes) {
  // An empty chunk succeeds without looking up the session, even when none is running.
  if (chunk_bytes.empty()) co_return std::expected<void, std::string>{};
  std::optional<std::string> chunk(std::move(chunk_bytes));
  // The channel, not a sending end: a write waiting for room must not keep the channel open once
  // its session has let go of it (stopped or replaced), or it would wait for ever.
  std::shared_ptr<ChunkChannel> channel;
  {
    // Channel or buffer is decided under one hold of the lock: a chunk written while the guest
    // accepts its game goes to that connection, never to the next one.
    std::lock_guard lock(app.table->mutex);
    auto it = app.table->sessions.find(id);
    if (it == app.table->sessions.end()) co_return std::unexpected("lan bridge is not running (" + id + ")");
    LanBridgeSession& s = it->second;
    if (s.data_tx) {
      channel = s.data_tx->channel;
    } else if (s.session_role == "guest") {
      // Makes room by dropping the oldest chunks: with 512 buffered, the next one pushes out the
      // first. The loop also ends on an empty buffer, so a single chunk above 4 MiB is still kept,
      // alone. The last condition catches a sum that would wrap around.
      while (!s.pending_chunks.empty() &&
             (s.pending_chunks.size() >= kMaxPendingChunks || s.pending_bytes + chunk->size() > kMaxPendingBytes ||
              s.pending_bytes > std::numeric_limits<std::size_t>::max() - chunk->size())) {
        s.pending_bytes -= std::min(s.pending_bytes, s.pending_chunks.front().size());
        s.pending_chunks.pop_front();
      }
      const std::size_t n = chunk->size();
      s.pending_bytes = n > std::numeric_limits<std::size_t>::max() - s.pending_bytes
                            ? std::numeric_limits<std::size_t>::max()
                            : s.pending_bytes + n;
      s.pending_chunks.push_back(std::move(*chunk));
      // Logged only when the chunk stands alone in the buffer, so a run of buffered chunks does
      // not produce a line each.
      if (s.pending_chunks.size() == 1) log_line(app, tag(id) + "guest buffering peer data until local TCP accept");
      co_return std::expected<void, std::string>{};
    } else {
      // The entry exists but is blank, as a task leaves it when it ends by itself.
      co_return std::unexpected("lan bridge is not running (" + id + ")");
    }
  }
  // Sent after the lock is released, because the send may suspend until the channel has room and
  // the game's task needs the mutex meanwhile.
  if (!co_await channel->send(std::move(*chunk)))
    co_return std::unexpected(std::string("lan bridge is not accepting data"));
  co_return std::expected<void, std::string>{};
}

}  // namespace

asio::awaitable<std::expected<void, std::string>> lan_bridge_write(LanApp app, std::string session_id,
                                                                   std::string data_b64) {
  const std::string id = normalize_lan_session_id(session_id);
  auto chunk = data_uri::base64_decode(data_b64);
  if (!chunk) co_return std::unexpected("invalid bridge payload: " + chunk.error());
  co_return co_await write_chunk(app, id, std::move(*chunk));
}

asio::awaitable<std::expected<std::size_t, std::string>> lan_bridge_write_batch(LanApp app, std::string session_id,
                                                                                std::vector<std::string> chunks_b64) {
  const std::string id = normalize_lan_session_id(session_id);
  std::vector<std::string> chunks;
  chunks.reserve(chunks_b64.size());
  // Decodes the whole list before writing anything, so one bad entry leaves the session untouched.
  // Each base64 text is freed once decoded, which keeps both forms of a large batch from being
  // held in full.
  for (auto& text : chunks_b64) {
    auto chunk = data_uri::base64_decode(text);
    if (!chunk) co_return std::unexpected("invalid bridge payload: " + chunk.error());
    chunks.push_back(std::move(*chunk));
    std::string().swap(text);
  }
  std::size_t taken = 0;
  for (auto& chunk : chunks) {
    auto written = co_await write_chunk(app, id, std::move(chunk));
    if (!written) {
      // If the third of five chunks fails, the answer is 2 and the error is dropped; the error is
      // returned only when the very first chunk fails.
      if (taken == 0) co_return std::unexpected(std::move(written.error()));
      break;
    }
    ++taken;
  }
  co_return taken;
}

std::expected<void, std::string> lan_bridge_ack_reads(LanApp app, std::string session_id, std::uint64_t bytes,
                                                      std::uint64_t chunks, std::optional<bool> fresh) {
  const std::string id = normalize_lan_session_id(session_id);
  // The shared pointer keeps the window alive after the table lock is released, so the two mutexes
  // are not held together.
  std::shared_ptr<ReadWindow> window;
  {
    std::lock_guard lock(app.table->mutex);
    auto it = app.table->sessions.find(id);
    if (it == app.table->sessions.end() || !it->second.read_window)
      return std::unexpected("lan bridge is not running (" + id + ")");
    window = it->second.read_window;
  }
  std::function<void()> wake;
  {
    std::lock_guard lock(window->mutex);
    // After a fresh reset both counts are 0, so the figures passed in the same call take nothing
    // more off.
    if (fresh.value_or(false)) {
      window->bytes = 0;
      window->chunks = 0;
    }
    // Clamped so that acknowledging too much gives 0 instead of wrapping: 100 bytes outstanding
    // and 150 acknowledged leave 0.
    window->bytes -= static_cast<std::size_t>(std::min<std::uint64_t>(window->bytes, bytes));
    window->chunks -= static_cast<std::size_t>(std::min<std::uint64_t>(window->chunks, chunks));
    // Copied under the lock and called after it, so the callback does not run with the window
    // mutex held.
    wake = window->on_ack;
  }
  if (wake) wake();
  return {};
}

// Only signals the tasks and returns without waiting for them. Unlike end_task it also erases the
// entries, so a task still winding down finds nothing to clean up.
void lan_bridge_stop(LanApp app, std::optional<std::string> session_id) {
  std::lock_guard lock(app.table->mutex);
  auto& sessions = app.table->sessions;
  if (!session_id) {
    log_line(app, "[LanBridge] stop all requested (" + std::to_string(sessions.size()) + " sessions)");
    for (auto& [id, s] : sessions) shutdown_lan_session(s);
    sessions.clear();
    return;
  }
  const std::string id = normalize_lan_session_id(*session_id);
  auto it = sessions.find(id);
  if (it == sessions.end()) return;
  const LanBridgeSession& s = it->second;
  const std::string role = s.session_role ? "Some(\"" + *s.session_role + "\")" : std::string("None");
  const std::string port = s.guest_port ? "Some(" + std::to_string(*s.guest_port) + ")" : std::string("None");
  log_line(app, tag(id) + "stop requested (role=" + role + ", port=" + port + ")");
  shutdown_lan_session(it->second);
  sessions.erase(it);
}

// A missing id means the "default" session. A host, a blank entry and an unknown id all answer
// with no port.
std::optional<std::uint16_t> lan_bridge_guest_port(LanApp app, std::optional<std::string> session_id) {
  const std::string id = normalize_lan_session_id(session_id.value_or(""));
  std::lock_guard lock(app.table->mutex);
  auto it = app.table->sessions.find(id);
  if (it == app.table->sessions.end()) return std::nullopt;
  return it->second.guest_port;
}

std::expected<void, std::string> lan_bridge_guest_allow_forward(LanApp app, std::string session_id) {
  const std::string id = normalize_lan_session_id(session_id);
  std::lock_guard lock(app.table->mutex);
  auto it = app.table->sessions.find(id);
  if (it == app.table->sessions.end()) return std::unexpected("lan bridge is not running (" + id + ")");
  LanBridgeSession& s = it->second;
  if (s.session_role != "guest") return std::unexpected("lan bridge is not a guest session (" + id + ")");
  // Permission may come before the game connects: the gate stays open until a connection ends, so
  // the next accepted game passes it without waiting.
  if (s.forward_gate_tx) s.forward_gate_tx->set(true);
  log_line(app, tag(id) + "guest_allow_forward");
  return {};
}

std::expected<std::optional<std::string>, std::string> local_lan_ip(std::string_view probe_address) {
  // The context is never run, because the socket calls here are all synchronous.
  asio::io_context io;
  asio::ip::udp::socket socket(io);
  error_code ec;
  socket.open(asio::ip::udp::v4(), ec);
  if (!ec) socket.bind(asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0), ec);
  if (ec) return std::unexpected("local ip bind failed: " + ec.message());
  // An address that cannot be parsed skips the connect and is reported with the same message as a
  // failed one.
  const auto probe = asio::ip::make_address(std::string(probe_address), ec);
  if (!ec) socket.connect(asio::ip::udp::endpoint(probe, 80), ec);
  if (ec) return std::unexpected("local ip route failed: " + ec.message());
  const auto local = socket.local_endpoint(ec);
  if (ec) return std::unexpected("local ip addr failed: " + ec.message());
  socket.close(ec);
  const auto address = local.address();
  // Having no usable address is a successful answer without a value, so callers can tell it from a
  // failed socket call.
  if (address.is_unspecified() || address.is_loopback()) return std::optional<std::string>();
  return std::optional<std::string>(address.to_string());
}

std::expected<std::optional<std::string>, std::string> get_local_lan_ip() { return local_lan_ip(kLanIpProbeAddress); }

}  // namespace tarnwick::lan_bridge
