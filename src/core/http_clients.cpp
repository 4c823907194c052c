// The two shared client builders. Kept apart from the client so that code which builds its own
// Client does not pull in the environment-file loader.
#include <filesystem>
#include <system_error>

#include "core/dotenv.hpp"
#include "core/http.hpp"

namespace tarnwick::http {

namespace {

// The nearest ".env" at or above the current folder, loaded without replacing variables that are
// already set. Every problem is ignored: building a client never fails.
void load_nearest_env_file() {
  std::error_code ec;
  auto dir = std::filesystem::current_path(ec);
  if (ec) return;
  for (;;) {
    auto candidate = dir / ".env";
    if (std::filesystem::is_regular_file(candidate, ec)) {
      dotenv::load_file(candidate, false);
      return;
    }
    if (!dir.has_parent_path() || dir.parent_path() == dir) return;
    dir = dir.parent_path();
  }
}

}  // namespace

Client shared_http_client() {
  load_nearest_env_file();
  return Client(shared_client_config());
}

Client shared_http1_client() {
  load_nearest_env_file();
  auto config = shared_client_config();
  config.http1_only = true;
  return Client(std::move(config));
}

}  // namespace tarnwick::http
