#pragma once
// What the Ely.by operations share: the addresses they talk to, the client each operation builds,
// and the one way a labelled answer is read into a record.
#include <expected>
#include <string>
#include <string_view>

#include "core/http.hpp"
#include "core/json.hpp"

namespace tarnwick::ely {

// The origins of one operation, without trailing "/". Commands take them from the service table and
// the platform address; tests point them at a loopback fake.
struct Endpoints {
  std::string auth;      // Ely.by auth server ("/auth/authenticate" ...)
  std::string account;   // Ely.by account service ("/api/account/v1/info", "/oauth2/v1")
  std::string platform;  // the launcher's platform service (token exchange)
};
Endpoints default_endpoints();

// One client per operation: 60 s in all, 15 s to connect, user agent "Tarnwick/1.0".
http::Client session_client();

// The body of a refused answer as the error texts quote it: "<no body>" when it broke off.
std::string quoted_body(const http::Response& r);

// A 2xx answer read into T; anything else fails with "{label}: {status} — {body}", and a body that
// does not decode with "Ошибка парсинга {label}: {reason}".
template <class T>
std::expected<T, std::string> read_answer(const std::expected<http::Response, std::string>& sent,
                                          std::string_view label) {
  if (!sent) return std::unexpected(sent.error());
  const http::Response& r = *sent;
  if (!r.success()) {
    return std::unexpected(std::string(label) + ": " + http::status_text(r.status) + " \u2014 " + quoted_body(r));
  }
  if (r.body_error) return std::unexpected("Ошибка парсинга " + std::string(label) + ": " + *r.body_error);
  auto decoded = json::from_text<T>(http::body_text(r));
  if (!decoded) return std::unexpected("Ошибка парсинга " + std::string(label) + ": " + decoded.error());
  return decoded;
}

}  // namespace tarnwick::ely
