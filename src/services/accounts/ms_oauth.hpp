#pragma once
// The start of a Microsoft sign-in: the authorize address with PKCE, the pending sign-in, and the
// loopback listener on 127.0.0.1:1420 that receives the browser's redirect.
//
// The listener serves exactly one connection. For a callback with a matching state it runs the
// completion (the token exchange and the Xbox Live chain) and answers the browser only after that
// has ended: the success page on success, the error page otherwise. A listener that gets no callback
// ends at its time limit and frees the port; a newer start stops a listener that is still waiting, so
// a later sign-in in the same run can always bind.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "services/accounts/ms_exchange.hpp"
#include "services/accounts/oauth_loopback.hpp"

namespace tarnwick::accounts {

inline constexpr std::string_view ms_redirect_uri = "http://localhost:1420";
inline constexpr std::string_view ms_oauth_scope = "XboxLive.signin offline_access openid profile email";
inline constexpr std::string_view ms_authorize_path = "/oauth20_authorize.srf";

struct PendingMsSignIn {
  std::string state;          // 32 letters and digits
  std::string code_verifier;  // 64 letters and digits
  std::uint8_t page_language = 0;
};

struct MsListenerConfig {
  std::uint16_t port = 1420;
  std::chrono::milliseconds lifetime{std::chrono::minutes(10)};
  std::chrono::milliseconds poll_interval{100};
  std::chrono::milliseconds read_timeout{std::chrono::seconds(30)};
};

// S256: base64url (no padding) of SHA-256 of the verifier; 43 characters.
std::string pkce_code_challenge(std::string_view code_verifier);

// 0 Russian (also every unknown code), 1 English, 2 German, 3 Spanish.
std::uint8_t oauth_page_language_index(std::string_view code);
// The given code, or the settings' interface language when none is given.
std::uint8_t ms_oauth_page_language(const Folders& folders, std::optional<std::string_view> language);

void store_pending_ms_oauth(PendingMsSignIn pending);
std::uint8_t pending_ms_oauth_page_language();
// Empties the slot; returns its record only when the state matches byte for byte.
std::optional<PendingMsSignIn> take_pending_ms_oauth(std::string_view state);

std::string build_ms_authorize_url(std::string_view authorize_origin, std::string_view client_id,
                                   std::string_view state, std::string_view code_challenge);

std::string http_html_response(std::string_view status_line, std::string_view body);
std::string ms_oauth_success_page(std::uint8_t language);
std::string ms_oauth_error_page(std::uint8_t language);

// What one request to the listener asks for.
struct ServedCallback {
  std::string status_line;
  std::string body;
  // Set for a callback with a code and the pending state: the sign-in to complete before answering.
  std::optional<std::string> code;
  std::optional<PendingMsSignIn> pending;
};
ServedCallback serve_ms_oauth_request(std::string_view request);

// Everything a sign-in needs after its start: the folders, the services and the event sink.
struct MsSignInContext {
  Folders folders;
  MsEndpoints endpoints;
  std::function<void(std::string_view event, std::string_view payload_json)> emit;
};

// Draws state and verifier, stores the pending sign-in, starts the listener and answers the
// authorize address. A listener that cannot start is reported on standard error only.
std::string start_ms_oauth(const MsSignInContext& context, std::optional<std::string_view> language,
                           const MsListenerConfig& config = {});

// Blocks until no listener of this process is waiting for a connection (tests).
void wait_for_ms_listener_end();

}  // namespace tarnwick::accounts
