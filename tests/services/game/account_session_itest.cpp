// The launch's account step against loopback stand-ins of the Ely.by auth server and the game
// services: each account fixture's values and mode, the blocked accounts with their texts and
// decision records, and the Ely.by token check with its renewal.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/fake_server.hpp"
#include "services/accounts/store.hpp"
#include "services/game/account_session.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::game {
namespace {

// SipHash-1-3 written out from the published description, as an independent check of the library call.
std::uint64_t siphash13_reference(std::string_view m) {
  std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
                v3 = 0x7465646279746573ULL;
  auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
  // One mixing step over the four state words. It runs once for each input word and three times at
  // the end, which is the 1-3 in the name. The statements must keep this order, since each one
  // reads what the one before it has changed.
  auto round = [&] {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  };
  const std::size_t n = m.size();
  std::size_t i = 0;
  // Takes whole eight-byte words; the 0 to 7 bytes left over go into the last word below.
  // "OfflinePlayer:Steve" with its closing 0xFF is 20 bytes, so this loop runs twice and leaves
  // four.
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w = 0;
    // Shifts in from the highest index down, so m[i] ends in the low eight bits whatever the byte
    // order of the machine.
    for (int k = 7; k >= 0; --k) w = (w << 8) | static_cast<unsigned char>(m[i + static_cast<std::size_t>(k)]);
    v3 ^= w;
    round();
    v0 ^= w;
  }
  // The length modulo 256 fills the top byte, and at most seven left-over bytes fill the bits
  // below it, so the two cannot overlap. This word is mixed in even when no bytes are left over.
  // For the 20-byte input above the top byte is 0x14.
  std::uint64_t last = static_cast<std::uint64_t>(n & 0xFF) << 56;
  // The cast through unsigned char matters because plain char may be signed: the closing 0xFF
  // would otherwise widen to all ones and overwrite the length and the other bytes.
  for (std::size_t k = 0; i + k < n; ++k) last |= static_cast<std::uint64_t>(static_cast<unsigned char>(m[i + k])) << (8 * k);
  v3 ^= last;
  round();
  v0 ^= last;
  // Marks the end of the input before the three closing rounds.
  v2 ^= 0xFF;
  round();
  round();
  round();
  return v0 ^ v1 ^ v2 ^ v3;
}

TEST(OfflineUuid, NameBasedSipHashLayout) {
  // The names differ in how they fill the words: the empty one gives 15 bytes, one word and the
  // longest possible tail of seven, and the Cyrillic one has bytes above 0x7F.
  for (std::string name : {"Steve", "", "Игрок_7", "a-very-long-player-name-of-many-bytes"}) {
    const std::uint64_t h = siphash13_reference("OfflinePlayer:" + name + "\xFF");
    char want[40];
    // The groups take the upper 32 bits, bits 16 to 27 behind a leading zero, bits 12 to 23 behind
    // the fixed version digit 4, bits 48 to 61 with the top bits set to binary 10, and the low 48
    // bits. They overlap, as one 64-bit hash fills the whole id. The text is 36 characters, so it
    // fits in want with its end mark.
    std::snprintf(want, sizeof want, "%08llx-%04llx-4%03llx-%04llx-%012llx", (unsigned long long)(h >> 32),
                  (unsigned long long)((h >> 16) & 0xFFF), (unsigned long long)((h >> 12) & 0xFFF),
                  (unsigned long long)(((h >> 48) & 0x3FFF) | 0x8000), (unsigned long long)(h & 0xFFFFFFFFFFFFULL));
    EXPECT_EQ(offline_player_uuid(name), want) << name;
    EXPECT_EQ(offline_player_uuid(name), offline_player_uuid(name));
  }
  EXPECT_NE(offline_player_uuid("Steve"), offline_player_uuid("Alex"));
  EXPECT_EQ(dashed_uuid("0123456789abcdef0123456789abcdef"), "01234567-89ab-cdef-0123-456789abcdef");
  // Dashes are put in at exactly 32 characters; 31 and 33 come back unchanged.
  EXPECT_EQ(dashed_uuid("0123456789abcdef0123456789abcde"), "0123456789abcdef0123456789abcde");
  EXPECT_EQ(dashed_uuid("0123456789abcdef0123456789abcdef0"), "0123456789abcdef0123456789abcdef0");
}

