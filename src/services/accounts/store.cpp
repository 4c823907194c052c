/*
 * Keeps the launcher's accounts in two files that must agree: the list of entries with the active
 * id, and a separate copy of the active entry's record. Changes load the list, edit it in memory
 * and write back whichever files are affected, all under one recursive lock. Loading the list for
 * the first time builds it from the single-record file, so the other operations can rely on a list
 * being there. The remaining functions derive labels, kinds and sorted list lines from the records
 * without touching the files.
 */
#include "services/accounts/store.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/fs.hpp"
#include "core/ids.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "services/settings/files.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::accounts {

namespace stdfs = std::filesystem;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

bool present_not_blank(const std::optional<std::string>& v) { return v && !text::is_blank(*v); }

// Reads one of the two files. The ".bak" copy stands in when the file is missing (a crash between
// the renames of an atomic write), unreadable or does not parse. Nothing when neither file exists
// with usable content and the main file does not exist; the main file's error otherwise.
template <class T>
std::expected<std::optional<T>, std::string> read_owned(const stdfs::path& file, std::string_view read_error,
                                                        std::string_view parse_error) {
  std::error_code ec;
  const bool exists = stdfs::exists(file, ec) && !ec;
  std::string failure;
  if (exists) {
    auto bytes = fs::read_utf8_file(file);
    if (!bytes) {
      failure = text::fill(read_error, bytes.error());
    } else {
      auto record = json::from_text<T>(*bytes);
      if (record) return std::optional<T>(std::move(*record));
      failure = text::fill(parse_error, record.error());
    }
  }
  // The backup is tried both when the main file is missing and when it failed to read or parse.
  // Its own failure is not reported.
  if (auto bytes = fs::read_usable_text(settings::backup_path_of(file))) {
    if (auto record = json::from_text<T>(*bytes)) return std::optional<T>(std::move(*record));
  }
  // Absence is a normal result, which callers answer with defaults. `failure` is filled in
  // whenever the file exists and this point is reached, so the error below is never blank by
  // omission.
  if (!exists) return std::optional<T>();
  return std::unexpected(std::move(failure));
}

template <class T>
std::expected<void, std::string> write_owned(const Folders& folders, std::string_view name, const T& record,
                                             std::string_view save_error) {
  auto dir = settings::launcher_data_dir(folders);
  if (!dir) return std::unexpected(dir.error());
  std::error_code ec;
  // A folder that already exists is not an error, so this can run before every write.
  stdfs::create_directories(*dir, ec);
  if (ec) return std::unexpected(text::fill("Не удалось создать папку: {}", ec.message()));
  auto written = fs::write_file_atomic(*dir / name, json::to_pretty(record), account_file_mode);
  if (!written) return std::unexpected(text::fill(save_error, written.error()));
  return {};
}

std::expected<stdfs::path, std::string> data_file(const Folders& folders, std::string_view name) {
  auto dir = settings::launcher_data_dir(folders);
  if (!dir) return std::unexpected(dir.error());
  return *dir / name;
}

// The pointer goes into the store's vector. Adding or erasing entries can invalidate it, so use it
// before the list changes.
LauncherAccountEntry* find_entry(LauncherAccountsStore& store, std::string_view id) {
  auto it = std::find_if(store.accounts.begin(), store.accounts.end(),
                         [&](const LauncherAccountEntry& e) { return e.id == id; });
  return it == store.accounts.end() ? nullptr : &*it;
}

int kind_rank(std::string_view kind) {
  if (kind == "microsoft") return 0;
  if (kind == "ely") return 1;
  return 2;
}

}  // namespace

// The static is created once, on first use, even when threads race to it. It has to be recursive:
// update_account holds it while calling load_active_profile, which locks it again and calls
// load_accounts_store, which locks it a third time.
std::recursive_mutex& accounts_lock() {
  static std::recursive_mutex m;
  return m;
}

std::expected<Profile, std::string> read_profile_file(const Folders& folders) {
  Lock lock(accounts_lock());
  auto path = data_file(folders, profile_file_name);
  if (!path) return std::unexpected(path.error());
  auto read = read_owned<Profile>(*path, "Ошибка чтения профиля: {}", "Ошибка разбора профиля: {}");
  if (!read) return std::unexpected(read.error());
  // Only a missing profile becomes an empty record. One that exists but cannot be used is returned
  // as an error above, so callers do not save a blank record over it.
  return read->value_or(Profile{});
}

