#pragma once
#include <string_view>

namespace tarnwick {

// The launcher's version, as the build stamps it.
std::string_view version() noexcept;

}  // namespace tarnwick
