// The self-update against loopback feeds: the feed order, the streamed download with its progress,
// the minisign check (key pairs and signatures made by the `minisign` tool at test time) and the
// install over the executable.
#include "services/updater/updater.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <set>

#include "core/data_uri.hpp"
#include "fakes/fake_server.hpp"
#include "support/api_real.hpp"
#include "support/minisign_signer.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::updater {
namespace {

namespace stdfs = std::filesystem;
using fakes::FakeResponse;
using testing::Signer;

// Makes a download of exactly 3000 bytes, large enough to arrive in several pieces of 400. The
// content is the same on each call, so a signature made from one copy fits another.
std::string artifact_bytes() {
  // The literal is split after \x7f because the E would otherwise be read as another hex digit.
  std::string bytes = "\x7f" "ELF new launcher build 3.3.0\n";
  for (int i = 0; bytes.size() < 3000; ++i) bytes += static_cast<char>('a' + i % 26);
  return bytes;
}

// The release feed's documented example (shared/corpora/api-real/updater/latest-docs-example.json)
// offering `version`, with this machine's entry pointing at the fake's artifact and carrying its
// signature; the other platforms' entries stay as documented.
std::string description(std::string_view version, std::string_view url, std::string_view minisig_text) {
  nlohmann::json d = testing::api_real_json("updater/latest-docs-example.json");
  // Reports the missing example without stopping, since this function returns a value and cannot
  // use ASSERT.
  if (d.is_null()) ADD_FAILURE() << "shared/corpora/api-real is not beside this tree";
  d["version"] = version;
  // The feed carries the whole text of the signature file in base64. An empty text encodes to an
  // empty signature, which the "none" case below relies on.
  d["platforms"]["linux-x86_64"] = {{"signature", data_uri::base64_encode(minisig_text)}, {"url", url}};
  return d.dump(2);
}

// A set, because the listing order is unspecified; comparing it with the one expected name shows
// that no other file was left.
std::set<std::string> names_in(const stdfs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : stdfs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

struct UpdaterFixture : ::testing::Test {
  testing::TempDir root{"updater"};
  fakes::FakeServer server;
  Signer signer;
  stdfs::path exe = root / "bin" / "tarnwick";
  const std::string old_bytes = "old launcher 3.2.12";
  http::Client client;

  void SetUp() override { testing::write_file(exe, old_bytes); }

  // The public key is the one belonging to signer, so only its signatures pass. The platform key
  // is fixed, so the tests do not depend on the machine they run on.
  UpdaterConfig config() const { return {signer.public_key_b64, "3.2.12", exe, "linux-x86_64"}; }
  // Feed 1 comes first, and several tests depend on this order.
  std::vector<std::string> feeds() const { return {server.url("/feed1/latest.json"), server.url("/feed2/latest.json")}; }

  // Feed 1 offers `version` with this minisig text; the artifact route serves `served`.
  void offer(std::string_view version, std::string_view minisig, std::string served) {
    server.route("/feed1/latest.json", FakeResponse{.body = description(version, server.url("/artifact"), minisig)});
    // Pieces apart in time, so each arrives as a chunk of its own.
    server.route("/artifact", FakeResponse{.body = std::move(served), .trickle_bytes = 400,
                                           .trickle_interval = std::chrono::milliseconds(30)});
  }
};

// An unusable answer from the first feed, whatever is wrong with it, moves the check on to the
// second.
TEST_F(UpdaterFixture, TheFirstValidFeedDecides) {
  // "sig" is no real signature. That is enough here because the check does not look at it; only
  // the download does.
  const std::string valid = description("3.3.0", server.url("/artifact"), "sig");
  struct Case {
    std::string name;
    FakeResponse feed1;
  };
  const std::vector<Case> invalid_first = {
      {"404", FakeResponse{.status = 404, .body = "no"}},
      {"html", FakeResponse{.body = "<!doctype html><title>Releases</title>"}},
      {"no entry", FakeResponse{.body = R"({"version":"3.3.0","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})"}},
      {"bad version", FakeResponse{.body = R"({"version":"3.3","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})"}},
  };
  for (const Case& c : invalid_first) {
    // A new server for each case starts the request counts at zero.
    fakes::FakeServer s;
    s.route("/feed1/latest.json", c.feed1);
    s.route("/feed2/latest.json", FakeResponse{.body = valid});
    UpdaterState state(config());
    auto found = check_for_update(state, client, {s.url("/feed1/latest.json"), s.url("/feed2/latest.json")});
    ASSERT_TRUE(found) << c.name << ": " << found.error();
    // The result has two layers: the outer one says whether the check worked, the inner one
    // whether there is an update.
    ASSERT_TRUE(*found) << c.name;
    EXPECT_EQ((*found)->version, "3.3.0");
    EXPECT_EQ((*found)->current_version, "3.2.12");
    // The date and the notes come from the documented example, which description leaves as they
    // are.
    EXPECT_EQ((*found)->date, "2020-06-22T19:25:57Z");
    EXPECT_EQ((*found)->body, "Test version");
    // Each feed is asked once: the failing one is not tried again.
    EXPECT_EQ(s.count("/feed1/latest.json"), 1u) << c.name;
    EXPECT_EQ(s.count("/feed2/latest.json"), 1u) << c.name;
  }
}

// The second feed is for a first one that cannot be used, not for a better offer: its 10.0.0 must
// stay unseen.
TEST_F(UpdaterFixture, AValidFirstFeedThatIsNotNewerEndsTheCheck) {
  // The same version, an older one and a pre-release of the running one: none of them is newer.
  for (std::string_view version : {"3.2.12", "3.2.11", "3.2.12-beta.1"}) {
    server.route("/feed1/latest.json", FakeResponse{.body = description(version, server.url("/artifact"), "sig")});
    server.route("/feed2/latest.json", FakeResponse{.body = description("10.0.0", server.url("/artifact"), "sig")});
    UpdaterState state(config());
    auto found = check_for_update(state, client, feeds());
    ASSERT_TRUE(found) << found.error();
    EXPECT_FALSE(*found) << version;
  }
  // The server is shared by the three rounds, so this zero covers all of them.
  EXPECT_EQ(server.count("/feed2/latest.json"), 0u);
  // The documented example as it stands ("v1.0.0") reads as an older release.
  server.route("/feed1/latest.json", FakeResponse{.body = testing::api_real("updater/latest-docs-example.json").value_or("")});
  UpdaterState state(config());
  auto found = check_for_update(state, client, feeds());
  ASSERT_TRUE(found) << found.error();
  EXPECT_FALSE(*found);
  EXPECT_EQ(server.count("/feed2/latest.json"), 0u);
}

// When no feed is usable, the error names each address with its own reason, so neither failure
// hides the other.
TEST_F(UpdaterFixture, BothFeedsFailingGivesEachReason) {
  server.route("/feed1/latest.json", FakeResponse{.status = 503});
  server.route("/feed2/latest.json", FakeResponse{.body = "not json"});
  UpdaterState state(config());
  auto found = check_for_update(state, client, feeds());
  ASSERT_FALSE(found);
  EXPECT_NE(found.error().find(server.url("/feed1/latest.json") + ": 503 Service Unavailable"), std::string::npos)
      << found.error();
  EXPECT_NE(found.error().find(server.url("/feed2/latest.json") + ": not a release description"), std::string::npos)
      << found.error();
  // Nothing found: a download has nothing to fetch.
  EXPECT_FALSE(download_update(state, client, {}));
}

// The size is known up front in one pass and unknown in the other. The events must add up to the
// same total either way.
TEST_F(UpdaterFixture, ProgressSumsToTheSizeWithAndWithoutContentLength) {
  const std::string bytes = artifact_bytes();
  const std::string sig = signer.sign(bytes, "version:3.3.0");
  for (bool with_length : {true, false}) {
    offer("3.3.0", sig, bytes);
    if (!with_length) {
      // Replaces the route set by offer. The raw answer has no length header, so the end of the
      // body is marked by closing the connection.
      server.route("/artifact", FakeResponse{.raw = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + bytes});
    }
    UpdaterState state(config());
    ASSERT_TRUE(check_for_update(state, client, feeds()));
    std::vector<UpdateDownloadProgress> events;
    auto got = download_update(state, client, [&](const UpdateDownloadProgress& p) { events.push_back(p); });
    ASSERT_TRUE(got) << got.error();
    // At least the start, one piece and the end.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, "started");
    // Without a length header the total stays unset, so a progress display must not count on it.
    EXPECT_EQ(events.front().content_length, with_length ? std::optional<std::uint64_t>(bytes.size()) : std::nullopt);
    EXPECT_EQ(events.back().kind, "finished");
    std::uint64_t sum = 0;
    // Skips the first and last events, already checked above, and adds up the pieces between them.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i].kind, "progress");
      sum += events[i].chunk_length.value_or(0);
    }
    EXPECT_EQ(sum, bytes.size());
    if (with_length) {
      // 3000 bytes in pieces of 400 are sent as eight. The check asks only for three or more
      // progress events, since pieces may be joined on the way.
      EXPECT_GT(events.size(), 4u);  // trickled in pieces of 400
    }
    auto pending = pending_update_file(state);
    ASSERT_TRUE(pending);
    // The download waits in the executable's own folder, where a rename can put it in place.
    EXPECT_EQ(pending->parent_path(), exe.parent_path());
    EXPECT_EQ(testing::read_file(*pending), bytes);
    // Nothing was installed, so the file would still lie there in the second pass.
    stdfs::remove(*pending);
  }
}

// Each case spoils one thing, and the error must name that thing. Whatever the reason, the
// download must be deleted, nothing may be left to install, and the executable must be unchanged.
TEST_F(UpdaterFixture, RefusedSignaturesLeaveNothingBesideTheExecutable) {
  const std::string bytes = artifact_bytes();
  const std::string good = signer.sign(bytes, "version:3.3.0");
  Signer other;
  std::string flipped_artifact = bytes;
  // One changed bit in the middle of the file is enough; the length stays the same.
  flipped_artifact[1500] ^= 0x01;
  std::string flipped_sig = good;
  {
    // The second line holds the base64 data. Its first 10 bytes are the algorithm and the key id,
    // and character 40 starts at byte 30, past both. The key is therefore still recognised, and
    // the failure is a mismatch, not another key.
    const auto line2 = flipped_sig.find('\n') + 1;
    char& c = flipped_sig[line2 + 40];  // inside the 64 signature bytes
    // Swaps one base64 letter for another, so the text still decodes.
    c = c == 'A' ? 'B' : 'A';
  }
  std::string changed_comment = good;
  // The new text is as long as the old, so only the version changes. The trusted comment is
  // covered by a signature of its own, which no longer fits.
  changed_comment.replace(changed_comment.find("version:3.3.0"), 13, "version:3.3.1");
  struct Case {
    std::string name;
    std::string minisig;
    std::string served;
    std::string_view reason;
  };
  // Two rows carry signatures that are genuine for the file but name version 3.2.11 or no version
  // at all. They are refused because the signed version must be the one the feed offers, or an old
  // build could be passed off as new.
  const std::vector<Case> cases = {
      {"artifact byte flipped", good, flipped_artifact, "does not match the file"},
      {"signature byte flipped", flipped_sig, bytes, "does not match the file"},
      {"another key", other.sign(bytes, "version:3.3.0"), bytes, "signed with another key"},
      {"trusted comment changed", changed_comment, bytes, "trusted comment has been altered"},
      {"older release offered as newer", signer.sign(bytes, "version:3.2.11"), bytes, "is for version \"3.2.11\""},
      {"no version named", signer.sign(bytes, "timestamp:1\tfile:tarnwick"), bytes, "is for version \"\""},
      {"truncated", good.substr(0, good.find("trusted comment")), bytes, "not a minisign signature"},
      {"not base64", "", bytes, "not base64"},
      {"none", "", bytes, "no signature"},
  };
  for (const Case& c : cases) {
    offer("3.3.0", c.minisig, c.served);
    // offer encodes whatever it is given, so it cannot produce bad base64. This case writes the
    // feed by hand.
    if (c.name == "not base64") {
      server.route("/feed1/latest.json",
                   FakeResponse{.body = R"({"version":"3.3.0","platforms":{"linux-x86_64":{"url":")" +
                                        server.url("/artifact") + R"(","signature":"**not base64**"}}})"});
    }
    UpdaterState state(config());
    // The check succeeds in all the cases, even with a broken signature, since that is examined at
    // the download.
    ASSERT_TRUE(check_for_update(state, client, feeds())) << c.name;
    auto got = download_update(state, client, {});
    ASSERT_FALSE(got) << c.name;
    EXPECT_NE(got.error().find(c.reason), std::string::npos) << c.name << ": " << got.error();
    // Only the executable is left, so the refused download is gone.
    EXPECT_EQ(names_in(exe.parent_path()), std::set<std::string>{"tarnwick"}) << c.name;
    EXPECT_FALSE(pending_update_file(state)) << c.name;
    // A refused download must not count as ready, so installing fails too.
    EXPECT_FALSE(install_update(state)) << c.name;
    EXPECT_EQ(testing::read_file(exe), old_bytes) << c.name;
  }
}

