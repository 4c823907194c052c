/*
 * Checks that an installer file is judged by its first two bytes alone, and that a path which
 * cannot be opened or read gives an error instead of "not valid".
 */
#include "services/loaders/forge_installer_jar.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tarnwick::loaders {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(InstallerHeader, OnlyAZipSignatureCounts) {
  TempDir dir{"header"};
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"0 bytes", "", false},
      {"1 byte", "P", false},
      {"PK alone", "PK", true},
      {"PK and anything", std::string("PK\x03\x04", 4) + std::string(100, '\0'), true},
      {"PK and junk", "PKnot really a zip", true},
      {"pk in lower case", "pk\x03\x04", false},
      {"an HTML page", "<!DOCTYPE html><html><body>Not Found</body></html>", false},
  };
  for (const auto& c : cases) {
    write_file(dir / "installer.jar", c.bytes);
    auto r = check_installer_header(dir / "installer.jar");
    // Files too short to hold the signature, of 0 or 1 byte, must still answer "false" and not
    // fail as unreadable.
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    EXPECT_EQ(*r, c.valid) << c.name;
  }
  EXPECT_EQ(check_installer_header(dir / "missing.jar").error(),
            "Не удалось открыть файл для проверки заголовка: No such file or directory");
  // On Linux a folder can be opened for reading and fails only at the read, hence the other
  // message.
  EXPECT_EQ(check_installer_header(dir.path()).error(), "Не удалось прочитать заголовок файла: Is a directory");
}

}  // namespace
}  // namespace tarnwick::loaders
