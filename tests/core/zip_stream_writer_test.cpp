#include "core/zip_stream_writer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/hashing.hpp"
#include "core/zip.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::zip {
namespace {

std::vector<std::pair<std::string, std::string>> read_all(const std::filesystem::path& p) {
  std::vector<std::pair<std::string, std::string>> out;
  auto r = Reader::open(p);
  EXPECT_TRUE(r);
  if (!r) return out;
  while (true) {
    auto e = r->next();
    EXPECT_TRUE(e) << e.error();
    if (!e || !*e) break;
    std::string data;
    auto ok = r->read_data([&](std::string_view c) -> std::expected<void, std::string> {
      data.append(c);
      return {};
    });
    EXPECT_TRUE(ok) << ok.error();
    out.emplace_back((*e)->name, std::move(data));
  }
  return out;
}

std::string noise(std::size_t n) {
  std::mt19937 gen(7);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// A discarded entry leaves nothing behind, whether its bytes were still buffered or already in
// the file (an incompressible entry past the writer's buffer).
TEST(ZipStreamWriter, DiscardedEntriesLeaveNothing) {
  testing::TempDir dir{"zipw"};
  for (std::size_t dropped_size : {std::size_t{10}, std::size_t{3} << 20}) {
    const auto path = dir / ("a" + std::to_string(dropped_size) + ".zip");
    auto w = StreamWriter::create(path, 6, std::chrono::system_clock::now(), Utf8Flag::non_ascii);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->begin_entry("first"));
    ASSERT_TRUE(w->write("one"));
    ASSERT_TRUE(w->end_entry());
    ASSERT_TRUE(w->begin_entry("dropped"));
    ASSERT_TRUE(w->write(noise(dropped_size)));
    ASSERT_TRUE(w->discard_entry());
    ASSERT_TRUE(w->begin_entry("last"));
    ASSERT_TRUE(w->write("three"));
    ASSERT_TRUE(w->end_entry());
    ASSERT_TRUE(w->finish());
    EXPECT_EQ(read_all(path), (std::vector<std::pair<std::string, std::string>>{{"first", "one"}, {"last", "three"}}));
    EXPECT_LT(std::filesystem::file_size(path), 1000u);
  }
}

std::string golden_noise(std::size_t n) {
  std::mt19937 gen(11);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

bool write_fixed(const std::filesystem::path& path, Utf8Flag utf8, std::uint64_t expected_big = 0) {
  const auto mtime = std::chrono::system_clock::time_point(std::chrono::seconds(1765000000));
  auto w = StreamWriter::create(path, 6, mtime, utf8);
  if (!w) return false;
  const std::pair<std::string, std::string> entries[] = {
      {"tarnwick-backup.json", "{\n  \"version\": 1\n}"},
      {"mods/big.jar", golden_noise(3u << 20)},  // past the writer's buffer: its header is patched in the file
      {"empty.txt", ""},
      {"saves/Мир/level.dat", std::string(200000, 'a')},
  };
  for (const auto& [name, data] : entries) {
    const std::uint64_t expected = name == "mods/big.jar" ? expected_big : data.size();
    if (!w->begin_entry(name, expected) || !w->write(data) || !w->end_entry()) return false;
  }
  return static_cast<bool>(w->finish());
}

// Archives that need no 64-bit field are written byte for byte as before ZIP64 entries existed
// (the hashes are those of the writer without them); an entry announced as larger than 32 bits
// hold gets a ZIP64 local header and central record that other tools read.
TEST(ZipStreamWriter, Zip64OnlyWhereAValueMayNotFit) {
  testing::TempDir dir{"zipw"};
  ASSERT_TRUE(write_fixed(dir / "a.zip", Utf8Flag::always));
  ASSERT_TRUE(write_fixed(dir / "b.zip", Utf8Flag::non_ascii));
  EXPECT_EQ(*hashing::compute_file_sha1(dir / "a.zip"), "6c29d6a95b57f69cf1dba6b2e0d5df03e9bf7133");
  EXPECT_EQ(*hashing::compute_file_sha1(dir / "b.zip"), "74fcdbaa124b707a145a9210f953cc738f69a9ac");

  ASSERT_TRUE(write_fixed(dir / "c.zip", Utf8Flag::always, std::uint64_t{5} << 30));
  const std::string bytes = *testing::read_file(dir / "c.zip");
  EXPECT_NE(bytes.find(std::string("\x01\x00\x10\x00", 4)), std::string::npos);  // the local ZIP64 extra
  EXPECT_EQ(std::system(("unzip -tq '" + (dir / "c.zip").string() + "' >/dev/null").c_str()), 0);
  auto entries = read_all(dir / "c.zip");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[1].second, golden_noise(3u << 20));
}

TEST(ZipStreamWriter, DiscardNeedsAnOpenEntry) {
  testing::TempDir dir{"zipw"};
  auto w = StreamWriter::create(dir / "x.zip", 6, std::chrono::system_clock::now());
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->discard_entry());
  EXPECT_TRUE(w->broken());
  EXPECT_FALSE(w->begin_entry("a"));
}

}  // namespace
}  // namespace tarnwick::zip
