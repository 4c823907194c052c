// The accounts store: its two files, the upsert of the active record, labels, kinds, and the account
// commands through their rows.
#include "services/accounts/store.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/account_commands.hpp"
#include "core/json.hpp"
#include "support/command_runner.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::accounts {
namespace {

namespace stdfs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Each test gets a new fixture and with it a temporary folder of its own, so files from one test
// cannot reach the next. home is declared before folders because folders is built from its path.
// SetUp gives the same folders to env, so direct service calls and commands act on the same two
// files.
struct StoreTest : ::testing::Test {
  testing::TempDir home{"accounts"};
  Folders folders = testing::folders_under(home.path());
  commands::Env env;
  void SetUp() override { env.folders = folders; }

  stdfs::path file(std::string_view name) const { return folders.data / name; }
  // Both dereferences are unchecked: accounts.json must exist and parse by the time this is
  // called. It reads the disk anew on each call, so a result kept in a variable is a snapshot to
  // compare later states with.
  LauncherAccountsStore store() const { return *json::from_text<LauncherAccountsStore>(*read_file(file("accounts.json"))); }
  Profile active_file() const { return *json::from_text<Profile>(*read_file(file("profile.json"))); }
  // Writes accounts.json behind the service's back. profile.json is not touched, so a test that
  // needs the two files to agree has to write that one as well.
  void put_store(const LauncherAccountsStore& s) const { write_file(file("accounts.json"), json::to_pretty(s)); }
  // Runs a command through the account group's table, as a caller by name would. The answer's text
  // holds the JSON result when ok is true and the error message when it is false.
  testing::CommandAnswer run(std::string cmd, nlohmann::json args = nlohmann::json::object()) {
    return testing::run_command_row(commands::account_group::commands, env, std::move(cmd), std::move(args));
  }
};

// All other fields keep their defaults, so comparing a stored record with named(...) also proves
// that nothing else was filled in.
Profile named(std::string nickname) {
  Profile p;
  p.nickname = std::move(nickname);
  return p;
}

// The nickname is a fixed "x", different from the names passed in, so a label that shows the name
// must have come from mc_username. The access token matters: a uuid alone does not make an account
// "microsoft", as LabelsAndKinds shows.
Profile microsoft(std::string name, std::string uuid) {
  Profile p = named("x");
  p.mc_username = std::move(name);
  p.mc_uuid = std::move(uuid);
  p.ms_access_token = "ms-at";
  return p;
}

// An unknown id gives an empty profile instead of a failure, so a wrong id shows up as a mismatch
// in the caller's comparison.
Profile profile_of(const LauncherAccountsStore& s, std::string_view id) {
  for (const auto& e : s.accounts)
    if (e.id == id) return e.profile;
  return {};
}

// Only the permission bits are kept, so results compare directly with octal modes. EXPECT is used
// because ASSERT cannot return from a function with a result; if stat fails, the zeroed struct
// gives mode 0, which also fails the caller's check.
unsigned mode_of(const stdfs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// The first load creates an account and writes accounts.json, but leaves profile.json absent until
// a profile is saved. The rest pins the exact bytes and the owner-only mode of both files.
TEST_F(StoreTest, FreshInstallGetsOneEmptyActiveAccountAndFilesAreWrittenExactly) {
  auto profile = load_active_profile(folders);
  ASSERT_TRUE(profile) << profile.error();
  EXPECT_EQ(*profile, Profile{});
  EXPECT_FALSE(stdfs::exists(file("profile.json")));
  const auto s = store();
  ASSERT_EQ(s.accounts.size(), 1u);
  EXPECT_EQ(s.active_id, s.accounts[0].id);
  // 19 characters are the 3 of "la_" plus 16 letters or digits. The search below starts at index 3
  // because the underscore of the prefix is not in the allowed set.
  EXPECT_EQ(s.accounts[0].id.size(), 19u);
  EXPECT_TRUE(s.accounts[0].id.starts_with("la_"));
  EXPECT_EQ(s.accounts[0].id.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 3),
            std::string::npos);
  EXPECT_EQ(mode_of(file("accounts.json")), 0600u);

  auto listed = run("list_launcher_accounts");
  ASSERT_TRUE(listed.ok) << listed.text;
  // With no name to show, the label is a dash, and with no uuids the kind is "offline".
  EXPECT_EQ(listed.text, R"([{"id":")" + s.accounts[0].id + R"(","label":"—","kind":"offline","is_active":true}])");

  ASSERT_TRUE(run("set_profile", {{"nickname", " Steve "}}).ok);
  // Unset fields are written as null instead of being left out, the indent is two spaces, and
  // there is no newline at the end. set_profile stores the nickname with its spaces, unlike
  // add_launcher_account, which trims it.
  EXPECT_EQ(*read_file(file("profile.json")),
            "{\n  \"nickname\": \" Steve \",\n  \"ely_username\": null,\n  \"ely_uuid\": null,\n"
            "  \"ely_access_token\": null,\n  \"ely_client_token\": null,\n  \"ely_refresh_token\": null,\n"
            "  \"ms_access_token\": null,\n  \"ms_refresh_token\": null,\n  \"ms_id_token\": null,\n"
            "  \"mc_uuid\": null,\n  \"mc_username\": null,\n  \"mc_access_token\": null\n}");
  // set_profile changed the existing entry: the id is still the one made by the first load, and
  // the record is the same as in profile.json.
  EXPECT_EQ(*read_file(file("accounts.json")),
            "{\n  \"active_id\": \"" + s.accounts[0].id + "\",\n  \"accounts\": [\n    {\n      \"id\": \"" +
                s.accounts[0].id + "\",\n      \"profile\": {\n        \"nickname\": \" Steve \",\n" +
                "        \"ely_username\": null,\n        \"ely_uuid\": null,\n        \"ely_access_token\": null,\n"
                "        \"ely_client_token\": null,\n        \"ely_refresh_token\": null,\n"
                "        \"ms_access_token\": null,\n        \"ms_refresh_token\": null,\n"
                "        \"ms_id_token\": null,\n        \"mc_uuid\": null,\n        \"mc_username\": null,\n"
                "        \"mc_access_token\": null\n      }\n    }\n  ]\n}");
  EXPECT_EQ(mode_of(file("profile.json")), 0600u);
  EXPECT_EQ(mode_of(file("accounts.json")), 0600u);
  EXPECT_EQ(run("get_profile").text, json::to_compact(named(" Steve ")));
}

// The record is saved with both refresh tokens, read once through the command and once through the
// service. Only the command's answer drops them; the access token "ms-at" still goes out.
TEST_F(StoreTest, ThePagesProfileLeavesBothRefreshTokensOut) {
  Profile signed_in = microsoft("Steve", "0a1b2c3d");
  signed_in.ms_refresh_token = "ms-rt";
  signed_in.ely_refresh_token = "ely-rt";
  ASSERT_TRUE(save_active_profile(folders, signed_in));
  const auto answer = run("get_profile");
  ASSERT_TRUE(answer.ok) << answer.text;
  Profile shown = signed_in;
  shown.ms_refresh_token.reset();
  shown.ely_refresh_token.reset();
  EXPECT_EQ(answer.text, json::to_compact(shown));
  EXPECT_EQ(load_active_profile(folders)->ms_refresh_token, "ms-rt");  // the store keeps them
  EXPECT_EQ(load_active_profile(folders)->ely_refresh_token, "ely-rt");
}

// When profile.json exists without accounts.json, the load wraps it in a new entry and makes that
// active. The "unknown" key is ignored, not treated as a parse error.
TEST_F(StoreTest, OnlyProfileFileBecomesTheFirstAccount) {
  write_file(file("profile.json"), R"({"nickname":"Steve","unknown":1})");
  auto profile = load_active_profile(folders);
  ASSERT_TRUE(profile) << profile.error();
  EXPECT_EQ(profile->nickname, "Steve");
  const auto s = store();
  ASSERT_EQ(s.accounts.size(), 1u);
  EXPECT_EQ(s.accounts[0].profile, named("Steve"));
  EXPECT_EQ(s.active_id, s.accounts[0].id);
}

// Damage with no backup beside it must give an error that names the file and the cause. Once the
// ".bak" files exist, the same loads succeed from them.
TEST_F(StoreTest, UnreadableFilesAreReportedAndTheBackupCopyStandsIn) {
  // The same text "{}" is invalid here and valid for the store below, since a profile requires
  // nickname while both fields of the store may be left out.
  write_file(file("profile.json"), "{}");
  write_file(file("accounts.json"), "{}");
  auto bad = load_active_profile(folders);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("Ошибка разбора профиля: missing field `nickname`")) << bad.error();
  EXPECT_EQ(store(), LauncherAccountsStore{});  // "{}" is a valid empty store

