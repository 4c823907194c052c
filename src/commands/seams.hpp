#pragma once
// Injected seams that command groups pass to their services: the system's opener, the memory probe
// and the time a command runs at.
#include <chrono>

#include "commands/row.hpp"
#include "platform/memory.hpp"
#include "platform/opener.hpp"

namespace tarnwick::commands {

template <>
struct Inject<platform::Opener> {
  static const platform::Opener& get(Env&, const Call&) { return platform::system_opener(); }
};

template <>
struct Inject<platform::MemoryProbe> {
  static const platform::MemoryProbe& get(Env&, const Call&) { return platform::system_memory(); }
};

template <>
struct Inject<std::chrono::system_clock::time_point> {
  static std::chrono::system_clock::time_point get(Env&, const Call&) { return std::chrono::system_clock::now(); }
};

}  // namespace tarnwick::commands
