#pragma once
// Turning a command body's value into its answer (compact JSON text).
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"

namespace tarnwick::commands {

// A body that succeeds with nothing answers JSON null.
inline Answer answer_null() { return std::string("null"); }

inline Answer answer_value(const std::optional<std::string>& v) {
  if (!v) return answer_null();
  return nlohmann::json(*v).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tarnwick::commands