std::expected<void, std::string> write_profile_file(const Folders& folders, const Profile& profile) {
  Lock lock(accounts_lock());
  return write_owned(folders, profile_file_name, profile, "Не удалось сохранить профиль: {}");
}

std::expected<void, std::string> save_accounts_store(const Folders& folders, const LauncherAccountsStore& store) {
  Lock lock(accounts_lock());
  return write_owned(folders, accounts_file_name, store, "Не удалось сохранить accounts.json: {}");
}

// Returns the saved list if there is one. If there is none, it makes a one-entry list from the
// profile file, so a mere read can also write accounts.json.
std::expected<LauncherAccountsStore, std::string> load_accounts_store(const Folders& folders) {
  Lock lock(accounts_lock());
  auto path = data_file(folders, accounts_file_name);
  if (!path) return std::unexpected(path.error());
  auto read = read_owned<LauncherAccountsStore>(*path, "Ошибка чтения accounts.json: {}",
                                                "Ошибка разбора accounts.json: {}");
  if (!read) return std::unexpected(read.error());
  if (*read) return std::move(**read);

  auto profile = read_profile_file(folders);
  if (!profile) return std::unexpected(profile.error());
  LauncherAccountsStore store;
  store.accounts.push_back({new_account_id(), std::move(*profile)});
  store.active_id = store.accounts.front().id;
  // Saved before it is returned, because the id is random: without the save, the next load would
  // give the same account a different id.
  if (auto saved = save_accounts_store(folders, store); !saved) return std::unexpected(saved.error());
  return store;
}

std::expected<Profile, std::string> load_active_profile(const Folders& folders) {
  Lock lock(accounts_lock());
  // Creates accounts.json from profile.json when it is missing.
  if (auto store = load_accounts_store(folders); !store) return std::unexpected(store.error());
  return read_profile_file(folders);
}

// Saves the record as the active account in both files. The profile is written first so that, if
// accounts.json does not exist yet, the load that follows builds its first entry from this new
// record and not from the old one.
std::expected<void, std::string> save_active_profile(const Folders& folders, const Profile& profile) {
  Lock lock(accounts_lock());
  if (auto written = write_profile_file(folders, profile); !written) return written;
  auto store = load_accounts_store(folders);
  if (!store) return std::unexpected(store.error());

  LauncherAccountEntry* target = nullptr;
  auto match_by = [&](std::optional<std::string> Profile::*field) {
    // Dereferences the field without a check, so call it only once the field is known to hold a
    // value. Both sides are normalized: "AB-12" finds an entry holding "ab12". The first match
    // wins.
    const std::string key = normalize_account_uuid(*(profile.*field));
    for (auto& entry : store->accounts) {
      const auto& theirs = entry.profile.*field;
      if (theirs && normalize_account_uuid(*theirs) == key) return &entry;
    }
    return static_cast<LauncherAccountEntry*>(nullptr);
  };
  // Just one criterion is used. A record with an mc_uuid that no entry shares is not tried by
  // ely_uuid or by the active id; it becomes a new entry. That keeps a sign-in with another
  // identity from overwriting the account that was active.
  if (present_not_blank(profile.mc_uuid)) target = match_by(&Profile::mc_uuid);
  else if (present_not_blank(profile.ely_uuid)) target = match_by(&Profile::ely_uuid);
  else if (store->active_id) target = find_entry(*store, *store->active_id);

  if (target) {
    target->profile = profile;
    store->active_id = target->id;
  } else {
    store->accounts.push_back({new_account_id(), profile});
    store->active_id = store->accounts.back().id;
  }
  return save_accounts_store(folders, *store);
}

std::expected<AccountRef, std::string> load_active_account(const Folders& folders) {
  Lock lock(accounts_lock());
  auto profile = load_active_profile(folders);
  if (!profile) return std::unexpected(profile.error());
  auto store = load_accounts_store(folders);
  if (!store) return std::unexpected(store.error());
  AccountRef ref{std::nullopt, std::move(*profile)};
  // An active id that names no entry is left out of the ref. update_account then takes its path
  // without an id instead of failing to find the entry.
  if (store->active_id && find_entry(*store, *store->active_id)) ref.id = store->active_id;
  return ref;
}

