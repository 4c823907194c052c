// Downloading a pack from Modrinth and importing it as a new profile.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "commands/modpack_commands.hpp"
#include "core/hashing.hpp"
#include "services/modpacks/mrpack_fixture.hpp"
#include "support/command_runner.hpp"

namespace tarnwick::modpacks {
namespace {

using namespace testing;  // the pack home, its packs and helpers, the fake host's requests and answers
using nlohmann::json;

// The name keeps what follows the last slash or backslash, after dropping trailing separators, a
// final "." and a drive prefix, and then gets the number and a hyphen in front. So "a/b\\c.mrpack"
// with 7 gives "7-c.mrpack" and "x/." gives "7-x". When nothing usable is left, as for "", "/",
// "C:" or a last part of "..", the name falls back to "pack.mrpack".
TEST(DownloadedPackName, KeepsOnlyTheLastName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"pack.mrpack", "7-pack.mrpack"},
      {"a/b\\c.mrpack", "7-c.mrpack"},
      {"../../up.mrpack", "7-up.mrpack"},
      {"dir/", "7-dir"},
      {"x/.", "7-x"},
      {"", "7-pack.mrpack"},
      {"a/..", "7-pack.mrpack"},
      {"/", "7-pack.mrpack"},
      {"C:", "7-pack.mrpack"},
      {"C:\\", "7-pack.mrpack"},
      {"C:p.mrpack", "7-p.mrpack"},
  };
  for (const auto& [given, want] : cases) EXPECT_EQ(downloaded_pack_name(given, 7), want) << given;
  // The largest unsigned 64-bit number must come out with all its digits, with no sign and no
  // wrap.
  EXPECT_EQ(downloaded_pack_name("p", 18446744073709551615ull), "18446744073709551615-p");
}

class PackDownload : public testing::MrpackHome {
 protected:
  std::filesystem::path temp() const { return folders.data / "cache" / "tmp" / "modrinth_modpacks"; }
  // The pack is written to the "packs" folder and not to temp(), so files_below(temp()) counts
  // only what the download itself put there.
  std::filesystem::path built(const json& index, const std::vector<testing::PackEntry>& entries = {}) {
    return pack(index, entries, "served.mrpack");
  }
};

// Each case goes through the command row, so the JSON argument names are tested along with the
// hash check. The first case pairs the right SHA-512 with a SHA-1 that does not match and still
// imports: when both are given, the SHA-512 decides. A SHA-1 counts only when it comes alone.
TEST_F(PackDownload, TheArchiveIsCheckedAgainstItsPublishedHashesThroughTheRow) {
  const std::string jar = bytes_of(3000);
  const auto path = built({{"files", {file_entry("mods/a.jar", serve("/f/a.jar", jar), jar)}}});
  const std::string archive = read_file(path).value();
  server.route("/pack", FakeResponse{.body = archive});
  struct Case {
    const char* name;
    json hashes;         // the row's "sha1" and "sha512"
    std::string refusal;  // empty: imported
  } cases[] = {
      {"SHA-512", {{"sha512", hashing::sha512_hex(archive)}, {"sha1", std::string(40, '0')}}, ""},
      {"SHA-1 only", {{"sha1", hashing::sha1_hex(archive)}}, ""},
      {"another SHA-512", {{"sha512", hashing::sha512_hex("other")}},
       "SHA512 не совпал для p.mrpack (ожидалось " + hashing::sha512_hex("other") + ", получено " +
           hashing::sha512_hex(archive) + ")"},
      {"another SHA-1", {{"sha1", hashing::sha1_hex("other")}},
       "SHA1 не совпал для p.mrpack (ожидалось " + hashing::sha1_hex("other") + ", получено " +
           hashing::sha1_hex(archive) + ")"},
  };
  commands::Env env;
  env.folders = folders;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json args = {{"url", server.url("/pack")}, {"filename", "p.mrpack"}};
    // Only the hashes that a case names become arguments; the others are left out of the row
    // altogether.
    args.update(c.hashes);
    // The two imported cases leave their profiles behind, so a refused case is compared with the
    // count before it and not with zero.
    const auto before = profile_dirs().size();
    auto a = run_command_row(commands::modpack_group::commands, env, "download_modrinth_modpack_and_import", args);
    EXPECT_EQ(a.ok, c.refusal.empty()) << a.text;
    if (!c.refusal.empty()) {
      EXPECT_EQ(a.text, c.refusal);
      EXPECT_EQ(profile_dirs().size(), before);  // the index of a refused archive is never read
    }
    EXPECT_TRUE(files_below(temp()).empty());  // neither the archive nor a temporary file stays
  }
  // Two of the four cases import and each fetches the jar once; a third request would mean that a
  // refused pack had been processed.
  EXPECT_EQ(server.count("/f/a.jar"), 2u);
}

