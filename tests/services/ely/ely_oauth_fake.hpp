/*
 * Stands in for both servers of a completion and gathers what the sign-in leaves behind. context()
 * gives the code under test the fake's addresses, the temporary folders and a sink that appends to
 * the event list. The routes look up their answer at each request, so a test can change it between
 * sign-ins. One mutex guards answers and events, since requests and events may arrive on other
 * threads than the test's. signed_in() builds the record to expect from the default answers, so
 * the two must change together.
 */
#pragma once
// The platform service's token exchange and Ely.by's account info on one loopback fake, a temporary
// data folder, and the events a sign-in sends.
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/fake_server.hpp"
#include "services/accounts/store.hpp"
#include "services/ely/browser_sign_in.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::ely::testing_ely {

inline constexpr const char* kTokenPath = "/platform/integrations/ely/oauth/token";
inline constexpr const char* kInfoPath = "/api/account/v1/info";
inline constexpr const char* kTokenOk =
    R"({"access_token":"ELY-AT","token_type":"Bearer","expires_in":86400,"refresh_token":"ELY-RT"})";
inline constexpr const char* kInfoOk =
    R"({"id":7,"uuid":"ffc8fdc9-5824-509e-8a57-c99b940fb996","username":"ErickSkrauch","email":"e@ely.by"})";

struct SentEvent {
  std::string name;
  std::string payload;
};

struct ElyOAuthFake {
  tarnwick::testing::TempDir home{"ely-oauth"};
  // Members are initialized in order of declaration, so home has to stay above this one.
  Folders folders = tarnwick::testing::folders_under(home.path());
  fakes::FakeServer server;
  std::mutex mutex;
  std::map<std::string, fakes::FakeResponse> answers{{kTokenPath, {.body = kTokenOk}}, {kInfoPath, {.body = kInfoOk}}};
  std::vector<SentEvent> events;

  ElyOAuthFake() {
    for (const char* path : {kTokenPath, kInfoPath}) {
      // The handler keeps a pointer to this fake, which the mutex member makes impossible to copy
      // or move. It returns a copy made under the lock, so answer() can replace the entry
      // meanwhile.
      server.route(path, [this, path](const fakes::FakeRequest&) {
        std::lock_guard lock(mutex);
        return answers.at(path);
      });
    }
  }

  // The new answer holds until it is replaced. Only the two paths routed in the constructor are
  // served from this map.
  void answer(const std::string& path, fakes::FakeResponse response) {
    std::lock_guard lock(mutex);
    answers[path] = std::move(response);
  }

  ElySignInContext context() {
    return {folders, Endpoints{server.url(), server.url(), server.url("/platform")},
            [this](std::string_view e, std::string_view p) {
              std::lock_guard lock(mutex);
              events.push_back({std::string(e), std::string(p)});
            }};
  }

  // Hands over the events and leaves the list empty, so each call returns only what came since the
  // last one.
  std::vector<SentEvent> taken_events() {
    std::lock_guard lock(mutex);
    return std::exchange(events, {});
  }

  std::size_t event_count() {
    std::lock_guard lock(mutex);
    return events.size();
  }

  std::vector<fakes::FakeRequest> requests_to(std::string_view path) const {
    std::vector<fakes::FakeRequest> out;
    for (auto& r : server.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }

  // Needs an active profile on disk, since the result is dereferenced unchecked.
  accounts::Profile stored() const { return *accounts::load_active_profile(folders); }
  // The "ely-login-complete" payload of a sign-in with the default answers: the active account's
  // list line, no record and no token.
  std::string signed_in_payload() const {
    const auto store = accounts::load_accounts_store(folders);
    // The payload is compared as text, so ordered_json keeps the keys in this order; a plain json
    // object would sort them.
    return nlohmann::ordered_json{{"id", store->active_id.value_or("?")}, {"label", "ErickSkrauch"}, {"kind", "ely"}, {"is_active", true}}
        .dump();
  }
  // A failed ASSERT returns from this helper only; the calling test runs on, marked as failed.
  void store(const accounts::Profile& p) const { ASSERT_TRUE(accounts::save_active_profile(folders, p)); }
  // A file that can't be read counts as "-", so "-|-" means that neither file was there to read.
  std::string files() const {
    return tarnwick::testing::read_file(folders.data / "accounts.json").value_or("-") + "|" +
           tarnwick::testing::read_file(folders.data / "profile.json").value_or("-");
  }
};

// The record a sign-in with the default answers makes of `before`.
inline accounts::Profile signed_in(accounts::Profile before, std::string client_token) {
  before.ely_username = "ErickSkrauch";
  before.ely_uuid = "ffc8fdc95824509e8a57c99b940fb996";
  before.ely_access_token = "ELY-AT";
  before.ely_client_token = std::move(client_token);
  before.ely_refresh_token = "ELY-RT";
  before.ms_access_token = before.ms_refresh_token = before.ms_id_token = std::nullopt;
  before.mc_uuid = before.mc_username = before.mc_access_token = std::nullopt;
  return before;
}

// Fits events whose payload is a JSON string, such as "ely-login-failed"; the object sent with
// "ely-login-complete" would make get throw.
inline std::string event_text(const SentEvent& e) { return nlohmann::json::parse(e.payload).get<std::string>(); }

}  // namespace tarnwick::ely::testing_ely
