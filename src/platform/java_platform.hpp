#pragma once
// Where Java lives on this platform: the runtime index's platform key, the executable inside a
// Java home, the bare names probed through the program search path and the folders the system's
// Java packages install their homes into. The Windows values stay beside the Linux ones as data.
#include <array>
#include <span>
#include <string_view>

namespace tarnwick::platform {

struct JavaPlatform {
  std::string_view index_key;                   // the runtime index's platform member
  std::string_view executable;                  // relative to a Java home, "/" separated
  std::span<const std::string_view> path_names;  // probed by bare name through PATH, in order
  std::span<const std::string_view> jdk_roots;   // folders holding one Java home per entry
};

inline constexpr std::array<std::string_view, 1> linux_java_path_names = {"java"};
inline constexpr std::array<std::string_view, 2> windows_java_path_names = {"java", "javaw"};
inline constexpr std::array<std::string_view, 1> linux_jdk_roots = {"/usr/lib/jvm"};
inline constexpr std::array<std::string_view, 2> windows_jdk_roots = {"C:\\Program Files\\Java",
                                                                      "C:\\Program Files\\Eclipse Adoptium"};

inline constexpr JavaPlatform linux_x64_java{"linux", "bin/java", linux_java_path_names, linux_jdk_roots};
inline constexpr JavaPlatform linux_i386_java{"linux-i386", "bin/java", linux_java_path_names, linux_jdk_roots};
inline constexpr JavaPlatform windows_x64_java{"windows-x64", "bin/javaw.exe", windows_java_path_names,
                                               windows_jdk_roots};
// The member Windows falls back to when the index has no "windows-x64" at all.
inline constexpr std::string_view windows_java_fallback_key = "gamecore";

// The values of the platform the launcher was built for.
inline constexpr const JavaPlatform& host_java =
#if defined(_WIN32)
    windows_x64_java;
#elif defined(__i386__)
    linux_i386_java;
#else
    linux_x64_java;
#endif

}  // namespace tarnwick::platform