// The requested name climbs with "../" and the index has no name, so this shows both that the file
// stays in the temporary folder and that the profile takes its name from the cleaned file name.
TEST_F(PackDownload, ImportsAndDeletesTheDownloadedFile) {
  const std::string jar = bytes_of(5000);
  const auto path = built({{"files", {file_entry("mods/a.jar", serve("/f/a.jar", jar), jar)}}});
  server.route("/pack", FakeResponse{.body = read_file(path).value(), .trickle_bytes = 4096});
  server.route("/icon.png", FakeResponse{.body = "PNG"});
  auto summary = download_modrinth_modpack_and_import(ctx(), server.url("/pack"), "../Cool Pack.mrpack",
                                                      server.url("/icon.png"), std::nullopt, std::nullopt);
  ASSERT_TRUE(summary) << summary.error();
  // No name in the index: the downloaded file's stem, a number, a hyphen and the pack name.
  EXPECT_TRUE(summary->name.ends_with("-Cool Pack")) << summary->name;
  EXPECT_EQ(read_file(std::filesystem::path(summary->directory) / "mods/a.jar"), jar);
  EXPECT_EQ(read_file(std::filesystem::path(summary->directory) / "icon.png"), "PNG");
  // The file must go but its folder stays, which the next line checks, because files_below() also
  // gives an empty list for a folder that does not exist.
  EXPECT_EQ(files_below(temp()), std::vector<std::string>{});
  EXPECT_TRUE(std::filesystem::is_directory(temp()));
  EXPECT_EQ(progress().front(), testing::row("start"));
}

TEST_F(PackDownload, FailuresLeaveNoProfile) {
  server.route("/text", FakeResponse{.body = "not a zip"});
  server.route("/gone", FakeResponse{.status = 404});
  server.route("/cut", FakeResponse{.body = bytes_of(100000), .cut_after = 1000});
  // Cancelling inside the handler puts the cancel after the request has arrived and before the
  // body is sent, so no sleep has to hit the right moment. The body goes out in 25 pieces (400000
  // / 16384, rounded up) with pauses between them, which leaves the import time to notice.
  server.route("/slow", [&](const FakeRequest&) {
    cancel_running_downloads();
    return FakeResponse{.body = bytes_of(400000), .trickle_bytes = 16384,
                        .trickle_interval = std::chrono::milliseconds(5)};
  });
  struct Case {
    std::string name;
    std::string url;
    std::string text_start;
    std::size_t files_left;  // in the temporary folder: the archive goes however the import ends
  };
  // The last address lacks its closing bracket, so it fails as an address, before any server could
  // answer.
  const std::vector<Case> cases = {
      {"not a ZIP", server.url("/text"), "Ошибка чтения .mrpack: ", 0},
      {"404", server.url("/gone"), "Modrinth вернул ошибку 404 Not Found при скачивании .mrpack", 0},
      {"cut off", server.url("/cut"), "Ошибка чтения тела ответа Modrinth: ", 0},
      {"cancel during the transfer", server.url("/slow"), "Загрузка отменена пользователем", 0},
      {"bad address", "http://[::1", "Ошибка загрузки Modrinth .mrpack: ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Checking the flag does not clear it, so a cancel from one case would otherwise give the next
    // one, the bad address, the cancel text instead of its own.
    download_cancel_flag() = false;
    std::filesystem::remove_all(temp());
    auto summary = download_modrinth_modpack_and_import(ctx(), c.url, "p.mrpack", std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(summary);
    // Most of these texts end in a detail from a lower layer, so only the start is fixed. The 404
    // text has no such tail and is compared in full below.
    EXPECT_TRUE(summary.error().starts_with(c.text_start)) << summary.error();
    if (c.text_start.ends_with("при скачивании .mrpack")) {
      EXPECT_EQ(summary.error(), c.text_start);
    }
    EXPECT_EQ(files_below(temp()).size(), c.files_left);
    // profile_dirs() ignores a missing instances folder, so the list is empty whether that folder
    // was never made or holds nothing.
    EXPECT_EQ(profile_dirs(), std::vector<std::filesystem::path>{});
  }
  // A flag left set: the folder is made, nothing is requested.
  download_cancel_flag() = true;
  // The cases above have filled the request log; it is emptied so that the zero below speaks for
  // this call alone.
  server.clear_log();
  std::filesystem::remove_all(temp());
  EXPECT_EQ(download_modrinth_modpack_and_import(ctx(), server.url("/text"), "p.mrpack", std::nullopt, std::nullopt, std::nullopt),
            std::unexpected(std::string("Загрузка отменена пользователем")));
  EXPECT_TRUE(std::filesystem::is_directory(temp()));
  EXPECT_EQ(server.requests().size(), 0u);
}

// Both calls use the same address and file name, so only the number in front of the name keeps
// their archives apart. The delayed answer makes the two downloads overlap. The profiles share the
// name "Twin" as well and must still get separate ids and folders.
TEST_F(PackDownload, TwoCallsAtOnceKeepTheirOwnFiles) {
  const auto path = built({{"name", "Twin"}});
  server.route("/pack", FakeResponse{.body = read_file(path).value(), .delay = std::chrono::milliseconds(50)});
  std::expected<profiles::ProfileSummary, std::string> a, b;
  std::thread t([&] { a = download_modrinth_modpack_and_import(ctx(), server.url("/pack"), "p.mrpack", std::nullopt, std::nullopt, std::nullopt); });
  b = download_modrinth_modpack_and_import(ctx(), server.url("/pack"), "p.mrpack", std::nullopt, std::nullopt, std::nullopt);
  // The thread writes `a`, so it must have ended before `a` is read. A default std::expected holds
  // a value, so an early look could pass for a success.
  t.join();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->id, b->id);
  EXPECT_EQ(profile_dirs().size(), 2u);
  EXPECT_EQ(files_below(temp()), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarnwick::modpacks
