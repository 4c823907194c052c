#pragma once
// The Microsoft token endpoint, Xbox Live, XSTS and the game services on one loopback fake, with a
// success answer for every step that a test replaces to make one step fail.
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_server.hpp"
#include "services/accounts/ms_exchange.hpp"
#include "services/accounts/ms_oauth.hpp"
#include "support/api_real.hpp"

namespace tarnwick::accounts::testing_ms {

inline constexpr const char* kTokenPath = "/oauth20_token.srf";
inline constexpr const char* kXblPath = "/user/authenticate";
inline constexpr const char* kXstsPath = "/xsts/authorize";
inline constexpr const char* kLoginPath = "/authentication/login_with_xbox";
inline constexpr const char* kProfilePath = "/minecraft/profile";

using Form = std::vector<std::pair<std::string, std::string>>;

inline std::string form_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

inline Form parse_form(std::string_view body) {
  Form form;
  while (!body.empty()) {
    const std::size_t amp = body.find('&');
    const std::string_view piece = body.substr(0, amp);
    const std::size_t eq = piece.find('=');
    form.emplace_back(form_decode(piece.substr(0, eq)), eq == std::string_view::npos ? "" : form_decode(piece.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    body.remove_prefix(amp + 1);
  }
  return form;
}

inline std::vector<std::string> keys_of(const Form& form) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : form) keys.push_back(k);
  return keys;
}

inline std::optional<std::string> field(const Form& form, std::string_view key) {
  for (const auto& [k, v] : form)
    if (k == key) return v;
  return std::nullopt;
}

// A documented answer (shared/corpora/api-real) with `fields` set over it.
inline std::string documented(std::string_view file, const nlohmann::json& fields) {
  nlohmann::json body = tarnwick::testing::api_real_json(file);
  body.merge_patch(fields);
  return body.dump();
}

struct MsFake {
  fakes::FakeServer server;
  // The answer of each step by path: the documented answer of that step, with the tokens, the user
  // hashes and the profile a test tells apart set to its own values (the token answer also carries
  // the id_token that the "openid" scope brings). The token endpoint answers a grant with a wrong
  // verifier with 400 whatever is set here.
  std::map<std::string, fakes::FakeResponse> answers = {
      {kTokenPath,
       {.body = documented("microsoft/oauth20-token.json",
                           {{"access_token", "MS-AT-1"}, {"refresh_token", "MS-RT-1"}, {"id_token", "MS-ID-1"}})}},
      {kXblPath, {.body = documented("microsoft/xbl-user-authenticate.json",
                                     {{"Token", "XBL-T"}, {"DisplayClaims", {{"xui", {{{"uhs", "UHS1"}}}}}}})}},
      {kXstsPath, {.body = documented("microsoft/xsts-authorize.json",
                                      {{"Token", "XSTS-T"}, {"DisplayClaims", {{"xui", {{{"uhs", "UHS-OTHER"}}}}}}})}},
      {kLoginPath, {.body = documented("microsoft/login-with-xbox.json", {{"access_token", "MC-AT"}})}},
      {kProfilePath, {.body = documented("microsoft/minecraft-profile.json", {{"id", "0a1b2c3d"}, {"name", "Steve"}})}},
  };
  // Answers given once each, in order, before the path falls back to `answers`.
  std::map<std::string, std::deque<fakes::FakeResponse>> queued;
  std::string expected_challenge;  // the code_challenge of the authorize address
  std::mutex mutex;

  MsFake() {
    for (const char* path : {kTokenPath, kXblPath, kXstsPath, kLoginPath, kProfilePath}) {
      server.route(path, [this, path](const fakes::FakeRequest& r) {
        std::lock_guard lock(mutex);
        if (std::string_view(path) == kTokenPath) {
          const Form form = parse_form(r.body);
          if (field(form, "grant_type") == "authorization_code" &&
              pkce_code_challenge(field(form, "code_verifier").value_or("")) != expected_challenge)
            return fakes::FakeResponse{.status = 400, .body = R"({"error":"invalid_grant","error_description":"PKCE"})"};
        }
        if (auto& q = queued[path]; !q.empty()) {
          fakes::FakeResponse next = q.front();
          q.pop_front();
          return next;
        }
        return answers.at(path);
      });
    }
  }

  void answer(const std::string& path, fakes::FakeResponse response) {
    std::lock_guard lock(mutex);
    answers[path] = std::move(response);
  }

  void queue(const std::string& path, std::vector<fakes::FakeResponse> responses) {
    std::lock_guard lock(mutex);
    for (auto& r : responses) queued[path].push_back(std::move(r));
  }

  MsEndpoints endpoints() const { return {server.url(), server.url(), server.url(), server.url()}; }

  std::vector<fakes::FakeRequest> requests_to(std::string_view path) const {
    std::vector<fakes::FakeRequest> out;
    for (auto& r : server.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
};

}  // namespace tarnwick::accounts::testing_ms
