#include "core/zip_stream_writer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <utility>
#include <vector>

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
