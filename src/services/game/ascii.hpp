#pragma once
// The one case folding of the game checks: ASCII letters only, every other byte as it is.
#include "core/text.hpp"

namespace tarnwick::game {

using text::ascii_lower;

}  // namespace tarnwick::game
