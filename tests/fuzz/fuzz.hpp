#pragma once
// What the fuzz targets share: the entry point every target defines, the checks that stop a run
// with a report, the record round trip, and a scratch folder emptied for every input.
//
// A target is one function over bytes that calls the launcher's own reader the way the launcher
// calls it. fuzz_main.cpp drives it: under AFL++ from the fuzzer's shared memory, otherwise over
// the files named on its command line (the corpus replay).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
#define TW_FUZZ_TARGET extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)

namespace tarnwick::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A broken promise of the reader: reported like a sanitizer finding, so the fuzzer keeps the input.
[[noreturn]] inline void fail(std::string_view what) {
  std::fprintf(stderr, "[fuzz] %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}
inline void check(bool ok, std::string_view what) {
  if (!ok) fail(what);
}

// Reads T from the text as the launcher reads its files and answers (UTF-8 first, then the strict
// reader). A record that reads must be written back, pretty and compact, to a text that reads to
// the same record: otherwise the launcher's next save loses or breaks what it has just read.
template <class T>
void record_round_trip(std::string_view text) {
  if (!text::is_valid_utf8(text)) return;
  auto record = json::from_text<T>(text);
  if (!record) return;
  const std::string pretty = json::to_pretty(*record);
  auto again = json::from_text<T>(pretty);
  if (!again) fail("the pretty form of a record that read does not read back: " + again.error());
  check(json::to_pretty(*again) == pretty, "the pretty form of a record changes when read and written again");
  auto compact = json::from_text<T>(json::to_compact(*record));
  if (!compact) fail("the compact form of a record that read does not read back: " + compact.error());
  check(json::to_pretty(*compact) == pretty, "the compact form of a record reads to another record");
}

// One folder for the whole run (below TMPDIR, which scripts/fuzz points into memory), emptied
// before every input, so each input starts from nothing and the run leaves nothing behind.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) fail("no scratch folder");
    root_ = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // The folder, emptied.
  const std::filesystem::path& fresh() {
    std::error_code ec;
    for (const auto& child : std::filesystem::directory_iterator(root_, ec)) std::filesystem::remove_all(child.path(), ec);
    return root_;
  }

 private:
  std::filesystem::path root_;
};

// Writes the bytes to `path`, whole.
void write_bytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tarnwick::fuzz
