#pragma once
// The files at the root of a build's folder that the launcher keeps for itself: the build's identity
// (config.json), its own launch settings (settings.json), their ".bak" copies and the atomic
// writer's temporary files beside them, the last launch's record and the ".launcher" folder (the
// item-metadata cache). A pack, an override or an import never writes one of them: whatever a pack
// brings under such a name (or below such a folder) is passed over.
#include <array>
#include <string_view>

#include "core/safe_path.hpp"

namespace tarnwick::profiles {

inline constexpr std::array<std::string_view, 4> launcher_owned_files = {"config.json", "settings.json",
                                                                          "mctarn-last-launch-args.txt", ".launcher"};

// True when the first component of `path` is one of the names above (ASCII letter case ignored, as
// the game's own platform compares names), its ".bak" copy, or a temporary file the atomic writer
// makes for it (".config.json.tmp-<pid>").
bool is_launcher_owned(const fs::SafeRelativePath& path);

}  // namespace tarnwick::profiles