// Runs once with the "ED" form and once with the older "Ed" form. The version is the second
// tab-separated field of the trusted comment here, so it has to be found wherever it stands.
TEST_F(UpdaterFixture, InstallsEitherSignatureFormOverTheExecutable) {
  const std::string bytes = artifact_bytes();
  for (bool legacy : {false, true}) {
    // The first pass installed the new file, so the old one is put back.
    testing::write_file(exe, old_bytes);
    offer("3.3.0", signer.sign(bytes, "timestamp:1\tversion:3.3.0", legacy), bytes);
    UpdaterState state(config());
    ASSERT_TRUE(check_for_update(state, client, feeds()));
    auto got = download_update(state, client, {});
    ASSERT_TRUE(got) << (legacy ? "Ed: " : "ED: ") << got.error();

    struct stat before {};
    ASSERT_EQ(::stat(exe.c_str(), &before), 0);
    // Kept open across the install to see what happens to the old file, as it would be for a
    // program still running from it.
    const int old_fd = ::open(exe.c_str(), O_RDONLY);
    ASSERT_GE(old_fd, 0);
    auto done = install_update(state);
    ASSERT_TRUE(done) << done.error();

    struct stat after {};
    ASSERT_EQ(::stat(exe.c_str(), &after), 0);
    // A new inode shows that the file was replaced and not written over. The open descriptor keeps
    // the old inode in use, so its number cannot have been given to the new file.
    EXPECT_NE(after.st_ino, before.st_ino);
    // The mask drops the file type bits. The new file must be executable, or the launcher could
    // not start again.
    EXPECT_EQ(after.st_mode & 07777, 0755u);
    EXPECT_EQ(testing::read_file(exe), bytes);
    std::string old(64, '\0');
    const ssize_t n = ::pread(old_fd, old.data(), old.size(), 0);
    ::close(old_fd);
    // The old file can still be read in full through the open descriptor. A failed read gives a
    // negative count, which is treated as zero here.
    EXPECT_EQ(old.substr(0, n > 0 ? static_cast<std::size_t>(n) : 0), old_bytes);
    // The download was moved into place, not copied, so no second file remains.
    EXPECT_EQ(names_in(exe.parent_path()), std::set<std::string>{"tarnwick"});
    // Nothing waits any more.
    auto again = install_update(state);
    // Installing uses up the waiting download; a second call needs a new one.
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().find("no verified update"), std::string::npos);
  }
}

