#pragma once
// The start of a Microsoft sign-in: the authorize address with PKCE, the pending sign-in, and the
// loopback listener on 127.0.0.1:1420 and [::1]:1420 that receives the browser's redirect.
//
// The listener waits for the redirect that carries the pending state: any other request (a stray
// page, a forged state, the browser's icon request) is answered with the error page and ignored.
// For a code with the pending state it runs the completion (the token exchange and the Xbox Live
// chain) and answers the browser only after that has ended: the success page on success, the error
// page otherwise. Every way a sign-in ends reaches the page as an event: "ms-login-complete", or
// "ms-login-failed" with the text to show (a declined consent, the port taken, the time limit, a
// failed completion). A newer start stops a listener that is still waiting, so a later sign-in in
// the same run can always bind; the stopped one sends nothing.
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

// How long a sign-in waits for the browser: the listener's time limit, after which the page is told.
inline constexpr std::chrono::seconds ms_sign_in_wait{300};

inline constexpr std::string_view ms_port_busy_error = "Порт 1420 занят: {}";
inline constexpr std::string_view ms_timeout_error = "Время ожидания истекло.";
// The error redirect of the sign-in (a declined consent): the error, then its description.
inline constexpr std::string_view ms_redirect_error = "Microsoft: {} \u2014 {}";

struct MsListenerConfig {
  std::uint16_t port = 1420;
  std::chrono::milliseconds lifetime{ms_sign_in_wait};
  // How long a connected client may stay silent (never beyond the listener's own limit).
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
// Takes the record out of the slot when its state matches byte for byte; a record with another
// state stays where it is (a forged or stale redirect cannot spend the sign-in in progress).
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
  // The sign-in's own redirect (it carried the pending state): the listener ends with it.
  bool callback = false;
  // Set for a callback with a code and the pending state: the sign-in to complete before answering.
  std::optional<std::string> code;
  std::optional<PendingMsSignIn> pending;
  // Set for the sign-in's error redirect: the failure text for the page.
  std::optional<std::string> failure;
};
ServedCallback serve_ms_oauth_request(std::string_view request);

// Everything a sign-in needs after its start: the folders, the services and the event sink.
struct MsSignInContext {
  Folders folders;
  MsEndpoints endpoints;
  std::function<void(std::string_view event, std::string_view payload_json)> emit;
};

// Stops a listener that still waits, draws state and verifier, stores the pending sign-in, starts
// the listener and answers the authorize address. A listener that cannot start is reported as
// "ms-login-failed", never as the answer.
std::string start_ms_oauth(const MsSignInContext& context, std::optional<std::string_view> language,
                           const MsListenerConfig& config = {});

// Blocks until no listener of this process is waiting for a connection (tests).
void wait_for_ms_listener_end();
// Stops the listener that still waits and waits for every listener's thread to end (the back end's
// close: none of them sends to the page after it).
void end_ms_oauth_listeners();
// Stops a listener that still waits, as a newer start does; it sends nothing (tests).
void stop_ms_oauth_listener();

}  // namespace tarnwick::accounts
