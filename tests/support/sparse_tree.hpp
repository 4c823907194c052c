#pragma once
// A folder tree of large sparse files for tests of moves and copies: each large file holds 2 MiB of
// bytes particular to it at its start and 1 MiB at its end, with a hole between, so gigabytes cost a
// few megabytes of disk and a copy that drops or tears any part of a file is seen.
//
//   SparseTree tree;
//   tree.add("libraries/big.jar", 512ull << 20);   // a sparse file
//   tree.add("options.txt", 0, "fov:70");          // a small file with this text
//   ASSERT_TRUE(tree.write(old_dir));
//   EXPECT_TRUE(tree.matches(new_dir));
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::testing {

class SparseTree {
 public:
  static constexpr std::uint64_t head = 2ull << 20, tail = 1ull << 20;

  // A sparse file of `size` bytes (at least head + tail), or, with `size` 0, a file holding `text`.
  void add(std::string relative, std::uint64_t size, std::string text = "") {
    entries_.push_back({std::move(relative), size, std::move(text)});
  }

  bool write(const std::filesystem::path& root) const {
    for (const auto& e : entries_) {
      const auto path = root / e.relative;
      std::filesystem::create_directories(path.parent_path());
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) return false;
      bool ok = true;
      if (e.size == 0) {
        ok = ::pwrite(fd, e.text.data(), e.text.size(), 0) == static_cast<ssize_t>(e.text.size());
      } else {
        const std::string first = bytes_of(e, 0, head), last = bytes_of(e, e.size - tail, tail);
        ok = ::ftruncate(fd, static_cast<off_t>(e.size)) == 0 &&
             ::pwrite(fd, first.data(), first.size(), 0) == static_cast<ssize_t>(first.size()) &&
             ::pwrite(fd, last.data(), last.size(), static_cast<off_t>(e.size - tail)) == static_cast<ssize_t>(last.size());
      }
      ::close(fd);
      if (!ok) return false;
    }
    return true;
  }

  std::uint64_t total_bytes() const {
    std::uint64_t total = 0;
    for (const auto& e : entries_) total += e.size != 0 ? e.size : e.text.size();
    return total;
  }

  enum class State { missing, whole, torn };

  // What stands under the entry's name below `root`.
  State state(const std::filesystem::path& root, const std::string& relative) const {
    for (const auto& e : entries_)
      if (e.relative == relative) return state_of(root / e.relative, e);
    return State::missing;
  }

  // Every entry stands whole below `root`.
  ::testing::AssertionResult matches(const std::filesystem::path& root) const {
    for (const auto& e : entries_)
      if (state_of(root / e.relative, e) != State::whole)
        return ::testing::AssertionFailure() << e.relative << " is not whole below " << root;
    return ::testing::AssertionSuccess();
  }

  // Every entry stands whole below `a` or `b`, and nothing torn stands under an entry's name.
  ::testing::AssertionResult whole_in_one_of(const std::filesystem::path& a, const std::filesystem::path& b) const {
    for (const auto& e : entries_) {
      const State x = state_of(a / e.relative, e), y = state_of(b / e.relative, e);
      if (x == State::torn || y == State::torn) return ::testing::AssertionFailure() << e.relative << " is torn";
      if (x != State::whole && y != State::whole) return ::testing::AssertionFailure() << e.relative << " is lost";
    }
    return ::testing::AssertionSuccess();
  }

  // The disk space the entries take below `root`.
  std::uint64_t allocated_bytes(const std::filesystem::path& root) const {
    std::uint64_t total = 0;
    for (const auto& e : entries_) {
      struct stat st {};
      if (::stat((root / e.relative).c_str(), &st) == 0) total += static_cast<std::uint64_t>(st.st_blocks) * 512;
    }
    return total;
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : entries_) out.push_back(e.relative);
    return out;
  }

 private:
  struct Entry {
    std::string relative;
    std::uint64_t size;
    std::string text;
  };

  static std::string bytes_of(const Entry& e, std::uint64_t offset, std::uint64_t length) {
    std::mt19937_64 random(std::hash<std::string>{}(e.relative) ^ offset);
    std::string out(length, '\0');
    for (std::uint64_t i = 0; i < length; i += 8) {
      const std::uint64_t v = random();
      for (std::uint64_t k = 0; k < 8 && i + k < length; ++k) out[i + k] = static_cast<char>(v >> (8 * k));
    }
    return out;
  }

  static State state_of(const std::filesystem::path& path, const Entry& e) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return State::missing;
    struct stat st {};
    const std::uint64_t size = e.size != 0 ? e.size : e.text.size();
    bool whole = ::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) == size;
    const auto read_is = [&](std::uint64_t at, const std::string& expected) {
      std::string got(expected.size(), '\0');
      return ::pread(fd, got.data(), got.size(), static_cast<off_t>(at)) == static_cast<ssize_t>(got.size()) &&
             got == expected;
    };
    if (whole && e.size == 0) whole = read_is(0, e.text);
    if (whole && e.size != 0)
      whole = read_is(0, bytes_of(e, 0, head)) && read_is(e.size - tail, bytes_of(e, e.size - tail, tail)) &&
              read_is(e.size / 2, std::string(4096, '\0'));
    ::close(fd);
    return whole ? State::whole : State::torn;
  }

  std::vector<Entry> entries_;
};

// How many files below `root` have `part` in their names.
inline std::size_t files_named_like(const std::filesystem::path& root, std::string_view part) {
  std::size_t n = 0;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().native().find(part) != std::string::npos) ++n;
  return n;
}

}  // namespace tarnwick::testing
