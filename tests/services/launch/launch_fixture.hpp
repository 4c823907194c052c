#pragma once
// Small builders for the launch tests: libraries and descriptions read from JSON texts the tests write.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/os_identity.hpp"
#include "services/versions/version_detail.hpp"

namespace tarnwick::launch::testing {

// Every real launch on this system: Linux on x86_64.
inline constexpr platform::OsIdentity linux_x64{"linux", "x86_64", ":", "bin/java", "java"};

inline versions::VersionDetail detail_from(std::string_view json_text) {
  auto d = versions::parse_version_detail(json_text);
  EXPECT_TRUE(d.has_value()) << (d ? "" : d.error());
  return d ? *d : versions::VersionDetail{};
}

// A library read from its JSON object text.
inline versions::Library library_from(std::string_view object_text) {
  const auto d = detail_from(std::string(R"({"mainClass":"M","libraries":[)") + std::string(object_text) + "]}");
  return d.libraries.empty() ? versions::Library{} : d.libraries.front();
}

// An argument list read from its JSON array text.
inline std::vector<versions::ArgumentValue> arguments_from(std::string_view array_text) {
  return detail_from(std::string(R"({"mainClass":"M","arguments":{"jvm":)") + std::string(array_text) + "}}")
      .arguments.jvm;
}

}  // namespace tarnwick::launch::testing
