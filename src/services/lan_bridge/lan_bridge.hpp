#pragma once
// The LAN bridge: carries one local game's TCP connection to and from the page. A guest session
// listens on 127.0.0.1 for the member's game as if it were a LAN server; a host session connects to
// the port on which the owner's game opened its world to LAN. Bytes read from a game leave as
// "lan-bridge-data" events; chunks the page writes with `lan_bridge_write` reach the game in order.
// One task per session; every session lives in one process-wide table under one lock.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/event_backlog.hpp"
#include "core/json.hpp"
#include "services/lan_bridge/signals.hpp"

namespace tarnwick::lan_bridge {

inline constexpr std::string_view kStatusEvent = "lan-bridge-status";
inline constexpr std::string_view kDataEvent = "lan-bridge-data";

// The payload of "lan-bridge-status"; `detail` is left out of the JSON when absent.
struct LanBridgeStatus {
  std::string session_id;
  std::string state;
  std::optional<std::string> detail;
};
TW_RECORD(LanBridgeStatus, session_id, state, detail)

// The payload of "lan-bridge-data": the bytes of one read from the game, standard base64.
struct LanBridgeData {
  std::string session_id;
  std::string data_b64;
};
TW_RECORD(LanBridgeData, session_id, data_b64)

std::string status_json(const LanBridgeStatus& status);

// The game bytes of a session's data events the page has not yet taken off its queue (sent on to the
// peer). In a session started paced, the pump reads from the game only while less than a window of
// them waits there: an event written to the page's socket may still wait in the
// browser, so the hub's own backlog alone does not bound the page's queue.
struct ReadWindow {
  std::mutex mutex;
  bool paced = false;  // the page acknowledges what it takes
  std::size_t bytes = 0;
  std::size_t chunks = 0;
  std::function<void()> on_ack;  // wakes the pump reading for the session
};

struct LanBridgeSession {
  std::optional<std::string> session_role;  // "guest" or "host"; absent in a blank session
  std::optional<std::uint16_t> guest_port;
  DataTx data_tx;                            // null: absent
  std::unique_ptr<WatchTx> running_tx;       // created true
  std::unique_ptr<WatchTx> forward_gate_tx;  // guest only; created false
  // What the page has taken of the session's data events; outlives the game connections.
  std::shared_ptr<ReadWindow> read_window;
  std::deque<std::string> pending_chunks;    // peer data that reached a guest with no game connected
  std::size_t pending_bytes = 0;
  // The task that serves this entry; 0 in a blank one. A task replaced by a new start of the same id
  // sees another owner and leaves the entry alone.
  std::uint64_t owner = 0;
};

struct SessionTable {
  std::mutex mutex;
  std::map<std::string, LanBridgeSession> sessions;
  std::uint64_t next_owner = 1;
};

// The table of the process, created empty on first use.
std::shared_ptr<SessionTable> lan_bridge_sessions();

inline constexpr std::size_t kMaxPendingChunks = 512;
inline constexpr std::size_t kMaxPendingBytes = 4'194'304;
inline constexpr std::size_t kReadSize = 16'384;
// The pump reads from the game only while less than this of its data events wait in the event hub
// (4 MiB of event text and 256 events), and, in a paced session, while less than the read window
// waits unacknowledged: 4 MiB and 256 chunks, a quarter of the page's queue
// limits (16 MiB and 1,024 chunks), so the page's queue never reaches them.
inline constexpr std::size_t kMaxEventBacklog = 4u * 1024 * 1024;
inline constexpr std::size_t kMaxEventBacklogFrames = 256;
inline constexpr std::size_t kReadWindowBytes = 4u * 1024 * 1024;
inline constexpr std::size_t kReadWindowChunks = 256;
inline constexpr std::chrono::milliseconds kForwardTimeout{20'000};

// What the bridge's tasks need of the application: where they run, how they report.
struct LanApp {
  boost::asio::any_io_executor tasks;
  std::function<void(std::string_view event, std::string_view payload_json)> send_event;
  // Sends a data event counted in the backlog; empty: data events go through `send_event` uncounted.
  std::function<void(std::string_view event, std::string_view payload_json, std::shared_ptr<EventBacklog>)>
      send_counted_event;
  // The waits of the host's retries and the guest's forward timeout; empty: a steady timer.
  std::function<boost::asio::awaitable<void>(std::chrono::milliseconds)> sleep;
  // Diagnostic lines; empty: standard error.
  std::function<void(std::string_view line)> log;
  std::shared_ptr<SessionTable> table;
  std::size_t max_event_backlog = kMaxEventBacklog;
  std::size_t max_event_backlog_frames = kMaxEventBacklogFrames;
};

std::string normalize_lan_session_id(std::string_view id);

// Shuts a session down in place and leaves it blank; waits for nothing.
void shutdown_lan_session(LanBridgeSession& session);

void emit_lan_status(const LanApp& app, std::string_view session_id, std::string_view state,
                     std::optional<std::string> detail);

// ---- commands -----------------------------------------------------------------------------------

// `paced`: the page acknowledges the data events it takes (`lan_bridge_ack_reads`), and the session
// reads only a window ahead of them.
std::expected<std::uint16_t, std::string> lan_bridge_start_guest(LanApp app, std::string session_id,
                                                                 std::optional<bool> paced = std::nullopt);
std::expected<void, std::string> lan_bridge_start_host(LanApp app, std::string session_id, std::uint16_t lan_port,
                                                       std::optional<bool> paced = std::nullopt);
boost::asio::awaitable<std::expected<void, std::string>> lan_bridge_write(LanApp app, std::string session_id,
                                                                          std::string data_b64);
// Every chunk of the list, in order, as `lan_bridge_write` writes one. Answers how many were taken:
// all of them, or those before the first that could not be (the rest are the caller's to send
// again). Fails only when none was taken; a list with an undecodable chunk takes none.
boost::asio::awaitable<std::expected<std::size_t, std::string>> lan_bridge_write_batch(
    LanApp app, std::string session_id, std::vector<std::string> chunks_b64);
// The page has taken `bytes` game bytes in `chunks` data events of the session off its queue. A
// `fresh` acknowledgement (a new pump's first) forgets what was unacknowledged before it.
std::expected<void, std::string> lan_bridge_ack_reads(LanApp app, std::string session_id, std::uint64_t bytes,
                                                      std::uint64_t chunks, std::optional<bool> fresh);
void lan_bridge_stop(LanApp app, std::optional<std::string> session_id);
std::optional<std::uint16_t> lan_bridge_guest_port(LanApp app, std::optional<std::string> session_id);
std::expected<void, std::string> lan_bridge_guest_allow_forward(LanApp app, std::string session_id);

// The routable public address whose route tells the local address; nothing is ever sent to it.
inline constexpr std::string_view kLanIpProbeAddress = "8.8.8.8";
// The local address a UDP socket takes when connected to `probe_address` port 80; none for an
// unspecified or loopback one.
std::expected<std::optional<std::string>, std::string> local_lan_ip(std::string_view probe_address);
std::expected<std::optional<std::string>, std::string> get_local_lan_ip();

// ---- tasks --------------------------------------------------------------------------------------

// Joins a connected game socket with a session's data channel until the connection ends, the channel
// closes or the session stops. With `window`, reads also wait while the page is a window behind.
boost::asio::awaitable<void> pump_lan_socket(const LanApp& app, std::string session_id,
                                             boost::asio::ip::tcp::socket socket, ChunkChannel& channel_rx,
                                             WatchRx& running_rx, std::shared_ptr<ReadWindow> window = nullptr);

}  // namespace tarnwick::lan_bridge