// Runs the account step on temporary folders and one local server. The counters, the renewal list
// and the log lines add up over all runs within a test, while each run saves its profile again, so
// tokens stored by an earlier run do not carry over.
struct AccountStep : ::testing::Test {
  testing::TempDir root{"account-step"};
  Folders folders = testing::folders_under(root.path());
  fakes::FakeServer server;
  std::filesystem::path record = root / "record.txt";
  int ms_calls = 0;
  std::vector<std::string> renewed_with;
  // Three outcomes of a Microsoft renewal: a session, no session without an error (the default),
  // or an error text. The callback reads it when called, so a test can change it between runs.
  std::expected<std::optional<accounts::McGameSession>, std::string> ms_outcome{std::nullopt};
  std::vector<std::string> lines;

  // Both services live on the same server under different path prefixes, so a test picks one by
  // its route. The Ely.by renewal succeeds with a fixed token pair and notes the refresh token it
  // was given.
  AccountServices services() {
    return AccountServices{
        .client = http::Client(),
        .ely_auth_origin = server.url("/ely"),
        .game_services_origin = server.url("/mc"),
        .renew_ely = [this](std::string_view refresh) -> std::expected<ElyTokens, std::string> {
          renewed_with.emplace_back(refresh);
          return ElyTokens{"fresh-access", "fresh-refresh"};
        },
        .renew_ms =
            [this] {
              ++ms_calls;
              return ms_outcome;
            },
    };
  }
  // The step is handed the folders and not the profile, so the profile has to be on disk before
  // the call. A server name goes along just when joining.
  std::expected<AccountSession, std::string> run(const accounts::Profile& p, bool joining = false) {
    EXPECT_TRUE(accounts::save_active_profile(folders, p));
    return prepare_account_session(folders, services(), {"1.20.1", joining ? std::optional<std::string>("mc.example") : std::nullopt, joining, {record}},
                                   [this](const std::string& l) { lines.push_back(l); });
  }
  // Gives the text after the first "note=" up to the line end, or to the end of the file if no
  // line break follows. A missing record and a record without a note both give an empty text.
  std::string note() const {
    auto text = testing::read_file(record);
    if (!text) return "";
    auto at = text->find("note=");
    return at == std::string::npos ? "" : text->substr(at + 5, text->find('\n', at) - at - 5);
  }
};

// Starts from a default profile, so a case names just the fields it sets. The std::function
// parameter is what gives the callers' auto& its type.
accounts::Profile with(std::function<void(accounts::Profile&)> f) {
  accounts::Profile p;
  f(p);
  return p;
}

