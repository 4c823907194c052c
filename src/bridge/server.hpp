#pragma once
// The loopback bridge between the page and the back end: an HTTP/1.1 + WebSocket server on
// 127.0.0.1 that serves the embedded front end, the local-file route and the command socket
// "/ipc?key=KEY", and pushes events to every connected window.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/embedded.hpp"
#include "commands/call.hpp"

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
// Number of open command sockets (for tests and diagnostics).
std::size_t connected_windows(const Server& server);
// Closes the listener and every connection and joins the bridge thread.
void stop_server(Server& server);

// The answer and event frames.
std::string answer_frame(std::string_view id_json, bool ok, std::string_view text);
std::string event_frame(std::string_view event, std::string_view payload_json);

}  // namespace tarnwick::bridge
