#pragma once
// Injected seams that more than one command group passes to its services: the system's opener.
#include "commands/row.hpp"
#include "platform/opener.hpp"

namespace tarnwick::commands {

template <>
struct Inject<platform::Opener> {
  static const platform::Opener& get(Env&, const Call&) { return platform::system_opener(); }
};

}  // namespace tarnwick::commands
