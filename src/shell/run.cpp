#include "shell/run.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bridge/app_config.hpp"
#include "bridge/browser_flags.hpp"
#include "core/dotenv.hpp"
#include "shell/headless.hpp"
#include "shell/second_start.hpp"

namespace tarnwick::shell {
namespace {

// The browser view of this platform is Qt WebEngine, which takes its Chromium flags from
// QTWEBENGINE_CHROMIUM_FLAGS. Both that variable and the WebView2 one may come from a ".env" file.
void prepare_browser_view_environment() {
  std::string webview_args = bridge::ensure_browser_args_variable();
  auto existing = dotenv::get_env("QTWEBENGINE_CHROMIUM_FLAGS").value_or("");
  auto a = bridge::filter_browser_flags(existing);
  auto b = bridge::filter_browser_flags(webview_args);
  std::vector<std::string> kept = a.kept;
  kept.insert(kept.end(), b.kept.begin(), b.kept.end());
  for (const auto* list : {&a.dropped, &b.dropped}) {
    for (const auto& f : *list) std::fprintf(stderr, "[Tarnwick] browser flag dropped: %s\n", f.c_str());
  }
  dotenv::set_env("QTWEBENGINE_CHROMIUM_FLAGS", bridge::join_flags(kept));
  bridge::ensure_view_malloc_tunables();
  if (dotenv::get_env("QTWEBENGINE_REMOTE_DEBUGGING")) {
    std::fprintf(stderr, "[Tarnwick] browser remote debugging is not allowed; QTWEBENGINE_REMOTE_DEBUGGING ignored\n");
    ::unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
  }
  // Qt WebEngine refuses to start its sandbox as root; only then is it switched off.
  if (::geteuid() == 0 && !dotenv::get_env("QTWEBENGINE_DISABLE_SANDBOX")) {
    dotenv::set_env("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
}

struct ContextJob {
  std::optional<bridge::AppConfig> config;
  bool failed = false;
};

void* build_context_thread(void* p) {
  auto* job = static_cast<ContextJob*>(p);
  try {
    job->config = bridge::build_generated_context();
  } catch (...) {
    job->failed = true;
  }
  return nullptr;
}

// Builds the configuration on a thread of its own with an 8 MiB stack and waits for it.
bridge::AppConfig build_context_on_large_stack() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024 * 1024);
  pthread_t thread;
  if (pthread_create(&thread, &attr, &build_context_thread, &job) != 0) {
    pthread_attr_destroy(&attr);
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    std::abort();
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (job.failed || !job.config) {
    std::fprintf(stderr, "[Tarnwick] creating the generated context failed\n");
    std::exit(101);
  }
  return std::move(*job.config);
}

bool has_display() {
  auto x = dotenv::get_env("DISPLAY");
  auto w = dotenv::get_env("WAYLAND_DISPLAY");
  return (x && !x->empty()) || (w && !w->empty());
}

}  // namespace

void run(int argc, char** argv) {
  dotenv::load_env_files();
  dotenv::load_build_dir_dotenv();
  prepare_browser_view_environment();

  // "--headless" is the launcher's own switch; the rest are start-up requests.
  bool headless = !has_display();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--headless") {
      headless = true;
      continue;
    }
    args.push_back(std::move(a));
  }

  // A second start hands its arguments to the running launcher and ends here.
  if (const StartRole role = forward_to_running_instance(argc, argv); role != StartRole::first) {
    std::fflush(stderr);
    std::_Exit(role == StartRole::forwarded ? 0 : 1);
  }

  bridge::AppConfig config = build_context_on_large_stack();
  int status = headless ? run_headless(std::move(config), args) : run_windowed(std::move(config), args, argv[0]);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace tarnwick::shell