// With a link at the configured path, the update has to go to the file it points to. Renaming over
// the link itself would leave the real file old.
TEST_F(UpdaterFixture, ASymlinkedExecutablesFileIsReplacedAndTheLinkKept) {
  const stdfs::path real = root / "opt" / "tarnwick-3.2.12";
  testing::write_file(real, old_bytes);
  // SetUp put an ordinary file here, and a link cannot be created over an existing name.
  stdfs::remove(exe);
  stdfs::create_symlink(real, exe);
  const std::string bytes = artifact_bytes();
  offer("3.3.0", signer.sign(bytes, "version:3.3.0"), bytes);
  UpdaterState state(config());
  ASSERT_TRUE(check_for_update(state, client, feeds()));
  auto got = download_update(state, client, {});
  ASSERT_TRUE(got) << got.error();
  // The download lies beside the file itself, so the rename stays on one file system.
  EXPECT_EQ(pending_update_file(state)->parent_path(), real.parent_path());
  ASSERT_TRUE(install_update(state));
  // The link is still a link with the same target, and the new bytes are found behind it.
  EXPECT_TRUE(stdfs::is_symlink(exe));
  EXPECT_EQ(stdfs::read_symlink(exe), real);
  EXPECT_EQ(testing::read_file(real), bytes);
  // The file keeps its old name although the content is now newer, since the link refers to it by
  // that name.
  EXPECT_EQ(names_in(real.parent_path()), std::set<std::string>{"tarnwick-3.2.12"});
}

