// Profile backups: the archive as written, its events, the failures that must leave nothing listed,
// the listing, removal and the restore of crafted archives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/profile_maintenance_commands.hpp"
#include "core/fs_faults.hpp"
#include "core/zip.hpp"
#include "profiles_fixture.hpp"
#include "services/profiles/backups.hpp"
#include "support/fake_opener.hpp"
#include "support/zip_fixture.hpp"

namespace tarnwick::testing {
namespace {
namespace stdfs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// What the central directory and the local headers of an archive say, read from its bytes.
struct RawEntry {
  std::string name;
  // ZIP compression method: 0 is stored, 8 is deflate.
  std::uint16_t method = 0;
  std::uint32_t dos = 0;        // date << 16 | time, central directory
  std::uint32_t local_dos = 0;  // the same in the local header
  // External attributes; for entries made on Unix the upper 16 bits hold the file mode.
  std::uint32_t external = 0;
  std::uint16_t flags = 0;
};

// Reads `n` bytes at `at` as a little-endian number, from the highest byte down: the bytes 2E 00
// with n = 2 give 0x002E, 46. `n` is at most 4, the width of the result, and the range must lie
// inside `b`, as nothing checks it.
std::uint32_t le(const std::string& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the bits
  // already gathered.
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// Finds the end record, then walks the central directory and follows each entry to its local
// header. It parses independently of zip::Reader, so both headers can be compared. A file that
// cannot be read, or has no end record, gives an empty list.
std::vector<RawEntry> raw_entries(const stdfs::path& archive) {
  const std::string b = read_file(archive).value_or("");
  std::vector<RawEntry> out;
  // Searched from the back because the end record closes the archive, while the same four bytes
  // could also occur in earlier data.
  const auto eocd = b.rfind(std::string("PK\x05\x06", 4));
  if (eocd == std::string::npos) return out;
  // Offset 16 of the end record holds where the directory starts, offset 10 the number of entries.
  // Only these 32-bit and 16-bit fields are read, so the helper is for small archives without
  // ZIP64 records.
  std::size_t at = le(b, eocd + 16, 4);
  const std::size_t count = le(b, eocd + 10, 2);
  for (std::size_t i = 0; i < count; ++i) {
    RawEntry e;
    e.flags = static_cast<std::uint16_t>(le(b, at + 8, 2));
    e.method = static_cast<std::uint16_t>(le(b, at + 10, 2));
    // Date in the upper half and time in the lower, so one comparison covers both.
    e.dos = le(b, at + 14, 2) << 16 | le(b, at + 12, 2);
    // These three variable parts follow the fixed header and are needed to find the next one.
    const std::size_t name_len = le(b, at + 28, 2), extra = le(b, at + 30, 2), comment = le(b, at + 32, 2);
    e.external = le(b, at + 38, 4);
    const std::size_t local = le(b, at + 42, 4);
    // The local header keeps time and date at 10 and 12, two bytes earlier than the central one.
    e.local_dos = le(b, local + 12, 2) << 16 | le(b, local + 10, 2);
    e.name = b.substr(at + 46, name_len);
    out.push_back(e);
    // 46 is the fixed size of a central header. An entry named config.json with no extra field or
    // comment moves `at` by 46 + 11 = 57.
    at += 46 + name_len + extra + comment;
  }
  return out;
}

// The entries and their contents as the archive reader sees them.
std::vector<std::pair<std::string, std::string>> read_back(const stdfs::path& archive) {
  std::vector<std::pair<std::string, std::string>> out;
  auto reader = zip::Reader::open(archive);
  // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void; hence
  // the separate return below.
  EXPECT_TRUE(reader.has_value()) << archive;
  if (!reader) return out;
  // Two levels of result: the outer one is false on an error, the inner one is empty after the
  // last entry. Both end the loop, so callers check the number of entries or their contents.
  while (auto next = reader->next()) {
    if (!*next) break;
    std::string data;
    // The contents arrive in pieces and are joined here; an empty return tells the reader to go
    // on.
    EXPECT_TRUE(reader->read_data([&](std::string_view c) -> std::expected<void, std::string> {
      data.append(c);
      return {};
    }));
    out.emplace_back((*next)->name, std::move(data));
  }
  return out;
}

// Runs backups either through the command rows, which also send events, or directly through the
// service when a test needs its own clock or progress callback.
class Backups : public ProfilesHome {
 protected:
  std::vector<std::pair<std::string, json>> events;

  void SetUp() override {
    // Collects what the commands send, in order. Parsing at once makes a payload that is not JSON
    // fail the test.
    env.send_event = [this](std::string_view name, std::string_view payload) {
      events.emplace_back(std::string(name), json::parse(payload));
    };
  }
  CommandAnswer call(std::string cmd, json args) {
    return run_command_row(commands::profile_maintenance_group::commands, env, std::move(cmd), std::move(args));
  }
  // For calls expected to succeed. On failure it records the error text and returns a null value
  // instead of parsing a message that is not JSON.
  json good(std::string cmd, json args) {
    // `cmd` is copied, not moved, because the failure message below still needs it.
    auto a = call(cmd, std::move(args));
    EXPECT_TRUE(a.ok) << cmd << ": " << a.text;
    return a.ok ? json::parse(a.text) : json();
  }
  stdfs::path backups(const std::string& id = "p1") const { return folders.data / "game" / "backups" / id; }
  // Sorted names of everything in the folder, hidden files included. A missing folder sets `ec`
  // and gives an empty list, so "nothing left" holds whether or not the folder was created.
  std::vector<std::string> backup_folder_names(const std::string& id = "p1") const {
    std::vector<std::string> names;
    std::error_code ec;
    for (stdfs::directory_iterator it(backups(id), ec), end; !ec && it != end; it.increment(ec))
      names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The name "P", the id "p1" and the display name "Survival" all differ, so mixing them up would
  // show in the assertions.
  stdfs::path profile(const std::string& name = "P") {
    auto c = config("p1", "Survival");
    c.loader = "fabric";
    c.loader_version = "0.15.0";
    return make_profile(name, c);
  }
  // The clock is an argument, so a test can fix the second that the archive's name is made from.
  std::expected<profiles::BackupInfo, std::string> backup_at(std::chrono::system_clock::time_point now,
                                                             const profiles::BackupProgressSink& sink = {}) {
    return profiles::create_profile_backup(folders, "p1", now, sink);
  }
};

TEST_F(Backups, ArchiveHoldsTheManifestFirstThenTheFilesWithOneTimeAndMode) {
  const auto dir = profile();
  // Each of these lies in an excluded folder at the top of the profile; the mixed case shows that
  // the match ignores case.
  for (const char* excluded : {"Logs/latest.log", "CACHE/a", ".cache/b", "crash-reports/c.txt"})
    write_file(dir / excluded, "scratch");
  // A folder called logs deeper down is ordinary content: only the first part of the path decides.
  write_file(dir / "mods/logs/readme.txt", "kept");
  write_file(root / "outside/secret.txt", "never archived");
  // One link leads out of the profile, the other back to its own root. Following the first would
  // archive foreign files, following the second would never end.
  stdfs::create_directory_symlink(root / "outside", dir / "linked");
  stdfs::create_directory_symlink(dir, dir / "mods" / "loop");

  const json info = good("create_profile_backup", {{"profileId", "p1"}});
  const stdfs::path archive = info["path"].get<std::string>();
  EXPECT_EQ(archive.parent_path(), backups());
  EXPECT_EQ(info["id"], archive.stem().string());
  EXPECT_EQ(info["profile_id"], "p1");
  EXPECT_EQ(info["profile_name"], "Survival");
  EXPECT_EQ(info["size_bytes"], stdfs::file_size(archive));

  const auto raw = raw_entries(archive);
  // The manifest, config.json and the nested readme; a larger count would mean an excluded or
  // linked file got in.
  ASSERT_EQ(raw.size(), 3u);
  EXPECT_EQ(raw[0].name, "tarnwick-backup.json");
  // The order after the manifest is that of the directory walk, so the two names are sorted first.
  std::vector<std::string> rest = {raw[1].name, raw[2].name};
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"config.json", "mods/logs/readme.txt"}));
  for (const auto& e : raw) {
    // Method 8 is deflate, and this applies to the manifest as well.
    EXPECT_EQ(e.method, 8) << e.name;
    EXPECT_EQ(e.dos, raw[0].dos) << e.name;
    // Tools may read either header, so the local time has to agree with the central one.
    EXPECT_EQ(e.local_dos, raw[0].dos) << e.name;
    // 0100644 is a regular file, readable by all and writable by its owner.
    EXPECT_EQ(e.external >> 16, 0100644u) << e.name;
  }

