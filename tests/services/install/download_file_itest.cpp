/*
 * Downloads from a fake HTTP server into a temporary directory and checks what is returned, what
 * is left on disk, which progress events went out and which waits were asked for. Most downloads
 * pass through the fixture's get helper, which builds a fresh environment around the shared event
 * log, wait log and byte counter; the rest call download_file directly for options the helper
 * lacks. Logs and the counter carry over from step to step inside a test, so a step clears them
 * before it expects exact values. The cancel flag outlives a fixture and is reset around each
 * test.
 */
#include "services/downloads/download_file.hpp"

#include <unistd.h>

#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/cancel.hpp"
#include "core/fs_faults.hpp"
#include "fakes/fake_server.hpp"
#include "services/install/install_support.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::downloads {
namespace {

using fakes::FakeResponse;
using fakes::FakeServer;
using testing::bytes_of;
using testing::ms;
using testing::names_in;
using testing::read_file;
using testing::write_file;

// Holds one server, one client and one directory per test. Members are destroyed in reverse order,
// so the client goes before the server it talks to.
class DownloadFile : public ::testing::Test {
 protected:
  // The flag is reset on both sides of a test: left set, it makes the next download return the
  // cancel error before it sends a request.
  void SetUp() override { download_cancel_flag() = false; }
  void TearDown() override { download_cancel_flag() = false; }

  DownloadEnv env() { return DownloadEnv{events.sink(), waits.fn(), {}}; }
  // Runs one download under the progress id 1.20.1 and returns the bytes fetched or the error
  // text. The hash is taken by value because the request holds only a view of it, and the
  // parameter lives until the call returns. A job_total of 0 means that no total is known, and the
  // default of six attempts allows five waits between them.
  std::expected<std::uint64_t, std::string> get(std::string_view path, const std::filesystem::path& target,
                                                std::optional<std::string> sha1 = std::nullopt,
                                                std::uint64_t job_total = 0, std::uint64_t attempts = 6) {
    return download_file(env(), client,
                         {.url = server.url(path), .target = target, .progress_id = "1.20.1", .job_total = job_total,
                          .policy = http::RequestPolicy::files(attempts), .counter = counter,
                          .sha1 = sha1 ? std::optional<std::string_view>(*sha1) : std::nullopt});
  }

