/*
 * Describes the running Linux system for the rule tables, computed once on first use and shared
 * afterwards.
 */
#include "platform/os_identity.hpp"

#include <sys/utsname.h>

#include <string>

namespace tarnwick::platform {

std::string_view version_arch_name(std::string_view machine) {
  if (machine == "x86_64" || machine == "amd64") return "x86_64";
  if (machine == "aarch64" || machine == "arm64") return "arm64";
  if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686") return "x86";
  // Must follow the arm64 test, which this prefix would also match; armv7l ends here. Other names,
  // and the empty one left by a failed uname, become x86_64.
  if (machine.starts_with("arm")) return "arm32";
  return "x86_64";
}

const OsIdentity& host_identity() {
  static const OsIdentity identity = [] {
    static std::string machine;
    struct utsname u {};
    if (uname(&u) == 0) machine = u.machine;
    return OsIdentity{"linux", version_arch_name(machine), ":", "bin/java", "java"};
  }();
  return identity;
}

}  // namespace tarnwick::platform
