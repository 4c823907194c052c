/*
 * Runs the Java runtime installer against a fake HTTP server and checks what it leaves on disk,
 * which requests it sends, and the progress lines and error texts it gives. A test either plants a
 * finished runtime in the game folder or describes a component with calls such as minimal_runtime,
 * file and link, then calls publish so that the server offers it. A special answer for a single
 * file is routed after publish, so that it takes the place of the published one. The request log,
 * the progress lines and the recorded waits build up within a test, so steps that count them again
 * clear them first.
 */
#include "services/java/install.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>
#include <thread>

#include "services/java/java_fixture.hpp"

namespace tarnwick::java {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::write_file;
namespace fsys = std::filesystem;

struct Install : testing::JavaHome {};

// Compares whole lines, so a line with extra text before or after does not count as a match.
bool has_line(const std::vector<std::string>& lines, std::string_view line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// An unreadable time comes back as an empty optional instead of an exception, so a missing file
// shows up as a failed comparison with a real time.
std::optional<fsys::file_time_type> mtime(const fsys::path& p) {
  std::error_code ec;
  auto t = fsys::last_write_time(p, ec);
  if (ec) return std::nullopt;
  return t;
}

// Nothing is published here: the planted folder alone must be enough, and the full list of lines
// is compared so that no install line can slip in.
TEST_F(Install, ReadyRuntimeIsTakenWithoutAnyRequest) {
  const auto dir = plant_runtime("java-runtime-delta", 21);
  auto exe = ensure_java_runtime(folders, source(), "java-runtime-delta", 21, false);
  ASSERT_TRUE(exe) << exe.error();
  EXPECT_EQ(*exe, dir / "bin" / "java");
  EXPECT_EQ(seen_lines(), std::vector<std::string>{"[Java] Найден готовый Java 21: " + (dir / "bin" / "java").string()});
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(Install, ReadinessOfLibModulesAtTheMebibyte) {
  minimal_runtime("java-runtime-delta", 21);
  publish();
  struct Case {
    std::uint64_t modules;
    bool ready;
  };
  // The limit is inclusive: 1048575 bytes is one short of a mebibyte and fails, 1048576 passes.
  for (const Case c : {Case{1048575, false}, Case{1048576, true}}) {
    SCOPED_TRACE(c.modules);
    // Both cases use the same folder, so the runtime repaired in the first round and its requests
    // must go before the second is planted.
    fsys::remove_all(runtimes());
    server.clear_log();
    const auto dir = plant_runtime("java-runtime-delta", 21, c.modules);
    EXPECT_EQ(java_runtime_ready(dir, 21), c.ready);
    // The result has two layers: the outer one tells whether the lookup itself worked, the inner
    // one whether a ready runtime was found. Not ready is therefore no error.
    auto found = find_ready_java_runtime(folders, "java-runtime-delta", 21);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->has_value(), c.ready);
    // A runtime that fails the test loses its marker; the next install runs in full.
    EXPECT_EQ(fsys::exists(dir / ".install-complete"), c.ready);
    auto exe = ensure_java_runtime(folders, source(), "java-runtime-delta", 21, false);
    ASSERT_TRUE(exe) << exe.error();
    // One index request means a full install ran, none means the planted runtime was taken. Either
    // way lib/modules ends at 1048576 bytes, planted so or downloaded over the short one.
    EXPECT_EQ(server.count(kRuntimeIndexPath), c.ready ? 0u : 1u);
    EXPECT_EQ(fsys::file_size(dir / "lib" / "modules"), 1048576u);
    EXPECT_EQ(read_file(dir / ".install-complete"), "ok");
  }
}

TEST_F(Install, ReadinessTable) {
  struct Case {
    const char* name;
    int major;
    std::vector<std::pair<std::string, std::string>> files;
    bool ready;
  };
  // Exactly the smallest accepted size for lib/modules, so the rows that use it depend only on
  // their other files.
  const std::string mib(1048576, 'm');
  const std::vector<Case> cases = {
      {"9+ needs jvm.cfg and modules", 17, {{"lib/jvm.cfg", "x"}, {"lib/modules", mib}}, true},
      {"empty jvm.cfg", 17, {{"lib/jvm.cfg", ""}, {"lib/modules", mib}}, false},
      {"no modules", 17, {{"lib/jvm.cfg", "x"}}, false},
      {"8 needs no modules", 8, {{"lib/jvm.cfg", "x"}}, true},
      {"8 takes amd64 first", 8, {{"lib/amd64/jvm.cfg", "x"}}, true},
      {"8: empty amd64 decides over lib", 8, {{"lib/amd64/jvm.cfg", ""}, {"lib/jvm.cfg", "x"}}, false},
      {"8: i386 when no amd64", 8, {{"lib/i386/jvm.cfg", "x"}}, true},
      {"8: nothing", 8, {}, false},
      {"9 ignores amd64", 9, {{"lib/amd64/jvm.cfg", "x"}, {"lib/modules", mib}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each row, since a jvm.cfg left by an earlier row could decide a later one.
    testing::TempDir home("java-home");
    for (const auto& [p, body] : c.files) write_file(home / p, body);
    EXPECT_EQ(java_runtime_ready(home.path(), static_cast<std::uint8_t>(c.major)), c.ready);
  }
  // A folder or a link where a file should be is not a regular file.
  testing::TempDir home("java-home");
  // Major 8 is used for these checks because it needs no lib/modules, which leaves jvm.cfg as the
  // only thing that can decide the answer.
  fsys::create_directories(home / "lib" / "jvm.cfg");
  EXPECT_FALSE(java_runtime_ready(home.path(), 8));
  fsys::remove(home / "lib" / "jvm.cfg");
  write_file(home / "real.cfg", "x");
  // The link points at a regular file that is not empty, so a check that followed links would
  // accept it.
  fsys::create_symlink(home / "real.cfg", home / "lib" / "jvm.cfg");
  EXPECT_FALSE(java_runtime_ready(home.path(), 8));
}

TEST_F(Install, MarkerWithoutExecutableStaysUntilTheInstallRemovesIt) {
  const auto dir = plant_runtime("java-runtime-gamma", 17);
  // Unlike a lib/modules that is too small, a missing executable makes the lookup answer "not
  // ready" without touching the marker.
  fsys::remove(dir / "bin" / "java");
  auto found = find_ready_java_runtime(folders, "java-runtime-gamma", 17);
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->has_value());
  EXPECT_TRUE(fsys::exists(dir / ".install-complete"));
  // The manifest comes before any change on disk: a failed fetch leaves the folder as it was.
  auto failed = ensure_java_runtime(folders, source(), "java-runtime-gamma", 17, false);
  ASSERT_FALSE(failed);
  // Only the start of the text is compared, because the rest names the address of the test server.
  EXPECT_EQ(failed.error().rfind("HTTP 404 Not Found для ", 0), 0u) << failed.error();
  EXPECT_TRUE(fsys::exists(dir / ".install-complete"));
  minimal_runtime("java-runtime-gamma", 17);
  publish();
  auto exe = ensure_java_runtime(folders, source(), "java-runtime-gamma", 17, false);
  ASSERT_TRUE(exe) << exe.error();
  EXPECT_EQ(read_file(dir / ".install-complete"), "ok");
}

TEST_F(Install, OrderKindsLinksAndContainment) {
  const std::string c = "java-runtime-gamma";
  minimal_runtime(c, 17);
  file(c, "conf/security/java.security", "security=1\n");
  file(c, "release", "JAVA_VERSION=\"17\"\n");
  directory(c, "legal/java.base");
  entry(c, "man/man1/java.1", {{"type", "file"}});                          // nothing to download
  entry(c, "lib/weird", {{"type", "link"}, {"downloads", {{"zip", 1}}}});   // no raw
  link(c, "lib/server/libjsig.so", "../libjsig.so");
  // Climbs four levels from bin, well above the runtime folder. The next link leaves it with an
  // absolute target, and the two files after that try the same through their own paths.
  link(c, "bin/outside", "../../../../etc/passwd");
  link(c, "bin/absolute", "/etc/passwd");
  file(c, "../outside", "escaped");
  file(c, "/tmp/tarnwick-java-absolute-entry", "escaped");
  publish();
  server.clear_log();

  // With one download at a time, the order of the server's log is the order in which the installer
  // took the files.
  auto exe = ensure_java_runtime(folders, source(1), c, 17, false);
  ASSERT_TRUE(exe) << exe.error();
  const auto dir = runtime_dir(c, 17);

  // lib/ first, then conf/, then the rest.
  std::vector<std::string> files;
  // Cuts "/files/", the component and a slash: for java-runtime-gamma that is 7 + 18 + 1 = 26
  // characters, so "/files/java-runtime-gamma/release" becomes "release".
  for (const auto& p : requested_paths())
    if (p.starts_with("/files/")) files.push_back(p.substr(7 + c.size() + 1));
  // Three files from the minimal runtime plus java.security and release. The entry without
  // downloads and the two escaping paths must cause no request.
  ASSERT_EQ(files.size(), 5u);
  EXPECT_TRUE(files[0].starts_with("lib/") && files[1].starts_with("lib/")) << files[0] << files[1];
  EXPECT_EQ(files[2], "conf/security/java.security");
  // Compared as a set because no order is promised among the files outside lib/ and conf/.
  EXPECT_EQ(std::set<std::string>(files.begin() + 3, files.end()), (std::set<std::string>{"bin/java", "release"}));

  EXPECT_TRUE(fsys::is_directory(dir / "legal" / "java.base"));
  EXPECT_FALSE(fsys::exists(dir / "man"));
  // symlink_status looks at the link itself. A plain exists would follow it and report a dangling
  // link as absent, hiding a link that was wrongly made.
  EXPECT_FALSE(fsys::exists(fsys::symlink_status(dir / "lib" / "weird")));
  EXPECT_EQ(fsys::read_symlink(dir / "lib" / "server" / "libjsig.so"), "../libjsig.so");
  EXPECT_FALSE(fsys::exists(fsys::symlink_status(dir / "bin" / "outside")));
  EXPECT_FALSE(fsys::exists(fsys::symlink_status(dir / "bin" / "absolute")));
  // This is where "../outside" would land, one level above the runtime's own folder.
  EXPECT_FALSE(fsys::exists(runtimes() / "outside"));
  EXPECT_FALSE(fsys::exists("/tmp/tarnwick-java-absolute-entry"));
  EXPECT_EQ(server.count(file_route(c, "../outside")), 0u);

  // Executable bits where the manifest asks for them; the marker last.
  const auto perms = fsys::status(dir / "bin" / "java").permissions();
  EXPECT_NE(perms & fsys::perms::owner_exec, fsys::perms::none);
  EXPECT_EQ(fsys::status(dir / "release").permissions() & fsys::perms::owner_exec, fsys::perms::none);
  EXPECT_EQ(read_file(dir / ".install-complete"), "ok");
  const auto l = seen_lines();
  EXPECT_EQ(l.front(), "[Java] Установка Java 17 (java-runtime-gamma) для linux");
  EXPECT_EQ(l.back(), "[Java] Готово: " + (dir / "bin" / "java").string());
}

TEST_F(Install, NoLinkIsMadeBelowAnotherLink) {
  const std::string c = "java-runtime-gamma";
  minimal_runtime(c, 17);
  link(c, "a/up", "..");                // a/up -> the runtime folder itself: inside
  link(c, "a/up/b/escape", "../../..");  // seen from a/up/b this stays inside, but a/up is a link
  publish();
  ASSERT_TRUE(ensure_java_runtime(folders, source(), c, 17, false));
  const auto dir = runtime_dir(c, 17);
  EXPECT_TRUE(fsys::is_symlink(dir / "a" / "up"));
  // Made through a/up, the link would really sit in b below the runtime folder. From there
  // "../../.." goes to the runtime folder, then to runtimes, then above it, although counted from
  // a/up/b it only reaches the runtime folder.
  EXPECT_FALSE(fsys::exists(fsys::symlink_status(dir / "b" / "escape")));
}

TEST_F(Install, MatchingFilesStayAndOthersAreFetchedAgain) {
  const std::string c = "java-runtime-gamma";
  minimal_runtime(c, 17);
  file(c, "release", "v1");
  file(c, "legal/same-size", "good");
  file(c, "any", "whatever", false, 0, "");  // no size and no hash: fetched on every install
  // The manifest's hash is in capitals, so the comparison must ignore case. Otherwise a correct
  // file would be refused or fetched again.
  file(c, "upper", "upper", false, {}, [] {
    std::string s = hashing::sha1_hex("upper");
    std::transform(s.begin(), s.end(), s.begin(), ::toupper);
    return s;
  }());
  publish();
  ASSERT_TRUE(ensure_java_runtime(folders, source(), c, 17, false));
  const auto dir = runtime_dir(c, 17);
  // Without this the second call would find a ready runtime and return before comparing any file.
  fsys::remove(dir / ".install-complete");
  write_file(dir / "legal" / "same-size", "evil");  // right size, wrong hash
  // Set back an hour so that a rewritten file would surely carry a different time, even where file
  // times are coarse.
  fsys::last_write_time(dir / "release", fsys::file_time_type::clock::now() - 1h);
  const auto before = mtime(dir / "release");
  server.clear_log();

  ASSERT_TRUE(ensure_java_runtime(folders, source(), c, 17, false));
  EXPECT_EQ(mtime(dir / "release"), before);
  EXPECT_EQ(read_file(dir / "legal" / "same-size"), "good");
  EXPECT_EQ(server.count(file_route(c, "release")), 0u);
  EXPECT_EQ(server.count(file_route(c, "upper")), 0u);
  EXPECT_EQ(server.count(file_route(c, "legal/same-size")), 1u);
  EXPECT_EQ(server.count(file_route(c, "any")), 1u);
  EXPECT_EQ(server.count(file_route(c, "lib/modules")), 0u);
}

TEST_F(Install, RetriesPrintTheirLinesAndWaitInjectedTimes) {
  const std::string c = "java-runtime-gamma";
  minimal_runtime(c, 17);
  publish();
  // Two failures and then the right body: three requests in all, with a pause after each failure,
  // the second twice as long as the first.
  server.route_sequence(file_route(c, "lib/jvm.cfg"), {{.status = 500}, {.status = 500}, {.body = "-server KNOWN\n"}});
  ASSERT_TRUE(ensure_java_runtime(folders, source(), c, 17, false));
  const auto l = seen_lines();
  EXPECT_TRUE(has_line(l, "[Java] Повтор 1/6 для lib/jvm.cfg через 1000ms"));
  EXPECT_TRUE(has_line(l, "[Java] Повтор 2/6 для lib/jvm.cfg через 2000ms"));
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{1000ms, 2000ms}));
  EXPECT_EQ(server.count(file_route(c, "lib/jvm.cfg")), 3u);
}

TEST_F(Install, FailedFilesLeaveNoTemporaryFileAndNoMarker) {
  const std::string c = "java-runtime-gamma";
  struct Case {
    const char* name;
    fakes::FakeResponse answer;
    std::string error;
  };
  // All cases share this published body, so the expected size in the messages is 1000 and only the
  // served answer differs.
  const std::string body(1000, 'r');
  const std::vector<Case> cases = {
      {"always 404", {.status = 404}, "Ошибка загрузки release: 404 Not Found"},
      {"one byte short", {.body = body.substr(1)}, "Размер файла release не совпадает (ожидалось 1000, получено 999)"},
      {"wrong bytes", {.body = std::string(1000, 'x')}, "SHA1 не совпадает для release"},
      {"cut off", {.body = body, .cut_after = 10}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Files, entries and waits from the previous case would otherwise carry over, and lib/modules
    // could exist without having been fetched in this round.
    fsys::remove_all(runtimes());
    components.clear();
    waits.clear();
    minimal_runtime(c, 17);
    file(c, "release", body);
    publish();
    server.route(file_route(c, "release"), k.answer);
    server.clear_log();
    auto r = ensure_java_runtime(folders, source(), c, 17, false);
    ASSERT_FALSE(r);
    // An empty error in the table means that only the prefix is fixed, since what follows it comes
    // from the broken transfer.
    if (!k.error.empty()) EXPECT_EQ(r.error(), k.error);
    else EXPECT_EQ(r.error().rfind("Ошибка чтения потока release: ", 0), 0u) << r.error();
    // Six attempts have five pauses between them, doubling from 1 to 16 seconds. No pause follows
    // the last attempt, and a 404 is retried like any other failure.
    EXPECT_EQ(server.count(file_route(c, "release")), 6u);
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{1000ms, 2000ms, 4000ms, 8000ms, 16000ms}));
    const auto dir = runtime_dir(c, 17);
    EXPECT_FALSE(fsys::exists(dir / "release.download"));
    EXPECT_FALSE(fsys::exists(dir / "release"));
    EXPECT_FALSE(fsys::exists(dir / ".install-complete"));
    EXPECT_TRUE(fsys::exists(dir / "lib" / "modules"));  // earlier files stay
  }
  // The next call fetches only what is missing.
  server.route(file_route(c, "release"), {.body = body});
  server.clear_log();
  ASSERT_TRUE(ensure_java_runtime(folders, source(), c, 17, false));
  EXPECT_EQ(server.count(file_route(c, "release")), 1u);
  EXPECT_EQ(server.count(file_route(c, "lib/modules")), 0u);
}

