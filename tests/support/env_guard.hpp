#pragma once
// Environment changes of one test: each `set` or `unset` goes through the launcher's own locked
// accessors (the ".env" loader's), and every variable gets back the value it had before the guard
// first touched it when the guard goes away.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::testing {

class EnvGuard {
public:
  EnvGuard() = default;
  // One variable set (or, with nothing, unset) for the guard's life.
  EnvGuard(std::string_view name, std::optional<std::string_view> value);
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  ~EnvGuard();

  void set(std::string_view name, std::string_view value);
  void unset(std::string_view name);
  // Sets `name` to `value`, or unsets it when there is none.
  void assign(std::string_view name, std::optional<std::string_view> value);

private:
  void remember(std::string_view name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tarnwick::testing