  FakeServer server;
  http::Client client{http::shared_client_config()};
  testing::TempDir dir{"download"};
  testing::EventLog events;
  testing::WaitLog waits;
  // Bytes counted for the whole job, not for one file. It starts at zero: the hash test below
  // never sets it and expects exactly 1000 after a file of 1000 bytes.
  ByteCounter counter = new_byte_counter();
  fs::faults::ScopedClear faults;
};

TEST_F(DownloadFile, EventsCountTheJobAgainstItsTotalOrTheFileAgainstItsLength) {
  const std::string body = bytes_of(40000);
  // Four pieces of 10000 bytes, a few milliseconds apart, give the download time to report more
  // than once; the test needs at least two events.
  server.route("/a.jar", FakeResponse{.body = body, .trickle_bytes = 10000, .trickle_interval = std::chrono::milliseconds(3)});
  *counter = 1000;
  // The counter already stands at 1000, as if another file of the job had been fetched, so the
  // last event must say 1000 + 40000 = 41000 of 100000, which is 41 percent.
  ASSERT_EQ(get("/a.jar", dir / "a.jar", std::nullopt, 100000), 40000u);
  auto with_total = events.payloads("download-progress");
  ASSERT_GE(with_total.size(), 2u);
  EXPECT_EQ(with_total.back(), (nlohmann::json{{"version_id", "1.20.1"}, {"downloaded", 41000}, {"total", 100000},
                                               {"percent", 41.0}}));
  // Comparing parsed JSON ignores the order of keys, so the text itself is compared here: this
  // pins the field order and that a whole percentage keeps its ".0".
  EXPECT_EQ(json::to_compact(DownloadProgress{"1.20.1", 41000, 100000, progress_percent(41000, 100000)}),
            R"({"version_id":"1.20.1","downloaded":41000,"total":100000,"percent":41.0})");
  // A third comes out as 33.333336 because the ratio is rounded to single precision before it is
  // multiplied by a hundred. Computing in double, or multiplying first, would change the printed
  // digits.
  EXPECT_EQ(json::to_compact(progress_percent(1, 3)), "33.333336");
  // Starting from the count before the download makes the check strict for the first event too: an
  // event that repeats the previous count, or reports no new bytes, fails.
  std::uint64_t prev = 1000;
  for (const auto& p : with_total) {
    EXPECT_GT(p.at("downloaded").get<std::uint64_t>(), prev);
    prev = p.at("downloaded").get<std::uint64_t>();
  }
  EXPECT_EQ(*counter, 41000u);
  EXPECT_EQ(read_file(dir / "a.jar"), body);

  // Without a job total: this file's bytes against its Content-Length, still counted in the job.
  events.seen.clear();
  server.route("/b.jar", FakeResponse{.body = body.substr(0, 30000), .trickle_bytes = 10000});
  // The event now counts from this file's own zero, 30000 of 30000, while the shared counter still
  // moves from 41000 to 71000.
  ASSERT_EQ(get("/b.jar", dir / "b.jar"), 30000u);
  auto own = events.payloads("download-progress");
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(own.back().at("downloaded"), 30000);
  EXPECT_EQ(own.back().at("total"), 30000);
  EXPECT_EQ(own.back().at("percent"), 100.0);
  EXPECT_EQ(*counter, 71000u);

  // Neither a job total nor a Content-Length: total and percent stay 0; an empty body sends nothing.
  events.seen.clear();
  // The body is written with its chunk framing by hand: a size line of 5, the five bytes, then the
  // zero chunk that ends it. Only the five bytes of "hello" are counted and returned.
  server.route("/c", FakeResponse{.headers = {{"Transfer-Encoding", "chunked"}}, .body = "5\r\nhello\r\n0\r\n\r\n"});
  server.route("/empty", FakeResponse{.body = ""});
  ASSERT_EQ(get("/c", dir / "c"), 5u);
  // Whether an event is sent for so small a body is left open; the loop only binds the ones that
  // were.
  for (const auto& p : events.payloads("download-progress")) {
    EXPECT_EQ(p.at("total"), 0);
    EXPECT_EQ(p.at("percent"), 0.0);
  }
  events.seen.clear();
  ASSERT_EQ(get("/empty", dir / "empty.txt"), 0u);
  EXPECT_TRUE(events.payloads("download-progress").empty());
}

// A body that was refused (a wrong hash) leaves the count again: the bar goes back and never passes
// a hundred, however often a file starts over.
TEST_F(DownloadFile, HashMismatchesAreRetriedAndLeaveTheCount) {
  const std::string good = bytes_of(1000, 7);
  // All three bodies are 1000 bytes long, so their length cannot tell them apart and only the hash
  // can refuse the first two.
  server.route_sequence("/x.jar", {{.body = bytes_of(1000, 8)}, {.body = bytes_of(1000, 9)}, {.body = good}});
  // The expected hash is given in capitals to show that the comparison ignores case; otherwise the
  // third, good body would be refused as well.
  std::string upper = hashing::sha1_hex(good);
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_EQ(get("/x.jar", dir / "x.jar", upper, 1000), 1000u);
  // A mismatch starts its waits at 800 ms and doubles them, apart from the schedule for failed
  // requests, which starts at 1000 ms.
  EXPECT_EQ(waits.seen, ms({800, 1600}));
  // Three bodies of 1000 bytes arrived but only the accepted one stays counted. Without taking the
  // refused ones back this would be 3000, and the bar would show 300 percent.
  EXPECT_EQ(*counter, 1000u);
  const auto progress = events.payloads("download-progress");
  EXPECT_EQ(progress.back().at("downloaded"), 1000);
  EXPECT_EQ(progress.back().at("percent"), 100.0);
  // Staying under a hundred is not enough, since a bar frozen at its maximum would pass too; at
  // least one event must report fewer bytes than the one before it.
  bool went_back = false;
  for (std::size_t i = 0; i < progress.size(); ++i) {
    EXPECT_LE(progress[i].at("percent").get<double>(), 100.0);
    if (i > 0 && progress[i].at("downloaded") < progress[i - 1].at("downloaded")) went_back = true;
  }
  EXPECT_TRUE(went_back);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"x.jar"});

  // Mismatches on every attempt: the last one is the error, with the hash as given and as computed.
  server.route("/bad.jar", FakeResponse{.body = "wrong"});
  waits.seen.clear();
  // Three attempts have two waits between them, and none follows the last failure. The target is
  // absent afterwards, so a body with the wrong hash never appears under the final name.
  auto r = get("/bad.jar", dir / "bad.jar", upper, 0, 3);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "SHA1 не совпал для " + (dir / "bad.jar").string() + " (ожидалось " + upper + ", получено " +
                           hashing::sha1_hex("wrong") + ")");
  EXPECT_EQ(waits.seen, ms({800, 1600}));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"x.jar"});
}

