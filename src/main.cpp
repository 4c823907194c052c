// The executable's entry: the ".env" search, then the application.
#include "core/dotenv.hpp"
#include "core/dotenv_search.hpp"
#include "shell/run.hpp"

int main(int argc, char** argv) {
  tarnwick::dotenv::load_entry_env_files(tarnwick::dotenv::process_roots());
  tarnwick::shell::run(argc, argv);
}