  const auto entries = read_back(archive);
  ASSERT_EQ(entries.size(), 3u);
  const auto stamp = archive.stem().string();
  // The exact text fixes the key order, the two-space indent and the absence of a final newline.
  // The command uses the real clock, so `created_at` is taken from the manifest itself and checked
  // against the archive name below.
  EXPECT_EQ(entries[0].second, "{\n  \"version\": 1,\n  \"profile_id\": \"p1\",\n  \"profile_name\": \"Survival\",\n"
                               "  \"created_at\": " +
                                   json::parse(entries[0].second)["created_at"].dump() +
                                   ",\n  \"game_version\": \"1.20.1\",\n  \"loader\": \"fabric\",\n"
                                   "  \"loader_version\": \"0.15.0\"\n}");
  EXPECT_EQ(entries[0].second.back(), '}');
  EXPECT_EQ(profiles::backup_timestamp(json::parse(entries[0].second)["created_at"]), stamp);
  // config.json may be either of the two entries after the manifest, so the right one is picked by
  // name.
  EXPECT_EQ(read_file(dir / "config.json"), entries[1].first == "config.json" ? entries[1].second : entries[2].second);

  // One progress event after the manifest and one at the start of each file, then the end.
  ASSERT_EQ(events.size(), 4u);
  const std::uint64_t manifest = entries[0].second.size();
  // The manifest counts towards the total, and 4 is the size of the readme's "kept".
  const std::uint64_t total = manifest + stdfs::file_size(dir / "config.json") + 4;
  EXPECT_EQ(events[0].first, "profile-backup-progress");
  EXPECT_EQ(events[0].second, json({{"profile_id", "p1"}, {"bytes_written", manifest}, {"total_bytes", total},
                                    {"current_file", "tarnwick-backup.json"}}));
  EXPECT_EQ(events[1].second["current_file"], raw[1].name);
  // Still only the manifest's bytes: the event goes out before any of this file is written.
  EXPECT_EQ(events[1].second["bytes_written"], manifest);
  EXPECT_EQ(events[2].second["current_file"], raw[2].name);
  EXPECT_EQ(events[2].second["total_bytes"], total);
  EXPECT_EQ(events[3].first, "profile-backup-finished");
  // The closing event carries the same record that the command answers.
  EXPECT_EQ(events[3].second, json({{"profile_id", "p1"}, {"backup", info}}));
}

TEST_F(Backups, TimestampsAndManifestEdges) {
  EXPECT_EQ(profiles::backup_timestamp(0), "1970-01-01_00-00-00");
  // 2000 is divisible by 400 and so has a 29 February: 951782400 is 59 days after the start of
  // that year.
  EXPECT_EQ(profiles::backup_timestamp(951782400), "2000-02-29_00-00-00");
  EXPECT_EQ(profiles::backup_timestamp(1797226212), "2026-12-14_05-30-12");
  EXPECT_EQ(profiles::backup_timestamp(253402300799), "9999-12-31_23-59-59");
  // Either separator ends the first part, and the bare folder name counts too.
  for (const char* p : {"logs/a", "LOGS\\a", "Cache", ".cache/x", "crash-reports/y"})
    EXPECT_TRUE(profiles::is_backup_excluded(p)) << p;
  // A leading slash, a longer name such as logs2 and a nested logs folder all leave the first part
  // different from an excluded name.
  for (const char* p : {"mods/logs/x.txt", "", "/logs", "logs2/a", "config.json"})
    EXPECT_FALSE(profiles::is_backup_excluded(p)) << p;

  make_profile("P", config("p1", "Old"));  // no loader_version
  // A clock five seconds before the epoch is raised to 0, in the id as well as in `created_at`.
  auto info = backup_at(std::chrono::system_clock::time_point(-5s));
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->id, "1970-01-01_00-00-00");
  const auto manifest = json::parse(read_back(info->path).at(0).second);
  EXPECT_EQ(manifest["created_at"], 0);
  // The key has to be there with a null value: `manifest` is const, so indexing cannot add a
  // missing key.
  EXPECT_TRUE(manifest["loader_version"].is_null());
}

