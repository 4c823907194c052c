/*
 * Fetches a Forge installer from a fake server and checks when download_forge_installer accepts
 * it, retries or gives up. An answer must look like a jar by its status, type and size, is
 * unpacked if it is gzip, and must match the SHA-1 served beside it under the same URL with
 * ".sha1" added. The file is prepared as installer.part and renamed to installer.jar at the end.
 * Which of the two names remains after a failure depends on the step that failed, so the tests
 * list the folder as well as compare the error.
 */
#include "services/downloads/forge_installer.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>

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
using testing::names_in;
using testing::read_file;
using testing::write_file;

// Packs data as a bare gzip stream: the raw format adds no archive headers of its own around the
// single entry. The extra 4096 bytes leave room for input that does not compress and comes out
// slightly larger than it went in.
std::string gzip_of(std::string_view data) {
  std::string out(data.size() + 4096, '\0');
  std::size_t used = 0;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_raw(a);
  archive_write_open_memory(a, out.data(), out.size(), &used);
  archive_entry* e = archive_entry_new();
  archive_entry_set_filetype(e, AE_IFREG);
  archive_write_header(a, e);
  archive_write_data(a, data.data(), data.size());
  archive_entry_free(e);
  // Closing writes out the last compressed block and the gzip trailer, so the used size is final
  // only after this call.
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

class ForgeInstaller : public ::testing::Test {
 protected:
  void SetUp() override { download_cancel_flag() = false; }
  void TearDown() override { download_cancel_flag() = false; }

  // Passes the same address for both URL arguments and counts under the id forge-1.20.1. The hash
  // is looked up at this address plus ".sha1", so a test that expects success has to route that
  // path too.
  std::expected<std::uint64_t, std::string> get(std::string_view path) {
    return download_forge_installer(DownloadEnv{events.sink(), waits.fn(), {}}, client, server.url(path),
                                    server.url(path), target, "forge-1.20.1", counter);
  }
  std::vector<std::string> console() const { return events.console_lines(); }

  FakeServer server;
  http::Client client{http::shared_client_config()};
  testing::TempDir dir{"forge"};
  std::filesystem::path target = dir / "forge_installers" / "installer.jar";
  testing::EventLog events;
  testing::WaitLog waits;
  ByteCounter counter = new_byte_counter();
  // Large enough to pass for an installer: an answer of 999,999 bytes is taken for a missing
  // build, while this one has 1,200,000.
  const std::string jar = bytes_of(1'200'000, 4);
};

TEST_F(ForgeInstaller, AnswersThatMeanNoSuchBuild) {
  struct Case {
    const char* name;
    FakeResponse response;
    std::string error;
    std::string content_type_line;
    // One request is the default because these answers are final; only the busy statuses below
    // override it with six.
    std::size_t requests = 1;
  } cases[] = {
      {"HTML page", {.headers = {{"Content-Type", "text/html; charset=utf-8"}}, .body = std::string(1'500'000, 'h')},
       "Версия Forge не найдена", "[Forge] Content-Type installer: text/html; charset=utf-8"},
      // The console cannot show the header, but it still says HTML: no empty jar is kept.
      {"HTML page, a byte the console cannot show",
       {.headers = {{"Content-Type", "text/html; charset=\xe9"}}, .body = std::string(1'500'000, 'h')},
       "Версия Forge не найдена", "[Forge] Content-Type installer: <нет>"},
      {"999,999 bytes", {.headers = {{"Content-Type", "application/java-archive"}}, .body = std::string(999'999, 'j')},
       "Версия Forge не найдена", "[Forge] Content-Type installer: application/java-archive"},
      {"chunked", {.headers = {{"Transfer-Encoding", "chunked"}}, .body = "5\r\nhello\r\n0\r\n\r\n"},
       "Версия Forge не найдена", "[Forge] Content-Type installer: <нет>"},
      // A busy server is no missing build: asked again, then named.
      {"503", {.status = 503}, "HTTP 503 Service Unavailable при запросе Forge installer", "", 6},
      {"429", {.status = 429}, "HTTP 429 Too Many Requests при запросе Forge installer", "", 6},
      {"404", {.status = 404}, "Версия Forge не найдена", ""},
      {"403", {.status = 403, .body = "denied"}, "HTTP 403 Forbidden при запросе Forge installer", ""},
  };
  // No hash is routed for this path, and none of the expected errors speaks of one: these answers
  // are refused for what they are.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.seen.clear();
    server.clear_log();
    server.route("/i.jar", c.response);
    auto r = get("/i.jar");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(server.count("/i.jar"), c.requests);
    // An empty expected line means an empty console: the Content-Type is reported for successful
    // statuses only.
    EXPECT_EQ(console(), c.content_type_line.empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{c.content_type_line});
    EXPECT_TRUE(names_in(dir / "forge_installers").empty());
  }
  // Asking for identity tells the server not to compress the answer, so its Content-Length
  // describes the jar itself.
  for (const auto& r : server.requests()) EXPECT_EQ(r.header("Accept-Encoding"), "identity") << r.path;
}

TEST_F(ForgeInstaller, KeepsTheJarWithOneProgressEvent) {
  write_file(target, "old installer");
  server.route("/i.jar.sha1", FakeResponse{.body = hashing::sha1_hex(jar)});
  // The stray byte makes the header unprintable, and the console shows the placeholder instead.
  // The type still does not say HTML, so the jar is accepted.
  server.route("/i.jar", FakeResponse{.headers = {{"Content-Type", "application/java-archive\xff"}}, .body = jar});
  ASSERT_EQ(get("/i.jar"), jar.size());
  EXPECT_EQ(read_file(target), jar);
  EXPECT_EQ(console(), std::vector<std::string>{"[Forge] Content-Type installer: <нет>"});
  auto progress = events.payloads("download-progress");
  // Unlike the streamed downloads, an installer reports once, with downloaded and total both at
  // 1,200,000 and the bar already full.
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0], (nlohmann::json{{"version_id", "forge-1.20.1"}, {"downloaded", jar.size()},
                                         {"total", jar.size()}, {"percent", 100.0}}));
  EXPECT_EQ(*counter, jar.size());
  EXPECT_EQ(names_in(dir / "forge_installers"), std::vector<std::string>{"installer.jar"});
}