TEST_F(DownloadFile, RetriesWithGrowingWaitsOnlyForRetryableAnswers) {
  const std::string body = bytes_of(500);
  // Five busy answers and then the body use up exactly the six default attempts. The waits double
  // from 1000 to 16000 ms, and one more 503 would have made the download fail.
  server.route_sequence("/r", {{.status = 503}, {.status = 503}, {.status = 503}, {.status = 503}, {.status = 503},
                               {.body = body}});
  ASSERT_EQ(get("/r", dir / "r.bin", hashing::sha1_hex(body)), 500u);
  EXPECT_EQ(waits.seen, ms({1000, 2000, 4000, 8000, 16000}));
  EXPECT_EQ(server.count("/r"), 6u);

  waits.seen.clear();
  // Long enough to show that the answer's body goes into the error text whole, without being
  // shortened.
  const std::string long_body(3000, 'z');
  server.route("/f", FakeResponse{.status = 403, .body = long_body});
  auto forbidden = get("/f", dir / "f.bin");
  ASSERT_FALSE(forbidden);
  EXPECT_EQ(forbidden.error(), "HTTP 403 Forbidden для " + server.url("/f") + ": " + long_body);
  EXPECT_EQ(server.count("/f"), 1u);
  EXPECT_TRUE(waits.seen.empty());

  // Not found is final: asking again cannot change it.
  server.route("/gone", FakeResponse{.status = 404, .body = "nope"});
  // Two attempts are allowed, so the single request counted below comes from the status and not
  // from an exhausted limit.
  auto gone = get("/gone", dir / "g.bin", std::nullopt, 0, 2);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "HTTP 404 Not Found для " + server.url("/gone") + ": nope");
  EXPECT_EQ(server.count("/gone"), 1u);
  EXPECT_TRUE(waits.seen.empty());

  // A busy answer's Retry-After is waited for, within the ceiling.
  server.route_sequence("/later", {{.status = 429, .headers = {{"Retry-After", "9"}}}, {.body = body}});
  // The header's 9 seconds take the place of the first regular wait, so the log holds 9000 alone
  // and not 1000.
  ASSERT_EQ(get("/later", dir / "later.bin"), 500u);
  EXPECT_EQ(waits.seen, ms({9000}));

  // No answer at all: the last failure names the URL and the client's text.
  waits.seen.clear();
  // Relies on nothing listening on port 1 of the local machine, so that the connection itself
  // fails and there is no status to report.
  const std::string dead = "http://127.0.0.1:1/none";
  auto none = download_file(env(), client,
                            {.url = dead, .target = dir / "n.bin", .progress_id = "v", .policy = http::RequestPolicy::files(3), .counter = counter});
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().starts_with("Ошибка загрузки " + dead + ": ")) << none.error();
  EXPECT_EQ(waits.seen, ms({1000, 2000}));
  // Of all the targets asked for in this test only the two successful ones exist, and no failed
  // attempt has left a temporary file.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"later.bin", "r.bin"}));
}

