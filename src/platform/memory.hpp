#pragma once
// The machine's installed memory, behind a seam so callers can be tested with any figure.
#include <cstdint>

namespace tarnwick::platform {

struct MemoryProbe {
  virtual ~MemoryProbe() = default;
  // Total physical memory in bytes as the system reports it; 0 when the query fails.
  virtual std::uint64_t total_physical_bytes() const = 0;
};

// The probe that asks the running system (sysinfo, /proc/meminfo as the fallback).
const MemoryProbe& system_memory();

// A probe that answers a fixed figure.
struct FixedMemory final : MemoryProbe {
  explicit FixedMemory(std::uint64_t bytes) : bytes(bytes) {}
  std::uint64_t total_physical_bytes() const override { return bytes; }
  std::uint64_t bytes;
};

}  // namespace tarnwick::platform
