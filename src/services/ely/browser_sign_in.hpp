#pragma once
// The Ely.by sign-in through the system browser (the OAuth 2.0 authorization-code flow): the
// authorize address, the pending state, the loopback listener on port 25568 that receives the
// browser's redirect, and the completion that turns the code into a signed-in Ely.by account.
//
// The listener runs on a thread of its own and serves one connection at a time. It ends after the
// first connection that carries the sign-in's own callback (an error redirect, or a code with the
// pending state), at its time limit, when a newer start replaces it, or at once when 127.0.0.1:25568
// cannot be bound; each failure reaches the page as "ely-login-failed" with its text. A successful
// completion sends "ely-login-complete" with the account's list line. Codes and tokens never
// appear in a log line, an error text or an event.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/folders.hpp"
#include "services/ely/client.hpp"

namespace tarnwick::ely {

inline constexpr std::uint16_t ely_oauth_port = 25568;
inline constexpr std::string_view ely_oauth_scope = "minecraft_server_session account_info offline_access";
inline constexpr std::string_view ely_authorize_path = "/oauth2/v1";
inline constexpr std::string_view ely_login_complete_event = "ely-login-complete";
inline constexpr std::string_view ely_login_failed_event = "ely-login-failed";

inline constexpr std::string_view ely_state_not_found_error = "OAuth2 state не найден";
inline constexpr std::string_view ely_state_mismatch_error = "Некорректный state";

inline constexpr std::string_view ely_method_not_allowed_answer =
    "HTTP/1.1 405 Method Not Allowed\r\nConnection: close\r\n\r\n";

// The product's Ely.by OAuth client id: TARNWICK_ELY_OAUTH_CLIENT_ID from the environment (or a
// ".env" file) when set and not blank, else the build's value.
std::string ely_oauth_client_id();

// `length` characters drawn uniformly from A-Z, a-z, 0-9 by the cryptographic random source.
std::string random_alphanumeric(std::size_t length);

// The state of the newest started sign-in; taking it empties the slot.
void store_pending_ely_oauth_state(std::string state);
std::optional<std::string> take_pending_ely_oauth_state();

// "{account}/oauth2/v1?client_id=…&redirect_uri=…&response_type=code&scope=…&state=…", each value
// percent-encoded (only A-Z a-z 0-9 - . _ ~ kept, upper-case hexadecimal digits).
std::string build_ely_authorize_url(std::string_view account_origin, std::string_view client_id,
                                    std::string_view state);

std::optional<std::string> ely_oauth_query_param(std::string_view query, std::string_view key);
// & < > and the double quote as entities; everything else, the apostrophe included, unchanged.
std::string html_escape(std::string_view text);
// The 200 answer with the page of `title` (escaped here) and `body_html` (inserted as it stands).
std::string ely_html_answer(std::string_view title, std::string_view body_html);

// Everything a sign-in needs after its start: the folders, the services and the event sink.
struct ElySignInContext {
  Folders folders;
  Endpoints endpoints;
  std::function<void(std::string_view event, std::string_view payload_json)> emit;
};

struct ElyListenerConfig {
  std::chrono::milliseconds lifetime{std::chrono::minutes(10)};
  // How long a connected client may stay silent (never beyond the listener's own limit).
  std::chrono::milliseconds read_timeout{std::chrono::seconds(10)};
};

// What one request to the listener asks for: the bytes to answer (none: close without an answer),
// whether it was the callback (the listener then ends), and a handling error to log.
struct ServedElyRequest {
  std::optional<std::string> answer;
  bool callback = false;
  std::optional<std::string> error;
};
// Serves one request's text: the 405 for anything but a GET, the error redirect, the completion. A
// redirect whose state is not the pending one is answered with a short page and ignored (the
// pending state stays). `release_port` runs once the request is known to be the callback, before
// the completion.
ServedElyRequest serve_ely_oauth_request(const ElySignInContext& context, std::string_view request,
                                         const std::function<void()>& release_port = {});

// Checks and consumes the pending state, exchanges the code through the platform service, asks the
// account service who signed in, saves the account and sends "ely-login-complete" with the
// account's list line (never its tokens).
std::expected<void, std::string> complete_ely_oauth_login(const ElySignInContext& context, std::string_view code,
                                                          std::string_view state);

// Stops an older listener that still waits (it sends nothing: the newest sign-in speaks for both),
// draws and stores a new state, binds the listener, starts its thread and answers the authorize
// address. A port that cannot be bound is reported as "ely-login-failed", never as the answer.
std::string start_ely_oauth(const ElySignInContext& context, const ElyListenerConfig& config = {});

// Blocks until every listener thread of this process has ended (tests).
void wait_for_ely_listeners_end();
// Stops the listener that still waits and waits for every listener's thread to end (the back end's
// close: none of them sends to the page after it).
void end_ely_oauth_listeners();
// Stops a listener that still waits, as a newer start does; it sends nothing (tests).
void stop_ely_oauth_listener();

}  // namespace tarnwick::ely