// In the default mode a file already at the target can save the request. With a hash it is kept
// only if its content matches; without one any content is accepted unless the file is empty, which
// counts as missing.
TEST_F(DownloadFile, ExistingTargetsAreKeptOrReplacedByTheirHash) {
  const std::string body = bytes_of(800);
  const std::string sha = hashing::sha1_hex(body);
  server.route("/t", FakeResponse{.body = body});
  struct Case {
    const char* name;
    std::string on_disk;
    std::optional<std::string> sha1;
    bool requested;
  } cases[] = {
      {"truncated, no hash: kept", body.substr(0, 10), std::nullopt, false},
      {"empty, no hash: fetched", "", std::nullopt, true},
      {"empty, with hash: fetched", "", sha, true},
      {"hash in capitals: kept", body, [&] {
         std::string u = sha;
         for (auto& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         return u;
       }(), false},
      {"wrong content: fetched", "old", sha, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is emptied for each case so that the count below belongs to this case alone.
    server.clear_log();
    const auto target = dir / "t.jar";
    write_file(target, c.on_disk);
    auto r = get("/t", target, c.sha1);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(server.count("/t"), c.requested ? 1u : 0u);
    // A kept file returns 0, the bytes fetched, and not its size on disk.
    EXPECT_EQ(*r, c.requested ? body.size() : 0u);
    EXPECT_EQ(read_file(target), c.requested ? body : c.on_disk);
  }
}

// Content and packs: the file is always fetched, both hashes are checked, and what stood at the
// name stays byte for byte until a checked file replaces it; a link there is replaced, not followed.
TEST_F(DownloadFile, ReplaceModeChecksBothHashesAndTouchesTheTargetOnlyByTheFinalRename) {
  const std::string body = bytes_of(3000);
  const std::string sha1 = hashing::sha1_hex(body);
  const std::string sha512 = hashing::sha512_hex(body);
  server.route("/m", FakeResponse{.body = body});
  // Breaks off after 1000 of the 3000 bytes, so both attempts end in a read error before there is
  // a whole body to hash.
  server.route("/cut", FakeResponse{.body = body, .cut_after = 1000});
  struct Case {
    const char* name;
    const char* path;
    std::optional<std::string> sha1, sha512;
    std::string error_prefix;  // empty: succeeds
    std::uint64_t requests;
  } cases[] = {
      {"same bytes already there: fetched again", "/m", sha1, sha512, "", 1},
      {"only sha512, right", "/m", std::nullopt, sha512, "", 1},
      {"wrong sha512 beside a right sha1", "/m", sha1, std::string(128, 'a'), "SHA512 не совпал для mod.jar", 2},
      {"wrong sha1", "/m", std::string(40, 'b'), std::nullopt, "SHA1 не совпал для mod.jar", 2},
      {"a body that breaks off", "/cut", sha1, std::nullopt, "Ошибка чтения потока: ", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.clear_log();
    const auto folder = dir / "mods";
    // Each case starts from a folder that holds only the old file, so the listing at the end shows
    // what this download alone left there.
    std::filesystem::remove_all(folder);
    const auto target = folder / "mod.jar";
    write_file(target, "old bytes");
    // Two attempts are allowed, and the failing cases use both: a wrong hash and a broken body are
    // asked for again. Errors name the file by display_name instead of its full path.
    auto r = download_file(env(), client,
                           {.url = server.url(c.path), .target = target, .policy = http::RequestPolicy::files(2),
                            .sha1 = c.sha1 ? std::optional<std::string_view>(*c.sha1) : std::nullopt,
                            .sha512 = c.sha512 ? std::optional<std::string_view>(*c.sha512) : std::nullopt,
                            .existing = ExistingTarget::replace, .progress_events = false,
                            .display_name = "mod.jar"});
    EXPECT_EQ(server.count(c.path), c.requests);
    if (c.error_prefix.empty()) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(read_file(target), body);
    } else {
      ASSERT_FALSE(r);
      EXPECT_TRUE(r.error().starts_with(c.error_prefix)) << r.error();
      // Both attempts have failed by now and the old content is still whole, so nothing was
      // written to the target itself while the body came in.
      EXPECT_EQ(read_file(target), "old bytes");
    }
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"mod.jar"});  // no temporary file left
  }
  // Checked once after the loop: with progress_events off, none of the five cases sent an event,
  // whether it succeeded or failed.
  EXPECT_TRUE(events.seen.empty());

  // A link at the name is replaced by the file; what it pointed to keeps its bytes.
  const auto outside = dir / "outside.txt";
  write_file(outside, "keep me");
  // The folder still exists from the last case of the loop, so the link can be created in it
  // directly.
  const auto link = dir / "mods" / "link.jar";
  std::filesystem::create_symlink(outside, link);
  // Writing through the link would put the new bytes into outside.txt. Renaming a finished file
  // over the name swaps the link itself, which is what the three checks below tell apart.
  ASSERT_TRUE(download_file(env(), client,
                            {.url = server.url("/m"), .target = link, .sha1 = sha1,
                             .existing = ExistingTarget::replace}));
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_file(link), body);
  EXPECT_EQ(read_file(outside), "keep me");
}

