#pragma once
// An opener that records what it was asked to open instead of starting a program, or fails with a
// given text.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/opener.hpp"

namespace tarnwick::testing {

struct FakeOpener : platform::Opener {
  mutable std::vector<std::filesystem::path> opened;
  std::optional<std::string> fail;
  std::expected<void, std::string> open(const std::filesystem::path& target) const override {
    if (fail) return std::unexpected(*fail);
    opened.push_back(target);
    return {};
  }
};

}  // namespace tarnwick::testing