  write_file(file("accounts.json"), R"({"accounts":[{"id":"la_1"}]})");
  auto broken = run("list_launcher_accounts");
  EXPECT_FALSE(broken.ok);
  EXPECT_TRUE(broken.text.starts_with("Ошибка разбора accounts.json: missing field `profile`")) << broken.text;
  // The byte 0xFF cannot occur in UTF-8, so this fails as a read error, with a different text from
  // the parse error above.
  write_file(file("accounts.json"), "\xff");
  EXPECT_EQ(run("list_launcher_accounts").text, "Ошибка чтения accounts.json: stream did not contain valid UTF-8");

  // A torn main file, or one missing between the renames of a write, falls back to its ".bak" copy.
  LauncherAccountsStore good{"la_a", {{"la_a", named("Alex")}}};
  write_file(file("accounts.json.bak"), json::to_pretty(good));
  write_file(file("profile.json.bak"), json::to_pretty(named("Alex")));
  // The text stops inside a key, as a write cut short would leave it. profile.json still holds the
  // "{}" from the start of the test, so it is unusable as well.
  write_file(file("accounts.json"), R"({"active_id": "la_a", "acc)");
  EXPECT_EQ(*load_accounts_store(folders), good);
  EXPECT_EQ(load_active_profile(folders)->nickname, "Alex");
  stdfs::remove(file("accounts.json"));
  stdfs::remove(file("profile.json"));
  EXPECT_EQ(*load_accounts_store(folders), good);
  EXPECT_EQ(load_active_profile(folders)->nickname, "Alex");
}