TEST_F(Backups, TwoBackupsOfOneSecondGetTwoNamesAndTwoGoodArchives) {
  const auto dir = profile();
  write_file(dir / "saves/w/level.dat", "level");
  // One time point for both calls guarantees that they meet in the same second.
  const auto now = std::chrono::system_clock::now();
  auto first = backup_at(now);
  auto second = backup_at(now);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->path, second->path);
  // The suffix is an underscore and four characters: a 19-character timestamp becomes an id of 24.
  EXPECT_EQ(second->id.size(), first->id.size() + 5);
  EXPECT_TRUE(second->id.starts_with(first->id + "_"));
  for (char c : second->id.substr(first->id.size() + 1)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
  // The manifest, config.json and level.dat in each: the second backup neither overwrote nor
  // damaged the first.
  EXPECT_EQ(read_back(first->path).size(), 3u);
  EXPECT_EQ(read_back(second->path).size(), 3u);
  EXPECT_EQ(good("list_profile_backups", {{"profileId", "p1"}}).size(), 2u);
}

TEST_F(Backups, FailuresLeaveNothingBehind) {
  const auto dir = profile();
  write_file(dir / "mods/bad.jar", std::string(300000, 'b'));
  write_file(dir / "saves/w/region.mca", std::string(3 << 20, 'r'));
  fs::faults::ScopedClear clear;
  struct Case {
    fs::faults::Op op;
    // Part of the path that the fault is meant for; ".partial" stands in the name of the
    // unfinished archive.
    const char* where;
    std::string expected;
  };
  // Failing to create the archive gives a text of its own, failing to write it gives the system's
  // message, and failing to read a source also names the file by its path inside the profile.
  const std::vector<Case> cases = {
      {fs::faults::Op::create, ".partial", "Недостаточно места"},
      {fs::faults::Op::write, ".partial", std::make_error_code(std::errc::no_space_on_device).message()},
      {fs::faults::Op::read, "bad.jar",
       "Не удалось прочитать файл mods/bad.jar: " + std::make_error_code(std::errc::io_error).message()},
  };
  for (const auto& c : cases) {
    fs::faults::inject(c.op, c.where,
                       c.op == fs::faults::Op::read ? std::errc::io_error : std::errc::no_space_on_device);
    // Each case is judged by its own events only.
    events.clear();
    const auto a = call("create_profile_backup", {{"profileId", "p1"}});
    // Removed before the next round, so each case runs with one fault.
    fs::faults::clear();
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, c.expected);
    EXPECT_EQ(backup_folder_names(), std::vector<std::string>{}) << c.expected;
    // Progress may have been reported before the failure; only the closing event is ruled out.
    for (const auto& e : events) EXPECT_NE(e.first, "profile-backup-finished");
  }
  EXPECT_EQ(good("list_profile_backups", {{"profileId", "p1"}}), json::array());
}