TEST_F(Install, ChecksAfterTheFiles) {
  const std::string c = "java-runtime-gamma";
  file(c, "lib/jvm.cfg", "x");
  file(c, "lib/modules", std::string(1048576, 'm'));
  publish();
  auto r = ensure_java_runtime(folders, source(), c, 17, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Бинарник Java не найден после установки");
  file(c, "bin/java", "#!/bin/sh\n", true);
  // The five bytes match their own manifest entry, so the download succeeds and only the final
  // readiness check, with its one mebibyte minimum, can refuse the runtime.
  file(c, "lib/modules", "small");
  publish();
  r = ensure_java_runtime(folders, source(), c, 17, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Установленная Java повреждена (проверка готовности не пройдена)");
  EXPECT_FALSE(fsys::exists(runtime_dir(c, 17) / ".install-complete"));
}

TEST_F(Install, ForcedReinstallReplacesOnlyWhenTheNewRuntimeIsComplete) {
  const std::string c = "java-runtime-gamma";
  const auto dir = plant_runtime(c, 17);
  // A file that no manifest names: it is there as long as the old folder is, and gone once the
  // folder has been replaced.
  write_file(dir / "old-only", "stale");

  // Offline: the working runtime stays and the error says why.
  server.route(std::string(kRuntimeIndexPath), {.status = 503});
  auto offline = ensure_java_runtime(folders, source(), c, 17, true);
  ASSERT_FALSE(offline);
  EXPECT_EQ(offline.error(), "HTTP 503 Service Unavailable для " + server.url(std::string(kRuntimeIndexPath)));
  EXPECT_TRUE(fsys::exists(dir / "old-only"));
  EXPECT_TRUE(find_ready_java_runtime(folders, c, 17).value().has_value());

  // Unknown component, and a new runtime that fails halfway: the old one stays too.
  minimal_runtime("java-runtime-delta", 21);
  // Also puts the index back in place of the 503 answer. It now lists only the other component,
  // which gives the "not found" error below.
  publish();
  auto unknown = ensure_java_runtime(folders, source(), c, 17, true);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Java не найдена для linux/java-runtime-gamma");
  minimal_runtime(c, 17, "new");
  publish();
  server.route(file_route(c, "bin/java"), {.status = 404});
  ASSERT_FALSE(ensure_java_runtime(folders, source(), c, 17, true));
  EXPECT_TRUE(fsys::exists(dir / "old-only"));
  // Only the old runtime's folder may remain, so the failed attempt must have cleared away
  // whatever it built beside it.
  EXPECT_EQ(std::distance(fsys::directory_iterator(runtimes()), fsys::directory_iterator()), 1);

  // Complete: swapped in, even though the old one was ready.
  server.route(file_route(c, "bin/java"), {.body = "#!/bin/sh\necho javanew\n"});
  // Cleared so that front() is the first line of this call and not one from the failed attempts.
  lines.clear();
  auto exe = ensure_java_runtime(folders, source(), c, 17, true);
  ASSERT_TRUE(exe) << exe.error();
  EXPECT_EQ(*exe, dir / "bin" / "java");
  EXPECT_FALSE(fsys::exists(dir / "old-only"));
  EXPECT_EQ(read_file(dir / "bin" / "java"), "#!/bin/sh\necho javanew\n");
  EXPECT_EQ(read_file(dir / ".install-complete"), "ok");
  EXPECT_EQ(seen_lines().front(), "[Java] Принудительная переустановка Java 17 (java-runtime-gamma)");
  EXPECT_EQ(std::distance(fsys::directory_iterator(runtimes()), fsys::directory_iterator()), 1);

  // Force without a folder is a plain install.
  lines.clear();
  minimal_runtime("java-runtime-delta", 21);
  publish();
  ASSERT_TRUE(ensure_java_runtime(folders, source(), "java-runtime-delta", 21, true));
  EXPECT_EQ(seen_lines().front(), "[Java] Установка Java 21 (java-runtime-delta) для linux");
}

TEST_F(Install, TwoInstallsOfOneComponentNeverOverlap) {
  const std::string c = "java-runtime-gamma";
  minimal_runtime(c, 17);
  publish();
  // Replaces the published index with a delayed one of the same shape: system, then component,
  // then a list whose entry gives the manifest's address.
  server.route(std::string(kRuntimeIndexPath), [this](const fakes::FakeRequest&) {
    fakes::FakeResponse r;
    r.delay = 100ms;  // room for the second caller to arrive while the first holds the lock
    nlohmann::json host;
    host["java-runtime-gamma"] = nlohmann::json::array({{{"manifest", {{"url", server.url(manifest_route("java-runtime-gamma"))}}}}});
    r.body = nlohmann::json{{"linux", host}}.dump();
    return r;
  });
  // Declared outside the block because the threads write to them. Both jthreads join at the
  // closing brace, so the results are complete when they are read.
  std::expected<fsys::path, std::string> a, b;
  {
    // One file at a time within an install, so any overlap of the two would show in the gauge.
    std::jthread first([&] { a = ensure_java_runtime_serialized(folders, source(1), c, 17); });
    std::jthread second([&] { b = ensure_java_runtime_serialized(folders, source(1), c, 17); });
  }
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  // The caller that gets the lock second finds the runtime ready and needs no index of its own.
  EXPECT_EQ(server.count(kRuntimeIndexPath), 1u);
  EXPECT_EQ(server.max_in_flight(), 1);
}

// A slow download of one runtime holds up no launch whose runtime is ready, and its cancel ends the
// transfer in flight with no completion marker.
TEST_F(Install, AHeldRuntimeDownloadHoldsUpNoReadyRuntimeAndItsCancelEndsIt) {
  const auto ready = plant_runtime("java-runtime-gamma", 17);
  minimal_runtime("java-runtime-delta", 21);
  publish();
  const std::string held = file_route("java-runtime-delta", "lib/modules");
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The server's answer is held until the promise is set, which keeps this transfer open for as
  // long as the test needs.
  server.route(held, [released](const fakes::FakeRequest&) {
    released.wait();
    return fakes::FakeResponse{.body = "late"};
  });
  RuntimeSource slow = source();
  slow.cancel = CancelToken::own();
  std::expected<fsys::path, std::string> big;
  std::jthread installing([&] { big = ensure_java_runtime_serialized(folders, slow, "java-runtime-delta", 21); });
  while (server.count(held) == 0) std::this_thread::sleep_for(5ms);

  // Started only after the server has seen the held request, so the first install is certainly in
  // the middle of its transfer.
  auto other = std::async(std::launch::async, [&] {
    return ensure_java_runtime_serialized(folders, source(), "java-runtime-gamma", 17);
  });
  // The outcome is stored and asserted only after the cancel, the join and the release. An
  // assertion that returned here would leave threads waiting for an answer that never comes.
  const bool answered = other.wait_for(30s) == std::future_status::ready;
  slow.cancel.trip();
  // Joined before the server is released: the install must end through its cancel while the answer
  // is still held back.
  installing.join();
  release.set_value();
  ASSERT_TRUE(answered);
  auto exe = other.get();
  ASSERT_TRUE(exe) << exe.error();
  EXPECT_EQ(*exe, ready / "bin" / "java");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), kCancelledText);
  // A cancelled transfer is not treated as a failed attempt, so no second request follows.
  EXPECT_EQ(server.count(held), 1u);
  EXPECT_FALSE(fsys::exists(runtime_dir("java-runtime-delta", 21) / ".install-complete"));
}

TEST_F(Install, UnknownGameFolderFailsBeforeAnyLine) {
  const Folders none{};
  auto r = ensure_java_runtime(none, source(), "jre-legacy", 8, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Не удалось получить системную папку данных");
  // An unknown folder is an error of the lookup itself, not the empty result that means "no ready
  // runtime".
  EXPECT_FALSE(find_ready_java_runtime(none, "jre-legacy", 8));
  EXPECT_TRUE(seen_lines().empty());
}

}  // namespace
}  // namespace tarnwick::java
