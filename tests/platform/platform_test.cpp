// Known folders and the memory probe.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "platform/known_folders.hpp"
#include "platform/memory.hpp"
#include "support/env_guard.hpp"

namespace fsys = std::filesystem;
using namespace tarnwick::platform;

namespace {

using tarnwick::testing::EnvGuard;

TEST(KnownFolders, XdgValuesThenHomeThenNothing) {
  EnvGuard env;
  env.set("HOME", "/home/someone");
  env.set("XDG_DATA_HOME", "/x/data");
  env.set("XDG_CACHE_HOME", "/x/cache");
  env.set("XDG_CONFIG_HOME", "/x/config");
  EXPECT_EQ(*roaming_app_data_dir(), fsys::path("/x/data"));
  EXPECT_EQ(*local_app_data_dir(), fsys::path("/x/cache"));
  EXPECT_EQ(*config_dir(), fsys::path("/x/config"));
  const tarnwick::Folders set = known_folders();
  // Only the data folder gets the application's own subfolder; cache and config are the bare XDG
  // values.
  EXPECT_EQ(set.data, fsys::path("/x/data/Tarnwick"));
  EXPECT_EQ(set.cache, fsys::path("/x/cache"));
  EXPECT_EQ(set.config, fsys::path("/x/config"));

  // No value, an empty value and a relative path all count as not given. Each is put into the
  // three variables at once, so every folder has to fall back to its place under HOME.
  for (std::optional<std::string_view> ignored : {std::optional<std::string_view>(), std::optional<std::string_view>(""),
                                                  std::optional<std::string_view>("not/absolute")}) {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) env.assign(name, ignored);
    const tarnwick::Folders from_home = known_folders();
    EXPECT_EQ(from_home.data, fsys::path("/home/someone/.local/share/Tarnwick"));
    EXPECT_EQ(from_home.cache, fsys::path("/home/someone/.cache"));
    EXPECT_EQ(from_home.config, fsys::path("/home/someone/.config"));
  }

  env.unset("HOME");
  // The variables still hold the relative path from the last round, so without HOME no base is
  // left. The single lookup then returns nothing, while the set has empty paths.
  EXPECT_EQ(roaming_app_data_dir(), std::nullopt);
  const tarnwick::Folders unknown = known_folders();
  EXPECT_TRUE(unknown.data.empty() && unknown.cache.empty() && unknown.config.empty());
}

TEST(KnownFolders, RuntimeFoldersInOrderThenTmp) {
  EnvGuard env;
  env.set("XDG_RUNTIME_DIR", "/run/user/7");
  env.set("TMPDIR", "");
  env.unset("TMP");
  env.set("TEMP", "/var/tmp");
  // The empty TMPDIR and the unset TMP leave no entry behind, and `/tmp` closes the list although
  // no variable names it.
  EXPECT_EQ(runtime_folders(), (std::vector<fsys::path>{"/run/user/7", "/var/tmp", "/tmp"}));
}

TEST(Memory, SystemProbeReportsTheInstalledMemory) {
  const std::uint64_t bytes = system_memory().total_physical_bytes();
  // The real amount differs by machine, so only a floor is checked: 64 << 20 is 67,108,864 bytes,
  // or 64 MiB.
  EXPECT_GT(bytes, std::uint64_t{64} << 20);
  EXPECT_EQ(FixedMemory(123).total_physical_bytes(), 123u);
}

}  // namespace
