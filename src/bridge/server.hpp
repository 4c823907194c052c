#pragma once
// The loopback bridge between the page and the back end: an HTTP/1.1 + WebSocket server on
// 127.0.0.1 that serves the embedded front end, the local-file route and the command socket
// "/ipc?key=KEY", and pushes events to every connected window.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/embedded.hpp"
#include "bridge/frames.hpp"
#include "commands/call.hpp"
#include "core/event_backlog.hpp"

namespace tarnwick::bridge {

struct ServerOptions {
  std::string key;                                   // the run's invoke key
  EmbeddedTable files;                               // the front end's files
  std::string csp;                                   // sent with every HTML page
  std::vector<std::filesystem::path> asset_roots;    // folders the local-file route may serve
  std::uint16_t port = 0;                            // 0: an ephemeral port
  // Receives every call of every window, on the bridge's own thread. It must answer through the
  // call's responder (from any thread).
  std::function<void(commands::Call)> on_call;
  // A connection must deliver each request head, and finish a WebSocket upgrade, within this time;
  // a slower one is closed.
  std::chrono::milliseconds head_timeout{5000};
  // Connections that have not shown the key yet (a command socket counts until it is upgraded),
  // at most; further ones are closed at once.
  std::size_t max_keyless_connections = 64;
  // Receives the bridge's log lines ("[Tarnwick] bridge: ..."); standard error when empty.
  std::function<void(std::string_view line)> log;
};

struct Server;

std::expected<std::shared_ptr<Server>, std::string> start_server(ServerOptions options);
std::uint16_t server_port(const Server& server);
// "http://127.0.0.1:PORT/#key=KEY": the page address for a browser.
std::string page_url(const Server& server);
// "http://127.0.0.1:PORT/": the page address without the key.
std::string base_url(const Server& server);
// Sends {"event":NAME,"payload":PAYLOAD} to every connected window. `payload_json` is compact JSON.
// Safe from any thread.
void emit_event(Server& server, std::string_view event, std::string_view payload_json);
// The same, with the frame counted in `backlog` until every window has written it.
void emit_event(Server& server, std::string_view event, std::string_view payload_json,
                std::shared_ptr<EventBacklog> backlog);
// Number of open command sockets (for tests and diagnostics).
std::size_t connected_windows(const Server& server);
// A key of its own for a window opened later: calls over a socket opened with it always come from
// `label`. Safe from any thread.
std::expected<std::string, std::string> make_window_key(Server& server, std::string_view label);
// Gives the page's port up: no new connection is taken, the open ones are served on. For a hand-over
// to the next launcher, which binds the same port. Not from the bridge's own thread.
void release_port(Server& server);
// Listens at the same port again after `release_port` (the hand-over did not happen).
std::expected<void, std::string> retake_port(Server& server);
// Closes the listener and every connection and joins the bridge thread.
void stop_server(Server& server);

}  // namespace tarnwick::bridge