std::expected<Profile, std::string> update_account(const Folders& folders, const AccountRef& ref,
                                                   const std::function<void(Profile&)>& change) {
  Lock lock(accounts_lock());
  // Without an id there is no entry to look up, so the change is applied to the active profile,
  // and save_active_profile decides which entry receives it.
  if (!ref.id) {
    auto profile = load_active_profile(folders);
    if (!profile) return std::unexpected(profile.error());
    change(*profile);
    if (auto saved = save_active_profile(folders, *profile); !saved) return std::unexpected(saved.error());
    return *profile;
  }
  auto store = load_accounts_store(folders);
  if (!store) return std::unexpected(store.error());
  LauncherAccountEntry* entry = find_entry(*store, *ref.id);
  if (!entry) return std::unexpected(std::string(account_not_found_error));
  // ref.id holds a value here, so a store without an active id compares unequal and the profile
  // file stays untouched.
  const bool active = store->active_id == ref.id;
  // The entry's own copy is the starting point, and it remains so if the active profile cannot be
  // read below.
  Profile profile = entry->profile;
  if (active) {
    // The active record lives in profile.json; take its latest form.
    if (auto current = read_profile_file(folders)) profile = std::move(*current);
  }
  // Runs with the accounts lock held, so the callback must be quick and must not wait for the
  // network. It gets the record as stored now, not the older one in `ref`, so it should set just
  // the fields it means to change.
  change(profile);
  entry->profile = profile;
  if (auto saved = save_accounts_store(folders, *store); !saved) return std::unexpected(saved.error());
  if (active) {
    if (auto written = write_profile_file(folders, profile); !written) return std::unexpected(written.error());
  }
  return profile;
}

std::string new_account_id() { return "la_" + ids::random_alphanumeric(16); }

// Makes a form for comparison: " 0A1B-2C3D " becomes "0a1b2c3d". The records keep the spelling
// they were saved with.
std::string normalize_account_uuid(std::string_view uuid) {
  std::string lowered = text::to_lower(text::trim(uuid));
  std::erase(lowered, '-');
  return lowered;
}

std::string account_label(const Profile& profile) {
  // The order is the precedence: the mc_username, then the ely_username, then the nickname. A
  // blank name counts as absent, and a dash stands in when all three are blank.
  for (const auto* name : {&profile.mc_username, &profile.ely_username}) {
    if (present_not_blank(*name)) return std::string(text::trim(**name));
  }
  if (!text::is_blank(profile.nickname)) return std::string(text::trim(profile.nickname));
  return "\u2014";
}

// The nickname and the ely_ fields stay. With mc_uuid gone, account_kind answers "ely" or
// "offline" for the record afterwards.
void clear_microsoft_sign_in(Profile& profile) {
  for (auto field : {&Profile::ms_access_token, &Profile::ms_refresh_token, &Profile::ms_id_token, &Profile::mc_uuid,
                     &Profile::mc_username, &Profile::mc_access_token})
    (profile.*field).reset();
}

std::string account_kind(const Profile& profile) {
  // The identity alone is not enough: a record with an mc_uuid but neither of these two tokens is
  // judged by its ely_uuid next. The tokens are tested for presence only, so an empty one still
  // counts.
  if (present_not_blank(profile.mc_uuid) && (profile.ms_access_token || profile.ms_id_token)) return "microsoft";
  if (present_not_blank(profile.ely_uuid)) return "ely";
  return "offline";
}

std::vector<LauncherAccountListItem> summarize_launcher_accounts(const std::vector<LauncherAccountEntry>& entries,
                                                                 const std::optional<std::string>& active_id) {
  std::vector<LauncherAccountListItem> items;
  items.reserve(entries.size());
  for (const auto& entry : entries) {
    items.push_back({entry.id, account_label(entry.profile), account_kind(entry.profile),
                     active_id && *active_id == entry.id});
  }
  return items;
}

LauncherAccountListItem active_account_summary(const Folders& folders, const Profile& saved) {
  Lock lock(accounts_lock());
  if (auto store = load_accounts_store(folders)) {
    for (auto& item : summarize_launcher_accounts(store->accounts, store->active_id))
      if (item.is_active) return item;
  }
  // Also reached when the store loads but no entry is the active one. The empty id tells such a
  // line from one backed by an entry.
  return {"", account_label(saved), account_kind(saved), true};
}

