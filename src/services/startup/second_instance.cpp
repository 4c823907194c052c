#include "services/startup/second_instance.hpp"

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

}  // namespace tarnwick::startup