// The folder is made read-only after the check and before the download. The root folder is opened
// to 0755 so that the child, running as another user, can still reach the one inside. The refusal
// has to come before the artifact is requested.
TEST_F(UpdaterFixture, AFolderTheUserCannotWriteIsRefusedBeforeAnyRequest) {
  const std::string bytes = artifact_bytes();
  offer("3.3.0", signer.sign(bytes, "version:3.3.0"), bytes);
  UpdaterState state(config());
  ASSERT_TRUE(check_for_update(state, client, feeds()));
  ::chmod(exe.parent_path().c_str(), 0555);
  ::chmod(root.path().c_str(), 0755);
  // Permission bits do not bind root: the download runs in a child as an ordinary user then.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, because after giving up the root user the process may no longer
    // do so. Exit code 3 tells a failed switch apart from a failed test.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    // The outcome travels in the exit code: 0 only for a refusal that names the unwritable folder.
    // _exit skips the destructors and exit handlers, so the child does not clean up the folder and
    // server that the parent still uses.
    auto got = download_update(state, client, {});
    ::_exit(!got && got.error().find("cannot be written") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  // The folder must stay read-only until the child has ended; it gets its write permission back
  // afterwards so that it can be removed.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(exe.parent_path().c_str(), 0755);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The server runs in the parent, so its count includes requests from the child: none came.
  EXPECT_EQ(server.count("/artifact"), 0u);
  EXPECT_EQ(names_in(exe.parent_path()), std::set<std::string>{"tarnwick"});
}

}  // namespace
}  // namespace tarnwick::updater