// Takes no lock itself: the load locks while it reads, and the sorting works on a private copy.
std::expected<std::vector<LauncherAccountListItem>, std::string> list_launcher_accounts(const Folders& folders) {
  auto store = load_accounts_store(folders);
  if (!store) return std::unexpected(store.error());
  auto items = summarize_launcher_accounts(store->accounts, store->active_id);
  // Holds the sort keys beside the item, so a label is lowercased once and not at every
  // comparison.
  struct Keyed {
    int rank;
    std::string label;
    LauncherAccountListItem item;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(items.size());
  for (auto& item : items) {
    const int rank = kind_rank(item.kind);
    // Must come before the item is moved into `keyed`, since it reads the item's label.
    std::string label = text::to_lower(item.label);
    keyed.push_back({rank, std::move(label), std::move(item)});
  }
  // Kind decides first, then the lowercased label: ely "Bob", microsoft "zed" and ely "alice" come
  // out as zed, alice, Bob. Entries equal in both keep their order from the store.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.label < b.label;  // byte order of UTF-8; a prefix sorts first
  });
  items.clear();
  for (auto& k : keyed) items.push_back(std::move(k.item));
  return items;
}

// Replaces the profile file with the chosen entry's copy. This relies on entries being kept
// current by save_active_profile and update_account: a change made through write_profile_file
// alone would be lost to the account being left.
std::expected<void, std::string> switch_launcher_account(const Folders& folders, std::string_view account_id) {
  Lock lock(accounts_lock());
  auto store = load_accounts_store(folders);
  if (!store) return std::unexpected(store.error());
  LauncherAccountEntry* entry = find_entry(*store, account_id);
  if (!entry) return std::unexpected(std::string(account_not_found_error));
  const Profile profile = entry->profile;
  store->active_id = std::string(account_id);
  if (auto saved = save_accounts_store(folders, *store); !saved) return saved;
  return write_profile_file(folders, profile);
}

std::expected<void, std::string> remove_launcher_account(const Folders& folders, std::string_view account_id) {
  Lock lock(accounts_lock());
  auto store = load_accounts_store(folders);
  if (!store) return std::unexpected(store.error());
  const auto removed = std::erase_if(store->accounts, [&](const LauncherAccountEntry& e) { return e.id == account_id; });
  if (removed == 0) return std::unexpected(std::string(account_not_found_error));
  // Removing an inactive account leaves the active id and the profile file alone.
  if (store->active_id && *store->active_id == account_id) {
    Profile next;
    // With [a, b, c] and b active, removing b makes a active. Removing the last account leaves no
    // active id and an empty profile; the saved empty list still counts as a list, so the next
    // load does not build a new entry from the profile.
    if (store->accounts.empty()) {
      store->active_id.reset();
    } else {
      store->active_id = store->accounts.front().id;
      next = store->accounts.front().profile;
    }
    if (auto written = write_profile_file(folders, next); !written) return written;
  }
  return save_accounts_store(folders, *store);
}

std::expected<void, std::string> add_launcher_account(const Folders& folders,
                                                      std::optional<std::string_view> nickname) {
  Lock lock(accounts_lock());
  auto store = load_accounts_store(folders);
  if (!store) return std::unexpected(store.error());
  Profile profile;
  // The fallback number is the current count plus one, so with two accounts the new one is "Player
  // 3". After a removal a number can come up again; entries are told apart by id, not by name.
  if (nickname && !text::is_blank(*nickname)) profile.nickname = std::string(text::trim(*nickname));
  else profile.nickname = "Player " + std::to_string(store->accounts.size() + 1);
  store->accounts.push_back({new_account_id(), profile});
  store->active_id = store->accounts.back().id;
  if (auto saved = save_accounts_store(folders, *store); !saved) return saved;
  return write_profile_file(folders, profile);
}

std::expected<void, std::string> set_profile(const Folders& folders, std::string_view nickname) {
  Lock lock(accounts_lock());
  auto profile = load_active_profile(folders);
  if (!profile) return std::unexpected(profile.error());
  profile->nickname = std::string(nickname);
  // Goes through the filing step so that the account's entry gets the new nickname along with the
  // profile file. The name is stored as given; account_label trims it for display.
  return save_active_profile(folders, *profile);
}

// The result is for display and must not be passed to save_active_profile: the cleared refresh
// tokens would then be cleared in both files too. The access tokens stay in it.
std::expected<Profile, std::string> get_profile(const Folders& folders) {
  auto profile = load_active_profile(folders);
  if (!profile) return profile;
  // The page needs neither refresh token; they stay in the store for the sign-in renewals.
  profile->ely_refresh_token.reset();
  profile->ms_refresh_token.reset();
  return profile;
}

}  // namespace tarnwick::accounts