TEST_F(Backups, AKilledBackupLeavesNoListedArchive) {
  const auto dir = profile();
  for (int i = 0; i < 5; ++i) write_file(dir / ("saves/w/r" + std::to_string(i) + ".mca"), std::string(1 << 20, 'x'));
  // A separate process is needed because SIGKILL runs no destructors or handlers, so the backup
  // gets no chance to tidy up.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int files = 0;
    (void)backup_at(std::chrono::system_clock::now(), [&](const profiles::BackupProgress&) {
      // The first call is for the manifest, so the fourth comes at the start of the third file,
      // with several of the six files still to go.
      if (++files == 4) ::raise(SIGKILL);
    });
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Had the backup run to its end, the child would have left through _exit and this would be
  // false.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(good("list_profile_backups", {{"profileId", "p1"}}), json::array());
  EXPECT_EQ(backup_folder_names().size(), 1u);  // only the unfinished, hidden file

  // The next backup of the folder removes what the killed one left; a live one's file stays.
  write_file(backups() / (".partial-" + std::to_string(::getpid()) + "-20240101-000000.live0000"), "live");
  // The planted file carries the pid of this running process and so counts as live. The child was
  // reaped by waitpid, so its pid no longer belongs to a running process.
  const auto made = backup_at(std::chrono::system_clock::now(), {});
  ASSERT_TRUE(made) << made.error();
  std::vector<std::string> left;
  for (const auto& name : backup_folder_names())
    if (!name.ends_with(".zip")) left.push_back(name);
  EXPECT_EQ(left, std::vector<std::string>{".partial-" + std::to_string(::getpid()) + "-20240101-000000.live0000"});
}

