#pragma once
// The operating-system identity that version rules, natives classifiers and launch arguments are
// read against, the class-path separator and the name of the Java executable inside a runtime.
// The Windows values are kept beside the ones of this system as data, so the rule tables can be
// checked against both.
#include <string_view>

namespace tarnwick::platform {

struct OsIdentity {
  std::string_view name;                 // "windows", "osx", "linux" as version descriptions write it
  std::string_view arch;                 // "x86_64", "x86", "arm64"
  std::string_view classpath_separator;  // ";" on Windows, ":" elsewhere
  std::string_view java_executable;      // relative to a Java home
  std::string_view console_java_name;    // the console launcher placed beside a windowed one
};

inline constexpr OsIdentity windows_identity{"windows", "x86_64", ";", "bin/javaw.exe", "java.exe"};

// The architecture name of a machine name as uname reports it ("x86_64", "aarch64", "i686").
std::string_view version_arch_name(std::string_view machine);

// The identity of the running system: "linux", the machine's architecture, ":" and "bin/java".
const OsIdentity& host_identity();

}  // namespace tarnwick::platform