TEST_F(AccountStep, EachAccountGivesItsValuesAndMode) {
  // Accepts whatever token is sent, so the Ely.by cases keep "tok" instead of getting
  // "fresh-access" from a renewal.
  server.route("/ely/auth/validate", {.status = 204});
  // The third value of auth, uuid_plain, is left empty in the table and filled from uuid in the
  // loop below.
  struct Case {
    std::string what;
    accounts::Profile profile;
    LaunchAuth auth;
    std::string mode;
    bool agent;
  };
  const std::string steve = offline_player_uuid("Steve");
  const std::string player = offline_player_uuid("Player");
  const std::string dashed = "01234567-89ab-cdef-0123-456789abcdef";
  const std::vector<Case> cases = {
      {"offline nickname", with([](auto& p) { p.nickname = "Steve"; }),
       {"Steve", steve, "", "offline", "legacy", "offline", false}, "offline", false},
      {"empty record", {}, {"Player", player, "", "offline", "legacy", "offline", false}, "offline", false},
      {"Ely.by token 0 counts as none",
       with([](auto& p) {
         p.nickname = "n";
         p.ely_username = "ElyName";
         p.ely_uuid = "0123456789abcdef0123456789abcdef";
         // The token decides the mode, but the name and id still come from the Ely.by fields and
         // not from the nickname.
         p.ely_access_token = "0";
       }),
       {"ElyName", dashed, "", "offline", "legacy", "offline", false}, "offline", false},
      {"Ely.by token without uuid",
       with([](auto& p) {
         p.nickname = "n";
         // With no Ely.by name the nickname is used, and with no uuid the nil one, whose 32 zeros
         // also go into the session text.
         p.ely_access_token = "tok";
       }),
       {"n", std::string(kNilUuid), "", "tok", "mojang", "token:tok:00000000000000000000000000000000", false}, "ely", true},
      {"Ely.by account",
       with([](auto& p) {
         p.ely_username = "ElyName";
         p.ely_uuid = "0123456789abcdef0123456789abcdef";
         p.ely_access_token = "tok";
         p.mc_username = "Cached";  // not used for an Ely.by start
         p.mc_uuid = "c";
         p.mc_access_token = "c";
       }),
       {"ElyName", dashed, "", "tok", "mojang", "token:tok:0123456789abcdef0123456789abcdef", false}, "ely", true},
      {"cached game-services fields only",
       with([](auto& p) {
         p.nickname = "n";
         p.mc_username = "Cached";
         p.mc_uuid = "fedcba9876543210fedcba9876543210";
         p.mc_access_token = "mc-tok";
       }),
       {"Cached", "fedcba98-7654-3210-fedc-ba9876543210", "", "mc-tok", "msa",
        "token:mc-tok:fedcba9876543210fedcba9876543210", true},
       "microsoft", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = run(c.profile);
    // Stops the whole test at the first refused case, since the checks below read the result.
    ASSERT_TRUE(got) << got.error();
    LaunchAuth want = c.auth;
    want.uuid_plain = want.uuid;
    std::erase(want.uuid_plain, '-');
    EXPECT_EQ(got->auth.player_name, want.player_name);
    EXPECT_EQ(got->auth.uuid, want.uuid);
    EXPECT_EQ(got->auth.uuid_plain, want.uuid_plain);
    EXPECT_EQ(got->auth.access_token, want.access_token);
    EXPECT_EQ(got->auth.user_type, want.user_type);
    EXPECT_EQ(got->auth.session, want.session);
    EXPECT_EQ(got->auth.microsoft_session, want.microsoft_session);
    EXPECT_EQ(got->auth_mode, c.mode);
    EXPECT_EQ(got->needs_agent, c.agent);
  }
  // No case sets ms_refresh_token, so the renewal must not be called in any of the runs, not even
  // for the cached game-services fields.
  EXPECT_EQ(ms_calls, 0);
}

TEST_F(AccountStep, MicrosoftAccounts) {
  const auto ms = with([](auto& p) {
    p.nickname = "n";
    p.ms_refresh_token = "r";
    p.mc_username = "Cached";
    p.mc_uuid = "cached-uuid";
    // The blanks are deliberate: the request checked below must carry the token without them.
    p.mc_access_token = " cached-token ";
  });
  // A fresh session is applied and stored.
  ms_outcome = accounts::McGameSession{"new-token", "00112233445566778899aabbccddeeff", "Fresh"};
  auto fresh = run(ms);
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_EQ(fresh->auth_mode, "microsoft");
  EXPECT_EQ(fresh->auth.uuid, "00112233-4455-6677-8899-aabbccddeeff");
  EXPECT_EQ(fresh->auth.access_token, "new-token");
  EXPECT_FALSE(fresh->needs_agent);
  EXPECT_EQ(accounts::load_active_profile(folders)->mc_access_token, "new-token");

  // No session and no error: blocked with the stand-in reason, and the cache is not used unchecked.
  ms_outcome = std::optional<accounts::McGameSession>{};
  auto none = run(ms);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(),
            "Не удалось обновить сессию Microsoft (сессия Microsoft недоступна). Войдите снова через Microsoft на вкладке Аккаунты.");
  EXPECT_EQ(note(), "blocked_ms_session_unavailable");

  // A failed renewal tries the cached token against the game services.
  ms_outcome = std::unexpected(std::string("boom"));
  // An empty object is enough: the status accepts the token, and the player name still comes from
  // the stored profile.
  server.route("/mc/minecraft/profile", {.status = 200, .body = "{}"});
  auto cached = run(ms);
  ASSERT_TRUE(cached) << cached.error();
  EXPECT_EQ(cached->auth.player_name, "Cached");
  EXPECT_EQ(cached->auth_mode, "microsoft");
  EXPECT_EQ(note(), "ms_refresh_failed_try_validate_cache");
  EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer cached-token");

  server.route("/mc/minecraft/profile", {.status = 401});
  // The same failed renewal, now with the cached token refused as well. Joining changes the note
  // in the record, while the text for the player has the same form as without joining.
  auto refused = run(ms, /*joining=*/true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Не удалось обновить сессию Microsoft (boom). Войдите снова через Microsoft на вкладке Аккаунты.");
  EXPECT_EQ(note(), "blocked_friend_world_ms_refresh_failed");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[Launch] cached mc_access_token is invalid"), lines.end());
}

TEST_F(AccountStep, OfflineCannotJoinAnyServer) {
  // The same nickname starts without trouble in the table above, so joining alone is what blocks
  // it.
  auto got = run(with([](auto& p) { p.nickname = "Steve"; }), /*joining=*/true);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), kOfflineJoinText);
  EXPECT_EQ(note(), "blocked_friend_world_offline");
  // The record is written although the step fails. It says there is no access token, even though
  // an offline start passes the word "offline" in that place.
  EXPECT_NE(testing::read_file(record)->find("auth_mode=offline\nuser_type=legacy\nhas_access_token=false\n"),
            std::string::npos);
}