// A sparse file of `size` bytes with a few marked bytes at the start, the middle and the end.
void make_sparse(const stdfs::path& path, std::uint64_t size, char mark) {
  stdfs::create_directories(path.parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  // Growing a file this way allocates no data, so gigabytes cost almost no disk space.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  // `size` must be at least 3. For 4.5 GiB the marks fall at 0, at 2.25 GiB and three bytes before
  // the end, the last one beyond the 4 GiB limit.
  for (std::uint64_t at : {std::uint64_t{0}, size / 2, size - 3}) ASSERT_EQ(::pwrite(fd, &mark, 1, static_cast<off_t>(at)), 1);
  ::close(fd);
}

// Byte for byte, reading only what either file holds as data: outside the data of both, both read
// as zeros.
bool same_bytes(const stdfs::path& a, const stdfs::path& b) {
  const auto size = stdfs::file_size(a);
  if (size != stdfs::file_size(b)) return false;
  const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC), fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
  bool same = fa >= 0 && fb >= 0;
  std::vector<char> x(1 << 20), y(1 << 20);
  // Both files take a turn: a byte that is non-zero in only one of them lies in that file's data
  // and might be a hole in the other.
  for (int data_of : {fa, fb}) {
    for (off_t at = 0; same;) {
      const off_t start = ::lseek(data_of, at, SEEK_DATA);
      if (start < 0) break;  // no more data
      // The end of a file counts as a hole, so a data range has an end even when it reaches the
      // last byte.
      const off_t end = ::lseek(data_of, start, SEEK_HOLE);
      for (off_t pos = start; same && pos < end;) {
        const auto n = static_cast<std::size_t>(std::min<off_t>(end - pos, static_cast<off_t>(x.size())));
        // A short or failed read counts as a difference.
        same = ::pread(fa, x.data(), n, pos) == static_cast<ssize_t>(n) && ::pread(fb, y.data(), n, pos) == static_cast<ssize_t>(n) &&
               std::memcmp(x.data(), y.data(), n) == 0;
        pos += static_cast<off_t>(n);
      }
      at = end;
    }
  }
  ::close(fa);
  ::close(fb);
  return same;
}

