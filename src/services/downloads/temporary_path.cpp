// The temporary name a download writes to beside its target; apart from the download itself, so
// the writers that share the name (pack overrides, installers, the updater) need nothing else of it.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "core/str_cat.hpp"
#include "services/downloads/download_file.hpp"

namespace tarnwick::downloads {

namespace stdfs = std::filesystem;

stdfs::path temporary_download_path(const stdfs::path& target) {
  // Nanoseconds since 1970, kept strictly increasing within the process so two downloads of one
  // target started in the same clock tick still get files of their own.
  static std::atomic<std::uint64_t> last{0};
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  std::uint64_t now = since.count() < 0
                          ? 0
                          : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
  std::uint64_t prev = last.load();
  std::uint64_t mine = 0;
  do {
    mine = std::max(now, prev + 1);
  } while (!last.compare_exchange_weak(prev, mine));
  stdfs::path p = target;
  p.replace_extension(str_cat("part-", static_cast<long long>(::getpid()), "-", mine));
  return p;
}

}  // namespace tarnwick::downloads
