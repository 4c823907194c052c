/*
 * Reports the installed memory through one shared probe that asks sysinfo first and reads
 * /proc/meminfo only when that yields 0.
 */
#include "platform/memory.hpp"

#include <sys/sysinfo.h>

#include <cstdio>
#include <cstring>

namespace tarnwick::platform {
namespace {

std::uint64_t from_sysinfo() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  const std::uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
  // totalram counts units of mem_unit bytes: 4194304 units of 4096 give 17179869184 bytes.
  // Widening before the multiplication keeps the product from overflowing where unsigned long has
  // 32 bits.
  return static_cast<std::uint64_t>(info.totalram) * unit;
}

std::uint64_t from_meminfo() {
  std::FILE* f = std::fopen("/proc/meminfo", "re");
  if (f == nullptr) return 0;
  char line[256];
  std::uint64_t result = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    unsigned long long kib = 0;
    if (std::sscanf(line, "MemTotal: %llu kB", &kib) == 1) {
      // The kernel's "kB" here means 1024 bytes.
      result = static_cast<std::uint64_t>(kib) * 1024;
      break;
    }
  }
  std::fclose(f);
  return result;
}

struct SystemMemory final : MemoryProbe {
  std::uint64_t total_physical_bytes() const override {
    const std::uint64_t bytes = from_sysinfo();
    return bytes != 0 ? bytes : from_meminfo();
  }
};

}  // namespace

const MemoryProbe& system_memory() {
  static const SystemMemory probe;
  return probe;
}

}  // namespace tarnwick::platform