// A build of 6 GiB with one file past 4 GiB: the backup writes ZIP64 entries, other tools read it,
// and the restore gives the same bytes (and keeps the holes of sparse files).
TEST_F(Backups, ABuildPastFourGibibytesIsBackedUpAndRestoredIdentical) {
  const auto dir = profile();
  // The 64-bit type is needed for the shift: 9 times 512 MiB does not fit in 32 bits.
  make_sparse(dir / "saves/w/region.mca", (std::uint64_t{9} << 29), 'r');  // 4.5 GiB
  make_sparse(dir / "mods/big.jar", (std::uint64_t{3} << 29), 'm');        // 1.5 GiB
  write_file(dir / "options.txt", "fov:90");
  auto info = backup_at(std::chrono::system_clock::now());
  ASSERT_TRUE(info) << info.error();
  // A second, independent implementation has to accept the archive; this needs the unzip tool on
  // the machine.
  EXPECT_EQ(std::system(("unzip -tq '" + info->path + "' >/dev/null").c_str()), 0);

  const json restored = good("restore_profile_backup_as_new", {{"profileId", "p1"}, {"backupId", info->id}});
  const stdfs::path to = restored["directory"].get<std::string>();
  for (const char* name : {"saves/w/region.mca", "mods/big.jar", "options.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(same_bytes(dir / name, to / name));
  }
  struct stat st {};
  ASSERT_EQ(::stat((to / "saves/w/region.mca").c_str(), &st), 0);
  // st_blocks counts units of 512 bytes. The 4.5 GiB file has to take up less than 64 MiB on disk,
  // which fails if zeros were written out.
  EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, std::uint64_t{64} << 20);
}

TEST_F(Backups, AFileGoneAfterCollectionIsLeftOutAndTheBackupSucceeds) {
  const auto dir = profile();
  write_file(dir / "mods/gone.jar", "12345");
  // The callback runs after the files were listed and before this one is opened, which is the
  // moment the test needs.
  auto info = backup_at(std::chrono::system_clock::now(), [&](const profiles::BackupProgress& p) {
    if (p.current_file == "mods/gone.jar") stdfs::remove(dir / "mods/gone.jar");
  });
  ASSERT_TRUE(info) << info.error();
  for (const auto& [name, data] : read_back(info->path)) EXPECT_NE(name, "mods/gone.jar");
}