// Runs through the failures one after another against the same target, removing the folder or
// resetting the counter and the injected fault in between, so that one step's remains cannot
// satisfy the next step's checks.
TEST_F(DownloadFile, WhatEachFailureLeavesOnDisk) {
  const std::string body = bytes_of(50000);
  const auto target = dir / "lib" / "client.jar";
  auto leftovers = [&] { return names_in(dir / "lib"); };

  // A body that breaks off is asked again with the same waits; nothing resumes from its temporary
  // file: it goes, and its bytes leave the job's count.
  server.route("/cut", FakeResponse{.body = body, .cut_after = 20000});
  // Each of the three attempts delivers up to 20000 bytes before it breaks. They are all taken
  // back, so the counter ends at 0 and not at 60000.
  auto cut = get("/cut", target, std::nullopt, 0, 3);
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("Ошибка чтения потока: ")) << cut.error();
  EXPECT_EQ(server.count("/cut"), 3u);
  EXPECT_EQ(waits.seen, ms({1000, 2000}));
  EXPECT_EQ(*counter, 0u);
  EXPECT_TRUE(leftovers().empty());
  std::filesystem::remove_all(dir / "lib");
  waits.seen.clear();

  // One reset in the middle of the client jar costs one more request, not the install.
  server.route_sequence("/cut-once", {{.body = body, .cut_after = 20000}, {.body = body}});
  // The second request starts from the first byte again: the counter shows 50000, where keeping
  // the 20000 of the broken attempt would give 70000. The folder was removed above, so the
  // download also has to create it.
  ASSERT_EQ(get("/cut-once", target, hashing::sha1_hex(body), 50000), 50000u);
  EXPECT_EQ(*counter, 50000u);
  EXPECT_EQ(leftovers(), std::vector<std::string>{"client.jar"});
  std::filesystem::remove_all(dir / "lib");
  *counter = 0;

  // A write that fails (a full disk): not retried, and the space its temporary file took is freed.
  server.route("/ok", FakeResponse{.body = body});
  // The fault is matched by the beginning of the temporary name, which is made from the target's
  // stem. If that naming changes, the fault no longer applies and the download succeeds.
  fs::faults::inject(fs::faults::Op::write, "client.part-", std::errc::no_space_on_device);
  auto full = get("/ok", target);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), "Ошибка записи: " + std::make_error_code(std::errc::no_space_on_device).message());
  EXPECT_TRUE(leftovers().empty());
  fs::faults::clear();
  std::filesystem::remove_all(dir / "lib");

  // A rename that fails with no good target in place: the new file goes with it.
  fs::faults::inject(fs::faults::Op::rename, "client.part-", std::errc::permission_denied);
  auto stuck = get("/ok", target);
  ASSERT_FALSE(stuck);
  EXPECT_EQ(stuck.error(), "Не удалось финализировать файл: " +
                               std::make_error_code(std::errc::permission_denied).message() +
                               " (url: " + server.url("/ok") + ", target: " + target.string() + ")");
  EXPECT_TRUE(leftovers().empty());
  fs::faults::clear();
  std::filesystem::remove_all(dir / "lib");

  // The temporary file cannot be created.
  fs::faults::inject(fs::faults::Op::create, "client.part-", std::errc::read_only_file_system);
  auto ro = get("/ok", target);
  ASSERT_FALSE(ro);
  EXPECT_EQ(ro.error(), "Не удалось создать файл: " + std::make_error_code(std::errc::read_only_file_system).message());
  EXPECT_TRUE(leftovers().empty());
  fs::faults::clear();

  // A cancel while the body streams: the temporary file goes, the target stays as it was.
  write_file(target, "");
  server.route("/slow", FakeResponse{.body = body, .trickle_bytes = 1000, .trickle_interval = std::chrono::milliseconds(2)});
  // The third progress event sets the flag. The body comes in pieces of 1000 bytes out of 50000,
  // so most of it is still to come when the cancel is noticed.
  std::atomic<int> chunks{0};
  DownloadEnv cancelling{[&](std::string_view, std::string_view) {
                           if (++chunks == 3) download_cancel_flag() = true;
                         },
                         waits.fn(), {}};
  auto cancelled = download_file(
      cancelling, client,
      {.url = server.url("/slow"), .target = target, .progress_id = "v", .policy = http::RequestPolicy::files(6), .counter = counter});
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), "Загрузка отменена пользователем");
  EXPECT_TRUE(leftovers().empty());  // the empty target was removed before the attempt
  // A flag left set stops the next call before any request.
  server.clear_log();
  // The request count of 0 shows that the flag is looked at before the server is contacted.
  EXPECT_EQ(get("/ok", target).error(), "Загрузка отменена пользователем");
  EXPECT_EQ(server.requests().size(), 0u);
}

