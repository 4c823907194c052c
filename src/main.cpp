// The executable's entry: the open-file limit, the ".env" search, then the application.
#include <sys/resource.h>

#include "core/dotenv.hpp"
#include "core/dotenv_search.hpp"
#include "shell/run.hpp"

namespace {

// The soft open-file limit is often far below the hard one (1024 against 512K, or 256 on some
// systems); the bridge's sockets, downloads and archive work share it, so take all that is allowed.
void raise_open_file_limit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == lim.rlim_max) return;
  lim.rlim_cur = lim.rlim_max;
  (void)setrlimit(RLIMIT_NOFILE, &lim);
}

}  // namespace

int main(int argc, char** argv) {
  raise_open_file_limit();
  tarnwick::dotenv::load_entry_env_files(tarnwick::dotenv::process_roots());
  tarnwick::shell::run(argc, argv);
}