// Adding an account makes it active, so each add rewrites both files and moves the earlier content
// to ".bak".
TEST_F(StoreTest, AWriteKeepsThePreviousVersionAsBackupWithTheSameMode) {
  ASSERT_TRUE(add_launcher_account(folders, "one"));
  ASSERT_TRUE(add_launcher_account(folders, "two"));
  // profile.json now holds "two", so the backup is exactly one write behind.
  EXPECT_EQ(json::from_text<Profile>(*read_file(file("profile.json.bak")))->nickname, "one");
  EXPECT_EQ(mode_of(file("profile.json.bak")), 0600u);
  EXPECT_EQ(mode_of(file("accounts.json.bak")), 0600u);
  // A file left by an older, laxer version loses its wider mode at the next write.
  ::chmod(file("profile.json").c_str(), 0644);
  // The backup made by this write comes from the file that was just widened to 0644, yet it has to
  // end up at 0600 too.
  ASSERT_TRUE(add_launcher_account(folders, "three"));
  EXPECT_EQ(mode_of(file("profile.json")), 0600u);
  EXPECT_EQ(mode_of(file("profile.json.bak")), 0600u);
}

// The choice goes in steps: a non-blank mc_uuid decides alone, then ely_uuid, then the active id.
// If the deciding key finds no entry, a new one is added. Whichever entry takes the record becomes
// active.
TEST_F(StoreTest, SaveActiveProfileChoosesTheEntryByItsKeys) {
  Profile ely = named("e");
  ely.ely_uuid = "E-1";
  // The active entry is the one with no uuids, so in the cases that match by uuid the active id
  // has to move, which tells a match from the fallback.
  const LauncherAccountsStore base{"la_off",
                                   {{"la_ms", microsoft("zed", "0a1b2c3d")}, {"la_ely", ely}, {"la_off", named("bob")}}};
  struct Case {
    const char* name;
    std::optional<std::string> active_id;
    std::optional<std::string> mc_uuid;
    std::optional<std::string> ely_uuid;
    std::optional<std::string> updated;  // the entry that takes the record; none: a new entry
  };
  // " 0A1B-2C3D" matches the stored "0a1b2c3d" once the space and dash are dropped and the case is
  // ignored. In the second case "e1" would match the stored "E-1" the same way, but the unknown
  // mc_uuid "ffff" has already decided, so a fourth entry is made.
  const Case cases[] = {
      {"mc uuid matches after normalising", "la_off", " 0A1B-2C3D", std::nullopt, "la_ms"},
      {"unknown mc uuid makes a new entry despite an ely match", "la_off", "ffff", "e1", std::nullopt},
      {"ely uuid matches", "la_off", std::nullopt, "e-1", "la_ely"},
      {"blank mc uuid counts as none", "la_off", "  ", std::nullopt, "la_off"},
      {"neither: the active entry", "la_off", std::nullopt, std::nullopt, "la_off"},
      {"neither, active id unknown", "la_gone", std::nullopt, std::nullopt, std::nullopt},
      {"neither, no active id", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh copy of the three entries; otherwise an entry added by one
    // case would change the counts expected by the next.
    LauncherAccountsStore s = base;
    s.active_id = c.active_id;
    put_store(s);
    Profile record = named("new");
    record.mc_uuid = c.mc_uuid;
    record.ely_uuid = c.ely_uuid;
    ASSERT_TRUE(save_active_profile(folders, record));
    EXPECT_EQ(active_file(), record);
    const auto after = store();
    if (c.updated) {
      ASSERT_EQ(after.accounts.size(), 3u);
      EXPECT_EQ(after.active_id, c.updated);
      // The chosen entry takes the whole record, with nothing merged from its old profile, and the
      // others stay as they were in base.
      for (const auto& e : after.accounts)
        EXPECT_EQ(e.profile, e.id == *c.updated ? record : profile_of(base, e.id)) << e.id;
    } else {
      // A new entry goes to the end of the list, so index 3 is the one just added.
      ASSERT_EQ(after.accounts.size(), 4u);
      EXPECT_EQ(after.accounts[3].profile, record);
      EXPECT_EQ(after.active_id, after.accounts[3].id);
    }
  }
}

// "microsoft" needs a non-blank mc_uuid together with a Microsoft token; failing that, a non-blank
// ely_uuid gives "ely", and the remainder is "offline". Labels are trimmed, and a blank one falls
// back to the nickname, then to a dash.
TEST_F(StoreTest, LabelsAndKinds) {
  struct Case {
    Profile profile;
    std::string label;
    std::string kind;
  };
  Profile ms_id_only = named("n");
  ms_id_only.mc_uuid = "u";
  // An empty token still counts: its presence decides the kind, not its content.
  ms_id_only.ms_id_token = "";
  ms_id_only.mc_username = "  Steve ";
  // The mc_uuid has no token beside it, so the Ely uuid decides the kind. The blank Ely name then
  // lets the nickname "n" become the label.
  Profile mc_without_tokens = named("n");
  mc_without_tokens.mc_uuid = "u";
  mc_without_tokens.ely_uuid = "e";
  mc_without_tokens.ely_username = " ";
  Profile blank_ely = named("  ");
  blank_ely.ely_uuid = "  ";
  blank_ely.mc_username = "";
  Profile ms_blank_uuid = named("n");
  ms_blank_uuid.mc_uuid = " ";
  ms_blank_uuid.ms_access_token = "t";
  const Case cases[] = {
      {ms_id_only, "Steve", "microsoft"},
      {mc_without_tokens, "n", "ely"},
      {blank_ely, "—", "offline"},
      {ms_blank_uuid, "n", "offline"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(account_label(c.profile), c.label);
    EXPECT_EQ(account_kind(c.profile), c.kind);
  }
}

// Kinds run microsoft, ely, offline, which is not alphabetical. The stored order differs from the
// expected one, and the active account comes last, so being active earns no earlier place.
TEST_F(StoreTest, ListIsSortedByKindThenLabel) {
  Profile amy = named("x");
  amy.ely_uuid = "e";
  amy.ely_username = "amy";
  put_store({"la_b",
             {{"la_b", named("bob")}, {"la_a", named("Alice")}, {"la_z", microsoft("zed", "u")}, {"la_y", amy}}});
  auto listed = run("list_launcher_accounts");
  ASSERT_TRUE(listed.ok) << listed.text;
  EXPECT_EQ(listed.text,
            R"([{"id":"la_z","label":"zed","kind":"microsoft","is_active":false},)"
            R"({"id":"la_y","label":"amy","kind":"ely","is_active":false},)"
            R"({"id":"la_a","label":"Alice","kind":"offline","is_active":false},)"
            R"({"id":"la_b","label":"bob","kind":"offline","is_active":true}])");
}

TEST_F(StoreTest, AddSwitchAndRemove) {
  put_store({"la_1", {{"la_1", named("one")}, {"la_2", named("two")}}});
  write_file(file("profile.json"), json::to_pretty(named("one")));

  // A nickname left out, a null one and a blank one all count as no name. The default uses the
  // count after adding: two entries are stored, so each round makes "Player 3" and then removes
  // it, which brings the count back to two.
  for (const nlohmann::json& args : {nlohmann::json::object(), nlohmann::json{{"nickname", nullptr}},
                                     nlohmann::json{{"nickname", "   "}}}) {
    ASSERT_TRUE(run("add_launcher_account", args).ok);
    auto s = store();
    EXPECT_EQ(s.accounts.back().profile, named("Player " + std::to_string(s.accounts.size())));
    EXPECT_EQ(s.active_id, s.accounts.back().id);
    EXPECT_EQ(active_file(), s.accounts.back().profile);
    ASSERT_TRUE(run("remove_launcher_account", {{"accountId", s.accounts.back().id}}).ok);
  }
  // The first name is trimmed to "Kim" and then equals the second. Equal names are allowed, and
  // the ids keep the two accounts apart.
  ASSERT_TRUE(run("add_launcher_account", {{"nickname", " Kim "}}).ok);
  ASSERT_TRUE(run("add_launcher_account", {{"nickname", "Kim"}}).ok);
  auto s = store();
  ASSERT_EQ(s.accounts.size(), 4u);
  EXPECT_EQ(s.accounts[2].profile.nickname, "Kim");
  EXPECT_NE(s.accounts[2].id, s.accounts[3].id);

  // Switching: exact ids only.
  EXPECT_EQ(run("switch_launcher_account", {{"accountId", "LA_2"}}).text, "Аккаунт не найден.");
  // A refused switch must leave the store as it was.
  EXPECT_EQ(store(), s);
  ASSERT_TRUE(run("switch_launcher_account", {{"accountId", "la_2"}}).ok);
  EXPECT_EQ(store().active_id, "la_2");
  EXPECT_EQ(active_file(), named("two"));

  // Removing another entry leaves profile.json alone; removing the active one activates the first.
  const auto profile_before = read_file(file("profile.json"));
  ASSERT_TRUE(run("remove_launcher_account", {{"accountId", s.accounts[3].id}}).ok);
  EXPECT_EQ(read_file(file("profile.json")), profile_before);
  EXPECT_EQ(run("remove_launcher_account", {{"accountId", "la_9"}}).text, "Аккаунт не найден.");
  // la_2 is active here and la_1 is first among those left, so profile.json must change along with
  // active_id.
  ASSERT_TRUE(run("remove_launcher_account", {{"accountId", "la_2"}}).ok);
  EXPECT_EQ(store().active_id, "la_1");
  EXPECT_EQ(active_file(), named("one"));
  ASSERT_TRUE(run("remove_launcher_account", {{"accountId", "la_1"}}).ok);
  ASSERT_TRUE(run("remove_launcher_account", {{"accountId", s.accounts[2].id}}).ok);
  // Removing the last account leaves a valid empty store with a null active id. profile.json is
  // reset to an empty profile, not deleted, so the removed account's tokens do not stay in it.
  EXPECT_EQ(*read_file(file("accounts.json")), "{\n  \"active_id\": null,\n  \"accounts\": []\n}");
  EXPECT_EQ(active_file(), Profile{});

  auto missing = run("switch_launcher_account");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.text.find("accountId"), std::string::npos) << missing.text;
}

// The reference from load_active_account remembers the id, so a change finished after the user has
// switched still reaches the account it began with.
TEST_F(StoreTest, UpdateAccountFilesTheChangeUnderTheAccountItWasReadFrom) {
  put_store({"la_a", {{"la_a", microsoft("a", "ua")}, {"la_b", named("b")}}});
  write_file(file("profile.json"), json::to_pretty(microsoft("a", "ua")));
  auto ref = load_active_account(folders);
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->id, "la_a");
  ASSERT_TRUE(switch_launcher_account(folders, "la_b"));
  // The active account is la_b by now, so only la_a's entry in the store may change; profile.json
  // has to stay with la_b.
  ASSERT_TRUE(update_account(folders, *ref, [](Profile& p) { p.ms_access_token = "new"; }));
  EXPECT_EQ(store().active_id, "la_b");
  EXPECT_EQ(active_file(), named("b"));
  EXPECT_EQ(store().accounts[0].profile.ms_access_token, "new");

  ASSERT_TRUE(remove_launcher_account(folders, "la_a"));
  // A late update for a removed account is an error and must not bring the entry back.
  auto gone = update_account(folders, *ref, [](Profile& p) { p.ms_access_token = "late"; });
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "Аккаунт не найден.");
  EXPECT_EQ(store().accounts.size(), 1u);
}

}  // namespace
}  // namespace tarnwick::accounts
