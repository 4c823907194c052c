#pragma once
// Every command group the launcher has, and every event it sends. The tables are built once, in
// registry.cpp, so that a file asking for them does not compile every command's row again: a new
// group is one header with its `commands` table and one entry there.
#include <span>

#include "commands/dispatcher.hpp"
#include "commands/row.hpp"

namespace tarnwick::commands {

extern const std::span<const CommandGroup> builtin_groups;

// The shell's plug-in operations; the window group is registered only by a desktop shell.
extern const std::span<const CommandGroup> plugin_groups;

// The events the back end sends to every window, with their payloads.
extern const std::span<const EventDef> events;

}  // namespace tarnwick::commands
