/*
 * Answers the version text that the build defines as TARNWICK_VERSION.
 */
#include "core/version.hpp"

namespace tarnwick {

std::string_view version() noexcept { return TARNWICK_VERSION; }

}  // namespace tarnwick
