// Known folders and the memory probe.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/known_folders.hpp"
#include "platform/memory.hpp"

namespace fsys = std::filesystem;
using namespace tarnwick::platform;

namespace {

struct Env {
  const char* name;
  std::optional<std::string> old;
  Env(const char* n, const char* value) : name(n) {
    if (const char* o = std::getenv(n)) old = o;
    if (value) ::setenv(n, value, 1);
    else ::unsetenv(n);
  }
  ~Env() {
    if (old) ::setenv(name, old->c_str(), 1);
    else ::unsetenv(name);
  }
};

TEST(KnownFolders, XdgValuesThenHomeThenNothing) {
  Env home("HOME", "/home/someone");
  {
    Env data("XDG_DATA_HOME", "/x/data");
    Env cache("XDG_CACHE_HOME", "/x/cache");
    EXPECT_EQ(*roaming_app_data_dir(), fsys::path("/x/data"));
    EXPECT_EQ(*local_app_data_dir(), fsys::path("/x/cache"));
  }
  for (const char* ignored : {static_cast<const char*>(nullptr), "", "not/absolute"}) {
    Env data("XDG_DATA_HOME", ignored);
    Env cache("XDG_CACHE_HOME", ignored);
    EXPECT_EQ(*roaming_app_data_dir(), fsys::path("/home/someone/.local/share"));
    EXPECT_EQ(*local_app_data_dir(), fsys::path("/home/someone/.cache"));
  }
  Env data("XDG_DATA_HOME", nullptr);
  Env cache("XDG_CACHE_HOME", nullptr);
  Env no_home("HOME", nullptr);
  EXPECT_EQ(roaming_app_data_dir(), std::nullopt);
  EXPECT_EQ(local_app_data_dir(), std::nullopt);
}

TEST(Memory, SystemProbeReportsTheInstalledMemory) {
  const std::uint64_t bytes = system_memory().total_physical_bytes();
  EXPECT_GT(bytes, std::uint64_t{64} << 20);
  EXPECT_EQ(FixedMemory(123).total_physical_bytes(), 123u);
}

}  // namespace
