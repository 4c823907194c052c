#pragma once
// Turning a command body's value into its answer (compact JSON text).
#include <string>

#include "commands/dispatcher.hpp"
#include "core/json.hpp"

namespace tarnwick::commands {

// A body that succeeds with nothing answers JSON null.
inline Answer answer_null() { return std::string("null"); }

template <class T>
Answer answer_value(const T& value) {
  return json::to_compact(value);
}

}  // namespace tarnwick::commands