TEST_F(Backups, ListingOrderAndWhatCounts) {
  // No backup folder exists yet; that is an empty list, not an error.
  EXPECT_EQ(good("list_profile_backups", {{"profileId", "p1"}}), json::array());
  FakeOpener opener;
  // Opening creates the missing folder first, so the opener gets a path that exists.
  ASSERT_TRUE(profiles::open_profile_backups_folder(folders, "p1", opener));
  EXPECT_TRUE(stdfs::is_directory(backups()));
  EXPECT_EQ(opener.opened, std::vector<stdfs::path>{backups()});
  opener.fail = "no handler";
  EXPECT_EQ(profiles::open_profile_backups_folder(folders, "p1", opener).error(),
            "Не удалось открыть папку бэкапов: no handler");

  write_zip(backups() / "b.zip", {{"x.txt", "x"}});
  write_zip(backups() / "a.zip", {{"x.txt", "x"}});
  // A damaged archive is still listed. UPPER.ZIP and the directory folder.zip are not: the
  // extension is matched with case, and only files count.
  write_file(backups() / "broken.zip", "not a zip");
  write_file(backups() / "UPPER.ZIP", "x");
  stdfs::create_directories(backups() / "folder.zip");
  const auto t = stdfs::file_time_type::clock::now();
  // Equal times force the tie-break, which puts the later name first, b before a. The file 100
  // seconds older comes last.
  stdfs::last_write_time(backups() / "a.zip", t);
  stdfs::last_write_time(backups() / "b.zip", t);
  stdfs::last_write_time(backups() / "broken.zip", t - 100s);
  const json list = good("list_profile_backups", {{"profileId", "p1"}});
  std::vector<std::string> ids;
  for (const auto& b : list) ids.push_back(b["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"b", "a", "broken"}));
  // An archive without a manifest is listed with an empty profile name.
  EXPECT_EQ(list[0]["profile_name"], "");

  EXPECT_EQ(call("list_profile_backups", {{"profileId", "../x"}}).text, "Папка сборки не найдена");
}

TEST_F(Backups, DeleteFindsTheArchiveByItsId) {
  write_zip(backups() / "one.zip", {{"x", "x"}});
  // The archive is found by its name without the extension, so a file that is not a .zip can be
  // deleted by id too.
  write_file(backups() / "two.bin", "x");
  // Ids that could leave the folder get the same answer as an id that does not exist.
  for (const char* bad : {"..\\x", "a/b", "", "..", "c:d"})
    EXPECT_EQ(call("delete_profile_backup", {{"profileId", "p1"}, {"backupId", bad}}).text, "Бэкап не найден") << bad;
  EXPECT_EQ(call("delete_profile_backup", {{"profileId", "p1"}, {"backupId", "three"}}).text, "Бэкап не найден");
  good("delete_profile_backup", {{"profileId", "p1"}, {"backupId", "one"}});
  good("delete_profile_backup", {{"profileId", "p1"}, {"backupId", "two"}});
  EXPECT_EQ(backup_folder_names(), std::vector<std::string>{});
}

TEST_F(Backups, RestoreMakesANewProfileFromTheArchive) {
  const auto dir = profile();
  write_file(dir / "mods/x.jar", "jar");
  write_file(dir / "saves/w/level.dat", "level");
  write_file(dir / "icon.png", "png");
  auto info = backup_at(std::chrono::system_clock::now());
  ASSERT_TRUE(info) << info.error();

  const json a = good("restore_profile_backup_as_new", {{"profileId", "p1"}, {"backupId", info->id}});
  // Restoring the same archive again must give a second profile: equal display names, different
  // ids.
  const json b = good("restore_profile_backup_as_new", {{"profileId", "p1"}, {"backupId", info->id}});
  EXPECT_EQ(a["name"], "Survival (бэкап)");
  EXPECT_EQ(b["name"], "Survival (бэкап)");
  EXPECT_NE(a["id"], "p1");
  EXPECT_NE(a["id"], b["id"]);
  EXPECT_EQ(a["loader_version"], "0.15.0");
  const stdfs::path restored = a["directory"].get<std::string>();
  EXPECT_EQ(read_file(restored / "mods/x.jar"), "jar");
  EXPECT_EQ(read_file(restored / "saves/w/level.dat"), "level");
  // The icon has to point at the restored copy, not into the folder of the original profile.
  EXPECT_EQ(a["icon_path"], (restored / "icon.png").string());
  // The archived config.json says p1, so the new id must also have been written to disk.
  EXPECT_EQ(json::parse(*read_file(restored / "config.json"))["id"], a["id"]);
  EXPECT_EQ(a["play_time_seconds"], 0);
}

TEST_F(Backups, RestoreOfCraftedArchivesWritesOnlyContainedNames) {
  const std::string manifest =
      R"({"version":1,"profile_id":"zz","profile_name":"Crafted","created_at":5,"game_version":"1.21","loader":"vanilla"})";
  // The names try parent folders, an absolute path, a drive, a network share and backslashes,
  // followed by an excluded folder and a config.json spelled with "./".
  write_zip(backups() / "evil.zip", {{"tarnwick-backup.json", manifest},
                                     {"../evil.txt", "e"},
                                     {"../../escape.txt", "e"},
                                     {"/abs.txt", "e"},
                                     {"C:/x.txt", "e"},
                                     {"\\\\server\\share\\x.txt", "e"},
                                     {"mods/..\\..\\back.txt", "e"},
                                     {"logs/latest.log", "l"},
                                     {"./config.json", R"({"id":"zz","name":"x","game_version":"1","loader":"v","created_at":1})"},
                                     {"CONFIG.JSON.bak", "{}"},
                                     {"a..b.txt", "kept"},
                                     {"mods/x.jar", "jar"},
                                     {"saves/w/level.dat", "lvl"}});
  const json p = good("restore_profile_backup_as_new", {{"profileId", "p1"}, {"backupId", "evil"}});
  // The manifest wins over the archived config.json, which has the name "x" and the game version
  // "1".
  EXPECT_EQ(p["name"], "Crafted (бэкап)");
  EXPECT_EQ(p["game_version"], "1.21");
  const stdfs::path restored = p["directory"].get<std::string>();
  // Two dots inside a longer name are not a step to the parent folder, so this file is kept.
  EXPECT_EQ(read_file(restored / "a..b.txt"), "kept");
  EXPECT_EQ(read_file(restored / "mods/x.jar"), "jar");
  EXPECT_EQ(read_file(restored / "saves/w/level.dat"), "lvl");
  // The exclusions apply when restoring as well, even if an archive contains such a folder.
  EXPECT_FALSE(stdfs::exists(restored / "logs"));
  EXPECT_EQ(json::parse(*read_file(restored / "config.json"))["id"], p["id"]);
  // Nothing anywhere else in the home: every file outside the new profile was there before.
  std::vector<std::string> outside;
  for (auto it = stdfs::recursive_directory_iterator(root.path()); it != stdfs::recursive_directory_iterator(); ++it) {
    // The new profile is left out of the walk because it rightly contains a .txt file.
    if (it->path().string().starts_with(restored.string())) continue;
    if (it->is_regular_file()) outside.push_back(it->path().filename().string());
  }
  // The escaping entries all end in .txt, so any such name outside the new profile would be one of
  // them.
  for (const auto& name : outside) EXPECT_EQ(name.find(".txt"), std::string::npos) << name;

  // A config only; a foreign archive with neither creates no profile.
  write_zip(backups() / "cfg.zip", {{"config.json", R"({"id":"q","name":"Cfg","game_version":"1.8","loader":"forge","created_at":1})"}});
  // Without a manifest the name comes from the archived config.json.
  EXPECT_EQ(good("restore_profile_backup_as_new", {{"profileId", "p1"}, {"backupId", "cfg"}})["name"], "Cfg (бэкап)");
  // Counted before the two refused restores and compared after them, so a leftover profile folder
  // would show.
  const auto before = std::distance(stdfs::directory_iterator(instances()), stdfs::directory_iterator());
  write_zip(backups() / "foreign.zip", {{"readme.txt", "hi"}});
  EXPECT_EQ(call("restore_profile_backup_as_new", {{"profileId", "p1"}, {"backupId", "foreign"}}).text,
            "В бэкапе нет config.json / манифеста");
  write_file(backups() / "junk.zip", "no zip at all");
  EXPECT_TRUE(call("restore_profile_backup_as_new", {{"profileId", "p1"}, {"backupId", "junk"}})
                  .text.starts_with("Ошибка чтения ZIP бэкапа: "));
  EXPECT_EQ(std::distance(stdfs::directory_iterator(instances()), stdfs::directory_iterator()), before);
}

TEST_F(Backups, RestoreOnAFullDiskKeepsThePartlyRestoredProfile) {
  // config.json comes first in the archive and is already written when region.mca fails.
  write_zip(backups() / "b.zip", {{"config.json", R"({"id":"q","name":"Full","game_version":"1","loader":"v","created_at":1})"},
                                   {"saves/w/region.mca", std::string(100000, 'r')}});
  fs::faults::ScopedClear clear;
  fs::faults::inject(fs::faults::Op::write, "region.mca", std::errc::no_space_on_device);
  const auto a = call("restore_profile_backup_as_new", {{"profileId", "p1"}, {"backupId", "b"}});
  EXPECT_TRUE(a.text.starts_with("Не удалось распаковать ")) << a.text;
  // A failed extraction is not rolled back: the folder, named after the display name, keeps what
  // was already written.
  EXPECT_TRUE(stdfs::exists(instances() / "Full (бэкап)" / "config.json"));
}

}  // namespace
}  // namespace tarnwick::testing
