/*
 * Hands a second start's requests to the running instance: second_start_arguments prepares the
 * argument list on the sending side, and on_second_instance scans it, emits the events found and
 * asks for the main window even when there are none.
 */
#include "services/startup/second_instance.hpp"

#include "core/text.hpp"
#include "services/startup/startup_requests.hpp"

namespace tarnwick::startup {

void on_second_instance(const SecondStartHooks& hooks, std::span<const std::string> argv) {
  if (hooks.emit) {
    if (auto path = find_startup_mrpack(argv, ArgBytes::utf8_only)) {
      hooks.emit(mrpack_open_event, json::to_compact(MrpackOpenRequest{*path}));
    }
    if (auto id = find_launch_profile(argv)) {
      hooks.emit(profile_launch_event, json::to_compact(ProfileLaunchRequest{*id}));
    }
  }
  if (hooks.show_and_focus_main) hooks.show_and_focus_main();
}

std::vector<std::string> second_start_arguments(std::span<const std::string> argv, const std::filesystem::path& cwd) {
  std::vector<std::string> out(argv.begin(), argv.end());
  // Starts at 1 so that the program path stays as given.
  for (std::size_t i = 1; i < out.size(); ++i) {
    if (!text::is_valid_utf8(out[i])) break;
    auto path = arg_to_path(out[i]);
    if (!path) break;  // the scan ends here, as the running instance's does
    // With cwd "/home/a", "../p.mrpack" becomes "/home/p.mrpack".
    if (is_mrpack_path(*path) && path->is_relative()) out[i] = (cwd / *path).lexically_normal().native();
  }
  return out;
}

}  // namespace tarnwick::startup
