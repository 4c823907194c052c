// The driver of a fuzz target. In the AFL build (TARNWICK_FUZZ_AFL) it runs the file afl-fuzz names
// again and again in one process (afl_runtime.cpp). Otherwise it is the corpus replay: every file
// named, and every file inside every folder named, goes through the target once; a sanitizer report
// or a broken check ends the run with a failure, and an input that takes longer than a second is
// named on stderr.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz.hpp"

namespace tarnwick::fuzz {

void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) fail("cannot write " + path.string());
}

}  // namespace tarnwick::fuzz

namespace {

std::string read_input(const std::filesystem::path& input) {
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", input.c_str());
    std::exit(2);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void run(const std::string& bytes) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

#ifdef TARNWICK_FUZZ_AFL

namespace tarnwick::fuzz {
void afl_start();
bool afl_loop(unsigned count);
}  // namespace tarnwick::fuzz

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s INPUT (afl-fuzz ... -- %s @@)\n", argv[0], argv[0]);
    return 2;
  }
  tarnwick::fuzz::afl_start();
  while (tarnwick::fuzz::afl_loop(10000)) run(read_input(argv[1]));
  return 0;
}

#else

int main(int argc, char** argv) {
  namespace stdfs = std::filesystem;
  std::vector<stdfs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const stdfs::path arg = argv[i];
    if (stdfs::is_directory(arg)) {
      for (const auto& entry : stdfs::recursive_directory_iterator(arg))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    } else {
      inputs.push_back(arg);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  for (const auto& input : inputs) {
    const std::string bytes = read_input(input);
    std::fprintf(stderr, "input: %s\n", input.c_str());  // names the input that a report follows
    const auto start = std::chrono::steady_clock::now();
    run(bytes);
    const auto took = std::chrono::steady_clock::now() - start;
    if (took > std::chrono::seconds(1))
      std::fprintf(stderr, "slow: %s took %lld ms\n", input.c_str(),
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  }
  std::printf("%s: %zu inputs\n", stdfs::path(argv[0]).filename().c_str(), inputs.size());
  return 0;
}

#endif
