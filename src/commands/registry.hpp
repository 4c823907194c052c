#pragma once
// Every command group the launcher has. A new group is one header with its `commands` table and one
// entry here.
#include <array>

#include "commands/dispatcher.hpp"
#include "commands/desktop_commands.hpp"
#include "commands/download_commands.hpp"
#include "commands/settings_commands.hpp"
#include "commands/startup_commands.hpp"

namespace tarnwick::commands {

inline constexpr std::array<CommandGroup, 4> builtin_groups = {
    CommandGroup(startup_group::commands),
    CommandGroup(download_group::commands),
    CommandGroup(desktop_group::commands),
    CommandGroup(settings_group::commands),
};

}  // namespace tarnwick::commands