// Without Content-Length the bytes received decide: a whole jar sent in chunks is kept.
TEST_F(ForgeInstaller, AChunkedJarIsJudgedByWhatArrived) {
  std::string body;
  // Cuts the jar into twelve chunks of 100,000 bytes. Chunk sizes are written in hexadecimal, so
  // each size line reads 186a0.
  for (std::size_t at = 0; at < jar.size(); at += 100'000) {
    const std::string piece = jar.substr(at, 100'000);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    body += size + piece + "\r\n";
  }
  body += "0\r\n\r\n";
  server.route("/i.jar.sha1", FakeResponse{.body = hashing::sha1_hex(jar)});
  server.route("/i.jar", FakeResponse{.headers = {{"Transfer-Encoding", "chunked"}}, .body = body});
  ASSERT_EQ(get("/i.jar"), jar.size());
  EXPECT_EQ(read_file(target), jar);
  auto progress = events.payloads("download-progress");
  ASSERT_EQ(progress.size(), 1u);
  // With no length announced in advance, the total in the event is the number of bytes received.
  EXPECT_EQ(progress[0]["total"], jar.size());
}

TEST_F(ForgeInstaller, AGzipBodyIsUnpackedWhateverItsHeadersSay) {
  // The zeros shrink to almost nothing while the jar part hardly shrinks at all, so 4,200,000
  // bytes are sent as a little over a million.
  std::string padded = jar + std::string(3'000'000, '\0');  // compresses well below its own size
  const std::string packed = gzip_of(padded);
  // Guards the test's own premise: a packed body below the size limit would be refused as a
  // missing build before any unpacking.
  ASSERT_GE(packed.size(), 1'000'000u);
  // The published hash is that of the unpacked bytes, so unpacking has to come before the
  // comparison.
  server.route("/i.jar.sha1", FakeResponse{.body = hashing::sha1_hex(padded)});
  // No header mentions gzip here; the body's own first bytes have to give it away.
  server.route("/i.jar", FakeResponse{.body = packed});
  ASSERT_EQ(get("/i.jar"), padded.size());
  EXPECT_EQ(read_file(target), padded);
  auto p = events.payloads("download-progress").at(0);
  // The bytes counted are the unpacked ones, but they are measured against the smaller packed
  // length, so the percentage goes past a hundred. A display of it has to cope with that.
  EXPECT_GT(p.at("percent").get<double>(), 100.0);
}

// A gzip body unpacks no further than the limit: a few kilobytes of it could fill the memory.
TEST(ForgeInstallerGzip, UnpackingStopsAtTheLimit) {
  const std::string data(40'000, 'a');
  // The limit is inclusive: 40,000 bytes fit a limit of 40,000, and one less is an error that
  // names the limit.
  EXPECT_EQ(gunzip(gzip_of(data), data.size()), data);
  EXPECT_EQ(gunzip(gzip_of(data), data.size() - 1),
            std::unexpected(std::string("распакованные данные больше 39999 байт")));
  // Gzip streams may follow one another in one body. The limit covers their sum: each part of
  // 40,000 fits 79,999 by itself, but both together do not.
  EXPECT_EQ(gunzip(gzip_of(data) + gzip_of(data), 2 * data.size() - 1),
            std::unexpected(std::string("распакованные данные больше 79999 байт")));
  // A floor for the real limit, 64 MiB or 67,108,864 bytes, so that it cannot be lowered until
  // ordinary installers fail.
  EXPECT_GE(kMaxUnpackedInstallerBytes, 64u * 1024 * 1024);
}

TEST_F(ForgeInstaller, FailuresAfterTheHeadLeaveTheEmptyTemporaryFile) {
  std::string truncated_gzip = gzip_of(jar);
  // Cutting 100 bytes removes the 8-byte trailer and the end of the compressed data, so the stream
  // starts well and then stops short.
  truncated_gzip.resize(truncated_gzip.size() - 100);
  struct Case {
    const char* name;
    FakeResponse response;
    std::string error_prefix;
  } cases[] = {
      {"gzip signature, no gzip", {.body = "\x1f\x8b" + std::string(1'100'000, 'x')},
       "Ошибка распаковки gzip (Forge installer): "},
      {"gzip cut short", {.body = truncated_gzip}, "Ошибка распаковки gzip (Forge installer): "},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.route("/bad.jar", c.response);
    auto bad = get("/bad.jar");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().starts_with(c.error_prefix)) << bad.error();
    // Something must follow the prefix, so the cause of the unpacking failure is not lost.
    EXPECT_GT(bad.error().size(), c.error_prefix.size());
    // The part file has a fixed name without a process id, so the second case meets the one left
    // by the first and must cope with it.
    EXPECT_EQ(names_in(dir / "forge_installers"), std::vector<std::string>{"installer.part"});
    EXPECT_EQ(read_file(dir / "forge_installers" / "installer.part"), "");
  }
}

// A busy server or a reset on the first requests costs waits, not the install; a body that keeps
// breaking off is named, and its temporary file goes.
TEST_F(ForgeInstaller, BusyAnswersAndResetsAreAskedAgain) {
  server.route("/i.jar.sha1", FakeResponse{.body = hashing::sha1_hex(jar)});
  // Two busy answers and a body that breaks off share one count of attempts and one series of
  // waits, 1000, 2000 and 4000 ms; a different kind of failure does not start the series again.
  server.route_sequence("/i.jar", {{.status = 503}, {.status = 502}, {.body = jar, .cut_after = 300'000}, {.body = jar}});
  ASSERT_EQ(get("/i.jar"), jar.size());
  EXPECT_EQ(read_file(target), jar);
  EXPECT_EQ(waits.seen, testing::ms({1000, 2000, 4000}));
  EXPECT_EQ(names_in(dir / "forge_installers"), std::vector<std::string>{"installer.jar"});

  server.route("/cut.jar", FakeResponse{.body = jar, .cut_after = 300'000});
  auto cut = get("/cut.jar");
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("Ошибка чтения потока: ")) << cut.error();
  EXPECT_EQ(server.count("/cut.jar"), 6u);
  // The jar is the one installed by the first half of the test: six broken downloads of another
  // URL have not removed it.
  EXPECT_EQ(names_in(dir / "forge_installers"), std::vector<std::string>{"installer.jar"});
}

TEST_F(ForgeInstaller, AFailedRenameLeavesTheNewJarUnderThePartName) {
  fs::faults::ScopedClear clear;
  write_file(target, "old installer");
  server.route("/i.jar.sha1", FakeResponse{.body = hashing::sha1_hex(jar)});
  server.route("/i.jar", FakeResponse{.body = jar});
  // Only the rename is made to fail, so the body has already been received and its hash checked.
  fs::faults::inject(fs::faults::Op::rename, "installer.part", std::errc::permission_denied);
  auto r = get("/i.jar");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Не удалось переместить файл: " + std::make_error_code(std::errc::permission_denied).message());
  // The old jar is no longer there when the rename fails. The complete new one survives under the
  // part name, and the next check compares its content.
  EXPECT_EQ(names_in(dir / "forge_installers"), std::vector<std::string>{"installer.part"});
  EXPECT_EQ(read_file(dir / "forge_installers" / "installer.part"), jar);
}

TEST_F(ForgeInstaller, NoAnswerLeavesTheEmptyTemporaryFile) {
  std::string url;
  {
    // The server lives only inside this block, so the address was real a moment ago but nobody
    // answers there once the block ends.
    FakeServer gone;
    url = gone.url("/i.jar");
  }
  // Called directly because the fixture's helper would build the address from its own running
  // server.
  auto r = download_forge_installer(DownloadEnv{events.sink(), waits.fn(), {}}, client, url, url, target, "forge-1.20.1",
                                    counter);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Ошибка запроса Forge installer: ")) << r.error();
  EXPECT_EQ(read_file(dir / "forge_installers" / "installer.part"), "");
  // Five waits lie between six attempts; the last failure is returned without another wait.
  EXPECT_EQ(waits.seen, testing::ms({1000, 2000, 4000, 8000, 16000}));
}

TEST_F(ForgeInstaller, ACancelAfterTheBodyKeepsTheOldJar) {
  write_file(target, "old installer");
  // The flag is set while the server is answering, so the check made before the request has
  // already passed and a later one has to notice the cancel.
  server.route("/i.jar", [&](const fakes::FakeRequest&) {
    download_cancel_flag() = true;
    return FakeResponse{.body = jar};
  });
  auto r = get("/i.jar");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Загрузка отменена пользователем");
  EXPECT_EQ(read_file(target), "old installer");
  // The part file is removed on this path, so the folder looks as it did before the download.
  EXPECT_EQ(names_in(dir / "forge_installers"), std::vector<std::string>{"installer.jar"});
}

TEST_F(ForgeInstaller, TheJarMustMatchItsPublishedHash) {
  // The hash comes in the usual checksum-file form, digest, two spaces and file name, so only the
  // leading digest may be compared.
  server.route("/i.jar.sha1", FakeResponse{.body = hashing::sha1_hex(jar) + "  installer.jar\n"});
  // The first body has the right size but other content, which only the hash reveals. The single
  // wait of 800 ms is the mismatch schedule's first.
  server.route_sequence("/i.jar", {{.body = bytes_of(1'200'000, 5)}, {.body = jar}});
  ASSERT_EQ(get("/i.jar"), jar.size());
  EXPECT_EQ(waits.seen, testing::ms({800}));
  EXPECT_EQ(read_file(target), jar);

  // Wrong on every attempt: the hash error after six fetches, nothing kept.
  std::filesystem::remove(target);
  // The waits of the first half would otherwise stand in front of the five expected here.
  waits.seen.clear();
  server.route("/w.jar.sha1", FakeResponse{.body = hashing::sha1_hex(jar)});
  server.route("/w.jar", FakeResponse{.body = bytes_of(1'200'000, 6)});
  auto r = get("/w.jar");
  ASSERT_FALSE(r);
  // The error gives the final target's path, although the bytes were never placed there.
  EXPECT_EQ(r.error(), "SHA1 не совпал для " + target.string() + " (ожидалось " + hashing::sha1_hex(jar) +
                           ", получено " + hashing::sha1_hex(bytes_of(1'200'000, 6)) + ")");
  EXPECT_EQ(server.count("/w.jar"), 6u);
  EXPECT_EQ(waits.seen, testing::ms({800, 1600, 3200, 6400, 12800}));
  EXPECT_TRUE(names_in(dir / "forge_installers").empty());
}

TEST_F(ForgeInstaller, AJarWhoseHashCannotBeLearnedIsRefusedAndNotKept) {
  write_file(target, "old installer");
  server.route("/i.jar", FakeResponse{.body = jar});
  struct Case {
    const char* name;
    // A sequence with one entry keeps giving that answer, so the busy case gets 503 on all six
    // requests.
    std::vector<FakeResponse> sidecar;
    std::size_t sidecar_requests;
    std::vector<std::chrono::milliseconds> waits;
  } cases[] = {
      // A busy sidecar is asked as often as the jar is fetched, with the same waits; a missing one once.
      {"busy", {{.status = 503}}, 6, testing::ms({1000, 2000, 4000, 8000, 16000})},
      {"missing", {{.status = 404}}, 1, {}},
      {"an HTML page served with 200", {{.body = "<html>not found, but served with 200 anyway</html>"}}, 1, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.clear_log();
    waits.seen.clear();
    server.route_sequence("/i.jar.sha1", c.sidecar);
    auto r = get("/i.jar");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Не удалось получить контрольную сумму Forge installer (" + server.url("/i.jar") +
                             ".sha1): установщик не проверен и не будет запущен");
    EXPECT_EQ(server.count("/i.jar.sha1"), c.sidecar_requests);
    EXPECT_EQ(waits.seen, c.waits);
    // The jar itself could be fetched in all three cases, yet neither it nor a part file remains,
    // and the old installer keeps its content.
    EXPECT_EQ(names_in(dir / "forge_installers"), std::vector<std::string>{"installer.jar"});
    EXPECT_EQ(read_file(target), "old installer");
  }
  // A sidecar that comes on a later attempt is enough.
  server.route_sequence("/i.jar.sha1", {{.status = 503}, {.body = hashing::sha1_hex(jar)}});
  EXPECT_EQ(get("/i.jar"), jar.size());
  EXPECT_EQ(read_file(target), jar);
}

}  // namespace
}  // namespace tarnwick::downloads
