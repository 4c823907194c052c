#include "shell/headless.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>

#include <cstdio>

#include "bridge/backend.hpp"
#include "commands/executors.hpp"
#include "commands/shell_plugin_commands.hpp"
#include "shell/second_start.hpp"
#include "platform/autostart.hpp"
#include "core/text.hpp"
#include "services/discord/presence.hpp"
#include "services/game/session_state.hpp"
#include "services/settings/migration.hpp"
#include "services/settings/service.hpp"
#include "services/settings/shell_hooks.hpp"
#include "services/tray/tray.hpp"
#include "services/themes/themes.hpp"

namespace tarnwick::shell {

namespace asio = boost::asio;

namespace {

// What the settings service re-applies after a change; the tray joins when the shell has one.
struct AutostartHooks : settings::ShellHooks {
  explicit AutostartHooks(Folders folders) : folders(std::move(folders)) {}
  void sync_autostart(bool enabled) override { platform::autostart::sync_autostart(folders, enabled); }
  Folders folders;
};

// Ending and restarting a launcher without windows: the main loop stops with the status.
struct HeadlessProcess final : commands::ProcessControl {
  explicit HeadlessProcess(asio::io_context& loop) : loop(loop) {}
  void exit(int code) override {
    asio::post(loop, [this, code] {
      status = code;
      loop.stop();
    });
  }
  std::expected<void, std::string> restart() override { return restart_instance([this] { exit(0); }); }
  asio::io_context& loop;
  int status = 0;
};

}  // namespace

// No step here stops the program: each failure is printed and the next step runs.
void setup_app(bridge::Backend& backend, const std::vector<std::string>& args,
               std::shared_ptr<settings::ShellHooks> hooks, const WindowSetup& window) {
  startup::capture_startup_mrpack(*backend.env.pending_mrpack, args);
  startup::capture_startup_launch_profile(*backend.env.pending_launch, args);
  const Folders& folders = backend.env.folders;
  if (settings::game_dir_move_noted(folders) && backend.blocking != nullptr) {
    // A move a killed launcher left: finished off the main thread, with its progress on the page;
    // the migration follows it there.
    settings::SettingsSaveContext ctx{folders, backend.env.send_event, backend.env.game_dir_moves};
    backend.blocking->run("game-dir-move", [ctx, claim = ctx.moves->try_claim()] {
      if (auto finished = settings::finish_game_dir_move_at_start(ctx); !finished)
        std::fprintf(stderr, "[Tarnwick] game folder move: %s\n", finished.error().c_str());
      if (auto migrated = settings::migrate_game_data(ctx.folders); !migrated)
        std::fprintf(stderr, "[Tarnwick] game data migration: %s\n", migrated.error().c_str());
    });
  } else if (auto migrated = settings::migrate_game_data(folders); !migrated) {
    std::fprintf(stderr, "[Tarnwick] game data migration: %s\n", migrated.error().c_str());
  }
  if (window.set_main_window_icon) window.set_main_window_icon();
  if (window.setup_tray) {
    if (auto tray = window.setup_tray(); !tray)
      std::fprintf(stderr, "%s\n", text::fill(tray::setup_failed_line, tray.error()).c_str());
  }
  settings::set_shell_hooks(hooks ? std::move(hooks) : std::make_shared<AutostartHooks>(folders));
  const settings::Settings current = settings::get_settings(folders);
  settings::shell_hooks()->sync_autostart(current.autostart_enabled);
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) themes::init_themes(folders, exe.parent_path());
}

void on_exit(bridge::Backend& backend) {
  // First, so that no watcher ends the session beside this flush, nor shows a window being closed.
  backend.env.game_threads->stop();
  game::end_play_session_at_exit();
  discord::clear_discord_presence(discord::global_presence());
}

int run_headless(bridge::AppConfig config, const std::vector<std::string>& args) {
  asio::io_context main_loop;
  auto work = asio::make_work_guard(main_loop);
  bridge::BackendOptions options;
  options.post_main = [&main_loop](std::function<void()> fn) { asio::post(main_loop, std::move(fn)); };
  auto backend = bridge::start_backend(std::move(config), std::move(options));
  if (!backend) {
    std::fprintf(stderr, "[Tarnwick] cannot start the back end: %s\n", backend.error().c_str());
    return 101;
  }
  HeadlessProcess process(main_loop);
  (*backend)->env.process = &process;
  setup_app(**backend, args, nullptr);
  attach_second_starts(**backend, {});

  asio::signal_set signals(main_loop, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (!ec) main_loop.stop();
  });
  std::string line = bridge::page_url(*(*backend)->server) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  main_loop.run();
  on_exit(**backend);
  detach_second_starts();
  bridge::stop_backend(**backend);
  (*backend)->env.process = nullptr;
  return process.status;
}

}  // namespace tarnwick::shell
