#include "core/zip.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "core/hashing.hpp"
#include "support/zip_fixture.hpp"

namespace tarnwick {
namespace {

using testing::RawZipEntry;
using testing::TempDir;
using testing::ZipMethod;
namespace stdfs = std::filesystem;

// Every file and folder below `root`, as "a/b" (folders with a trailing "/"), with the SHA-1 of
// each file's content.
std::map<std::string, std::string> tree(const stdfs::path& root) {
  std::map<std::string, std::string> out;
  if (!stdfs::exists(root)) return out;
  for (const auto& e : stdfs::recursive_directory_iterator(root)) {
    auto rel = stdfs::relative(e.path(), root).generic_string();
    if (e.is_directory()) out[rel + "/"] = "";
    else out[rel] = hashing::sha1_hex(*testing::read_file(e.path()));
  }
  return out;
}

std::string big_text() {
  std::string s;
  for (int i = 0; i < 20000; ++i) s += "line " + std::to_string(i) + " of a native library\n";
  return s;
}

TEST(ExtractJar, EveryCompressionMethodGivesTheExpectedTree) {
  TempDir tmp;
  const std::string big = big_text();
  std::vector<RawZipEntry> entries = {
      {.name = "META-INF/MANIFEST.MF", .data = "Manifest-Version: 1.0\n"},
      {.name = "META-INF/sig/CERT.RSA", .data = "sig"},
      {.name = "lib/", .data = ""},
      {.name = "stored.txt", .data = "plain", .method = ZipMethod::store},
      {.name = "lib/x64/native.so", .data = big, .method = ZipMethod::deflate},
      {.name = "bz.bin", .data = big, .method = ZipMethod::bzip2},
      {.name = "lzma.bin", .data = big, .method = ZipMethod::lzma},
      {.name = "xz.bin", .data = big, .method = ZipMethod::xz},
      {.name = "zstd.bin", .data = big, .method = ZipMethod::zstd},
      {.name = "META-INFO.txt", .data = "kept"},
      {.name = "meta-inf/lower.txt", .data = "kept too"},
      {.name = "win\\sub\\file.dll", .data = "backslashes separate"},
      {.name = "winfolder\\", .data = ""},  // read as "winfolder/": a folder entry
      {.name = "\xc3\xa9t\xc3\xa9.txt", .data = "utf8 name"},
      {.name = "cp\x81.txt", .data = "cp437 name", .utf8_flag = false},
  };
  testing::write_zip(tmp / "natives.jar", entries);

  ASSERT_TRUE(zip::extract_jar_to_dir(tmp / "natives.jar", tmp / "out").has_value());

  std::map<std::string, std::string> expected = {
      {"stored.txt", "plain"},
      {"lib/", ""},
      {"lib/x64/", ""},
      {"lib/x64/native.so", big},
      {"bz.bin", big},
      {"lzma.bin", big},
      {"xz.bin", big},
      {"zstd.bin", big},
      {"META-INFO.txt", "kept"},
      {"meta-inf/", ""},
      {"meta-inf/lower.txt", "kept too"},
      {"win/", ""},
      {"win/sub/", ""},
      {"win/sub/file.dll", "backslashes separate"},
      {"\xc3\xa9t\xc3\xa9.txt", "utf8 name"},
      {"cp\xc3\xbc.txt", "cp437 name"},
  };
  for (auto& [name, content] : expected) {
    if (!name.ends_with('/')) content = hashing::sha1_hex(content);
  }
  EXPECT_EQ(tree(tmp / "out"), expected);
}

TEST(ExtractJar, NamesThatWouldLeaveTheTargetAreSkipped) {
  TempDir tmp;
  std::vector<RawZipEntry> entries = {
      {.name = "../outside.dll", .data = "x"},
      {.name = "..\\outside2.dll", .data = "x"},  // one name to Linux, an escape to Windows
      {.name = "a/../../up.dll", .data = "x"},
      {.name = "ok\\..\\..\\up2.dll", .data = "x"},
      {.name = "/abs.dll", .data = "x"},
      {.name = "\\root.dll", .data = "x"},
      {.name = "\\\\server\\share\\unc.dll", .data = "x"},
      {.name = "C:/drive.dll", .data = "x"},
      {.name = "C:drive2.dll", .data = "x"},
      {.name = "d:\\drive3.dll", .data = "x"},
      {.name = "..", .data = "x"},
      {.name = "good.dll", .data = "good"},
  };
  testing::write_zip(tmp / "evil.jar", entries);
  ASSERT_TRUE(zip::extract_jar_to_dir(tmp / "evil.jar", tmp / "a" / "b" / "out").has_value());

  EXPECT_EQ(tree(tmp / "a" / "b" / "out"), (std::map<std::string, std::string>{{"good.dll", hashing::sha1_hex("good")}}));
  // Nothing appeared anywhere else.
  std::set<std::string> top;
  for (const auto& e : stdfs::recursive_directory_iterator(tmp.path())) top.insert(stdfs::relative(e.path(), tmp.path()).generic_string());
  EXPECT_EQ(top, (std::set<std::string>{"a", "a/b", "a/b/out", "a/b/out/good.dll", "evil.jar"}));
}

TEST(ExtractJar, ReplacesExistingFilesAndDeletesNothing) {
  TempDir tmp;
  testing::write_file(tmp / "out" / "lib.so", "old content that is longer");
  testing::write_file(tmp / "out" / "keep.txt", "untouched");
  testing::write_zip(tmp / "j.jar", {{.name = "lib.so", .data = "new"}});
  ASSERT_TRUE(zip::extract_jar_to_dir(tmp / "j.jar", tmp / "out").has_value());
  EXPECT_EQ(*testing::read_file(tmp / "out" / "lib.so"), "new");
  EXPECT_EQ(*testing::read_file(tmp / "out" / "keep.txt"), "untouched");
}

TEST(ExtractJar, ArchivesWithNothingToExtractCreateNothing) {
  TempDir tmp;
  testing::write_zip(tmp / "empty.jar", {});
  testing::write_zip(tmp / "dirs.jar", {{.name = "a/", .data = ""}, {.name = "META-INF/MANIFEST.MF", .data = "m"}});
  EXPECT_TRUE(zip::extract_jar_to_dir(tmp / "empty.jar", tmp / "out1").has_value());
  EXPECT_TRUE(zip::extract_jar_to_dir(tmp / "dirs.jar", tmp / "out2").has_value());
  EXPECT_FALSE(stdfs::exists(tmp / "out1"));
  EXPECT_FALSE(stdfs::exists(tmp / "out2"));
}

TEST(ExtractJar, Failures) {
  TempDir tmp;
  testing::write_file(tmp / "text.jar", "this is not a zip archive at all");
  testing::write_zip(tmp / "crc.jar", {{.name = "first.txt", .data = "fine"},
                                       {.name = "broken.txt", .data = "content", .method = ZipMethod::store, .bad_crc = true},
                                       {.name = "never.txt", .data = "x"}});
  testing::write_zip(tmp / "crc-deflate.jar", {{.name = "broken.txt", .data = big_text(), .bad_crc = true}});
  testing::write_zip(tmp / "enc.jar", {{.name = "secret.txt", .data = "x", .method = ZipMethod::store, .encrypted = true}});

  auto missing = zip::extract_jar_to_dir(tmp / "missing.jar", tmp / "o0");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Не удалось открыть jar: No such file or directory");

  auto text = zip::extract_jar_to_dir(tmp / "text.jar", tmp / "o1");
  ASSERT_FALSE(text);
  EXPECT_TRUE(text.error().starts_with("Ошибка zip: ")) << text.error();

  auto crc = zip::extract_jar_to_dir(tmp / "crc.jar", tmp / "o2");
  ASSERT_FALSE(crc);
  EXPECT_TRUE(crc.error().starts_with("Ошибка копирования: ")) << crc.error();
  EXPECT_NE(crc.error().find("CRC"), std::string::npos) << crc.error();
  EXPECT_EQ(*testing::read_file(tmp / "o2" / "first.txt"), "fine");  // what was written stays
  EXPECT_FALSE(stdfs::exists(tmp / "o2" / "never.txt"));             // the first error ends it

  auto crc2 = zip::extract_jar_to_dir(tmp / "crc-deflate.jar", tmp / "o3");
  ASSERT_FALSE(crc2);
  EXPECT_TRUE(crc2.error().starts_with("Ошибка копирования: ")) << crc2.error();

  auto enc = zip::extract_jar_to_dir(tmp / "enc.jar", tmp / "o4");
  ASSERT_FALSE(enc);
  EXPECT_TRUE(enc.error().starts_with("Ошибка чтения entry: ")) << enc.error();
  EXPECT_FALSE(stdfs::exists(tmp / "o4" / "secret.txt"));

  // A folder where the file should go.
  stdfs::create_directories(tmp / "o5" / "first.txt");
  auto blocked = zip::extract_jar_to_dir(tmp / "crc.jar", tmp / "o5");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("Ошибка создания файла: ")) << blocked.error();
}

// Another process that maps `path` and, once told to, reports whether its mapping still holds
// `expected`: the stand-in for a running game that has loaded a native library.
class MappingProcess {
 public:
  MappingProcess(const stdfs::path& path, const std::string& expected) {
    int ready[2], go[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(go), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      const int fd = ::open(path.c_str(), O_RDONLY);
      void* map = fd < 0 ? MAP_FAILED : ::mmap(nullptr, expected.size(), PROT_READ, MAP_SHARED, fd, 0);
      const char mark = map == MAP_FAILED ? 'n' : 'y';
      (void)!::write(ready[1], &mark, 1);
      char c;
      (void)!::read(go[0], &c, 1);
      const bool same = map != MAP_FAILED && std::memcmp(map, expected.data(), expected.size()) == 0;
      ::_exit(same ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(go[0]);
    go_ = go[1];
    char mark = 0;
    EXPECT_EQ(::read(ready[0], &mark, 1), 1);
    EXPECT_EQ(mark, 'y');
    ::close(ready[0]);
  }
  // Whether the mapping still showed the old bytes after the extraction.
  bool still_sees_old_bytes() {
    (void)!::write(go_, "g", 1);
    ::close(go_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
};

TEST(ExtractJar, NativesUnderARunningGameAreReplacedBesideItsMappingOrLeftAsTheyAre) {
  TempDir tmp;
  const std::string old_bytes = big_text();
  const std::string new_bytes = "a newer build of the library\n" + big_text();
  testing::write_zip(tmp / "old.jar", {{.name = "liblwjgl.so", .data = old_bytes}, {.name = "other.so", .data = "x"}});
  testing::write_zip(tmp / "new.jar", {{.name = "liblwjgl.so", .data = new_bytes}, {.name = "other.so", .data = "x"}});
  const stdfs::path out = tmp / "natives";
  ASSERT_TRUE(zip::extract_jar_to_dir(tmp / "old.jar", out));
  const stdfs::path so = out / "liblwjgl.so";
  struct stat before {};
  ASSERT_EQ(::stat(so.c_str(), &before), 0);

  // The same bytes again: the file the game has mapped is not touched at all.
  {
    MappingProcess game(so, old_bytes);
    ASSERT_TRUE(zip::extract_jar_to_dir(tmp / "old.jar", out));
    struct stat after {};
    ASSERT_EQ(::stat(so.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_TRUE(game.still_sees_old_bytes());
  }
  // New bytes: they arrive under the name as a whole new file; the mapping keeps the old ones.
  {
    MappingProcess game(so, old_bytes);
    ASSERT_TRUE(zip::extract_jar_to_dir(tmp / "new.jar", out));
    EXPECT_TRUE(game.still_sees_old_bytes());
  }
  EXPECT_EQ(*testing::read_file(so), new_bytes);
  EXPECT_EQ(tree(out), (std::map<std::string, std::string>{{"liblwjgl.so", hashing::sha1_hex(new_bytes)},
                                                           {"other.so", hashing::sha1_hex("x")}}));  // no temporary file
  // A file that differs only after its first bytes, or is longer, is replaced as well.
  testing::write_file(so, new_bytes + "tail");
  ASSERT_TRUE(zip::extract_jar_to_dir(tmp / "new.jar", out));
  EXPECT_EQ(*testing::read_file(so), new_bytes);
  std::string late = new_bytes;
  late.back() = '!';
  testing::write_file(so, late);
  ASSERT_TRUE(zip::extract_jar_to_dir(tmp / "new.jar", out));
  EXPECT_EQ(*testing::read_file(so), new_bytes);
}

TEST(ZipWriter, RoundTripKeepsNamesTimesModesAndOrder) {
  TempDir tmp;
  const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  {
    auto w = zip::Writer::create(tmp / "out.zip", 9);
    ASSERT_TRUE(w);
    testing::write_file(tmp / "src.bin", big_text());
    ASSERT_TRUE(w->add_directory("dir", {.mtime = when}));
    ASSERT_TRUE(w->add_bytes("dir/\xc3\xa9.txt", "accent", {.mtime = when, .mode = 0600}));
    ASSERT_TRUE(w->add_file("dir/src.bin", tmp / "src.bin", {.mtime = when, .mode = 0755}));
    ASSERT_TRUE(w->add_bytes("stored.txt", "as is", {.mtime = when, .store = true}));
    ASSERT_TRUE(w->finish());
  }
  auto r = zip::Reader::open(tmp / "out.zip");
  ASSERT_TRUE(r);
  std::vector<std::string> names;
  for (;;) {
    auto e = r->next();
    ASSERT_TRUE(e) << e.error();
    if (!*e) break;
    names.push_back((*e)->name);
    EXPECT_EQ((*e)->mtime, 1700000000);
    std::string content;
    ASSERT_TRUE(r->read_data([&](std::string_view c) -> std::expected<void, std::string> {
      content.append(c);
      return {};
    }));
    if ((*e)->name == "dir/\xc3\xa9.txt") {
      EXPECT_EQ(content, "accent");
      EXPECT_EQ((*e)->mode, 0600u);
    }
    if ((*e)->name == "dir/src.bin") {
      EXPECT_EQ(content, big_text());
      EXPECT_EQ((*e)->mode, 0755u);
    }
    if ((*e)->name == "dir/") {
      EXPECT_TRUE((*e)->is_directory);
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"dir/", "dir/\xc3\xa9.txt", "dir/src.bin", "stored.txt"}));
  // Level 9 deflate really compresses.
  EXPECT_LT(stdfs::file_size(tmp / "out.zip"), big_text().size() / 3);
}

// An entry taken into memory whole is held only up to the limit: a few kilobytes of bzip2 can
// unpack to gigabytes.
TEST(ZipReader, ReadWholeRefusesAnEntryPastTheLimit) {
  TempDir tmp;
  {
    auto w = zip::Writer::create(tmp / "big.zip");
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->add_bytes("manifest.json", big_text()));
    ASSERT_TRUE(w->finish());
  }
  for (const auto& [limit, fits] : {std::pair{big_text().size(), true}, std::pair{big_text().size() - 1, false}}) {
    auto r = zip::Reader::open(tmp / "big.zip");
    ASSERT_TRUE(r);
    auto e = r->next();
    ASSERT_TRUE(e && *e);
    auto whole = r->read_whole(limit);
    if (fits) {
      ASSERT_TRUE(whole) << whole.error();
      EXPECT_EQ(*whole, big_text());
    } else {
      ASSERT_FALSE(whole);
      EXPECT_EQ(whole.error(), "запись слишком велика");
    }
  }
}

// An entry that unpacks to more than its headers state is refused once it passes that size, before
// the excess is handed on: the consumer never sees more than the archive admitted to. An entry that
// states more than it holds still fails at its end, as before.
TEST(ZipReader, AnEntryIsNeverReadPastItsStatedSize) {
  TempDir tmp;
  const std::string big(3u << 20, 'a');  // several of the reader's blocks
  for (auto method : {ZipMethod::store, ZipMethod::deflate, ZipMethod::bzip2, ZipMethod::zstd}) {
    SCOPED_TRACE(static_cast<int>(method));
    testing::write_zip(tmp / "lie.zip", {{.name = "big.bin", .data = big, .method = method, .stated_size = 10},
                                        {.name = "short.bin", .data = "0123456789", .method = method, .stated_size = 1000}});
    auto r = zip::Reader::open(tmp / "lie.zip");
    ASSERT_TRUE(r);
    for (const auto& [name, delivered_at_most, error] :
         {std::tuple{"big.bin", std::size_t{10}, "запись больше заявленного размера (10 байт)"},
          std::tuple{"short.bin", std::size_t{10}, ""}}) {
      auto e = r->next();
      ASSERT_TRUE(e && *e);
      EXPECT_EQ((*e)->name, name);
      std::size_t delivered = 0;
      auto read = r->read_data([&](std::string_view chunk) -> std::expected<void, std::string> {
        delivered += chunk.size();
        return {};
      });
      ASSERT_FALSE(read);
      if (*error) {
        EXPECT_EQ(read.error(), error);
      }
      EXPECT_LE(delivered, delivered_at_most);
    }
  }
}

TEST(ExtractJar, AnEntryLargerThanItStatesIsRefusedAndNotLeftBehind) {
  TempDir tmp;
  testing::write_zip(tmp / "bomb.jar", {{.name = "first.txt", .data = "fine"},
                                        {.name = "lib/bomb.so", .data = std::string(3u << 20, '\0'), .method = ZipMethod::bzip2, .stated_size = 4},
                                        {.name = "never.txt", .data = "x"}});
  auto r = zip::extract_jar_to_dir(tmp / "bomb.jar", tmp / "out");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Ошибка копирования: запись больше заявленного размера (4 байт)");
  EXPECT_EQ(tree(tmp / "out"), (std::map<std::string, std::string>{{"first.txt", hashing::sha1_hex("fine")}, {"lib/", ""}}));
}

}  // namespace
}  // namespace tarnwick