TEST_F(AccountStep, ElyTokenCheckAndRenewal) {
  const auto ely = with([](auto& p) {
    p.nickname = "n";
    p.ely_uuid = "u";
    p.ely_access_token = "old-access";
    p.ely_refresh_token = "old-refresh";
  });
  server.route("/ely/auth/validate", {.status = 401, .body = "{}"});
  auto renewed = run(ely);
  ASSERT_TRUE(renewed) << renewed.error();
  // The first request is the check of the old token, made before the renewal.
  EXPECT_EQ(server.requests().front().body, R"({"accessToken":"old-access"})");
  EXPECT_EQ(renewed_with, std::vector<std::string>{"old-refresh"});
  EXPECT_EQ(renewed->auth.access_token, "fresh-access");
  // Both tokens are replaced on disk, so the next renewal starts from the new refresh token.
  const auto stored = accounts::load_active_profile(folders);
  EXPECT_EQ(stored->ely_access_token, "fresh-access");
  EXPECT_EQ(stored->ely_refresh_token, "fresh-refresh");
  // The accounts store must follow the active profile, with the new token in its single entry.
  const auto entries = accounts::load_accounts_store(folders)->accounts;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].profile.ely_access_token, "fresh-access");

  // Refused without a refresh token: the token is cleared and the launch stops.
  auto no_refresh = ely;
  no_refresh.ely_refresh_token.reset();
  // 400 counts as a refusal just as 401 does above.
  server.route("/ely/auth/validate", {.status = 400});
  auto expired = run(no_refresh);
  ASSERT_FALSE(expired);
  EXPECT_EQ(expired.error(), kElySessionExpired);
  EXPECT_FALSE(accounts::load_active_profile(folders)->ely_access_token);

  // A server error is not a refusal: the launch stops with the status and body, although this
  // profile has a refresh token.
  server.route("/ely/auth/validate", {.status = 503, .body = "down"});
  auto other = run(ely);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "Ely.by validate error 503 Service Unavailable: down");
}

}  // namespace
}  // namespace tarnwick::game