// The temporary name keeps the target's folder, so the final rename stays within one directory,
// and it carries the process id, by which a later download can tell whose file it is.
TEST_F(DownloadFile, TemporaryNamesReplaceTheExtensionAndNeverRepeat) {
  const std::string pid = std::to_string(::getpid());
  auto a = temporary_download_path("/g/client.jar");
  auto b = temporary_download_path("/g/client.jar");
  EXPECT_EQ(a.parent_path(), "/g");
  EXPECT_TRUE(a.filename().string().starts_with("client.part-" + pid + "-")) << a;
  EXPECT_NE(a, b);
  // A name without an extension has nothing to replace, so the suffix is added after the whole
  // hash.
  const std::string hash = "0a1b2c3d4e5f60718293a4b5c6d7e8f901234567";
  EXPECT_TRUE(temporary_download_path("/o/0a/" + hash).filename().string().starts_with(hash + ".part-" + pid + "-"));
}

TEST_F(DownloadFile, TemporariesOfProcessesNoLongerRunningAreRemovedByTheNextDownload) {
  // A process that has ended: its id names no running process now.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  // Builds names in the form the download code uses, with the process id between the stem and the
  // final number.
  const auto name = [&](pid_t pid) { return "client.part-" + std::to_string(pid) + "-1700000000000000000"; };
  const std::filesystem::path folder = dir / "g";
  testing::write_file(folder / name(gone), "left by a killed download");
  // The parent is a process other than this one that is sure to have been started, which makes its
  // id a stand-by for another running launcher's download.
  testing::write_file(folder / name(::getppid()), "a running process's download");  // still running
  testing::write_file(folder / name(::getpid()), "one of this process's own");
  // Its process is gone as well, but the stem differs: a download clears up only after its own
  // target.
  testing::write_file(folder / ("other.part-" + std::to_string(gone) + "-1"), "another target's");
  server.route("/client.jar", FakeResponse{.body = "JAR"});
  ASSERT_EQ(get("/client.jar", folder / "client.jar"), 3u);
  std::vector<std::string> kept = {"client.jar", name(::getppid()), name(::getpid()),
                                   "other.part-" + std::to_string(gone) + "-1"};
  // The names contain process ids, whose order as text changes from run to run, so the expected
  // list is sorted before it is compared with the listing.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(testing::names_in(folder), kept);
}

TEST_F(DownloadFile, TwoDownloadsOfOneTargetBothSucceed) {
  const std::string body = bytes_of(200000, 3);
  const std::string sha = hashing::sha1_hex(body);
  // The delay holds both answers back, so that the second download starts before the first has put
  // a file in place that it could simply keep.
  server.route("/same", FakeResponse{.body = body, .delay = std::chrono::milliseconds(30)});
  std::expected<std::uint64_t, std::string> r1, r2;
  // Each thread writes its own result, while both use the same client, counter and logs. Both
  // temporary names carry the same process id, so the rest of the name has to keep them apart.
  std::thread t1([&] { r1 = get("/same", dir / "same.jar", sha); });
  std::thread t2([&] { r2 = get("/same", dir / "same.jar", sha); });
  t1.join();
  t2.join();
  ASSERT_TRUE(r1) << r1.error();
  ASSERT_TRUE(r2) << r2.error();
  // Two requests prove that both threads really downloaded. One file with the right content
  // remains, whichever rename came last.
  EXPECT_EQ(server.count("/same"), 2u);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"same.jar"});
  EXPECT_EQ(read_file(dir / "same.jar"), body);
}

TEST_F(DownloadFile, AnInstallTokenCancelledEarlierStaysCancelledWhenTheFlagIsCleared) {
  server.route("/ok", FakeResponse{.body = "data"});
  // The token is made before the cancel, as for an install already under way, and is therefore
  // reached by it. The empty first field means that no event sink is given.
  DownloadEnv mine{{}, waits.fn(), {CancelToken::make(), nullptr}};
  cancel_running_downloads();
  download_cancel_flag() = false;  // a later install clears the flag for itself
  auto r = download_file(
      mine, client, {.url = server.url("/ok"), .target = dir / "x.bin", .progress_id = "v", .policy = http::RequestPolicy::files(6), .counter = counter});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Загрузка отменена пользователем");
  // A token made after the cancel is not affected by it, so the same request now succeeds.
  DownloadEnv later{{}, waits.fn(), {CancelToken::make(), nullptr}};
  EXPECT_TRUE(download_file(
      later, client, {.url = server.url("/ok"), .target = dir / "x.bin", .progress_id = "v", .policy = http::RequestPolicy::files(6), .counter = counter}));
}

}  // namespace
}  // namespace tarnwick::downloads
