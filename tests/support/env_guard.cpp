/*
 * Changes environment variables for a while and puts them back: each change first records the
 * variable's earlier value, and the destructor restores the records, an empty one meaning that the
 * variable is unset again.
 */
#include "support/env_guard.hpp"

#include "core/dotenv.hpp"

namespace tarnwick::testing {

EnvGuard::EnvGuard(std::string_view name, std::optional<std::string_view> value) { assign(name, value); }

EnvGuard::~EnvGuard() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) dotenv::set_env(it->first, *it->second);
    else dotenv::unset_env(it->first);
  }
}

void EnvGuard::remember(std::string_view name) {
  // A second record would hold the test's own value, not the earlier one.
  for (const auto& [known, value] : saved_)
    if (known == name) return;
  saved_.emplace_back(std::string(name), dotenv::get_env(name));
}

void EnvGuard::set(std::string_view name, std::string_view value) {
  remember(name);
  dotenv::set_env(name, value);
}

void EnvGuard::unset(std::string_view name) {
  remember(name);
  dotenv::unset_env(name);
}

void EnvGuard::assign(std::string_view name, std::optional<std::string_view> value) {
  if (value) set(name, *value);
  else unset(name);
}

}  // namespace tarnwick::testing
