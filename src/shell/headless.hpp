#pragma once
#include <string>
#include <vector>

#include "bridge/app_config.hpp"
#include "bridge/backend.hpp"

namespace tarnwick::shell {

// Runs the back end without native windows and prints the page address on standard output.
// Returns the exit status.
int run_headless(bridge::AppConfig config, const std::vector<std::string>& args);

// Qt window mode; returns the exit status.
int run_windowed(bridge::AppConfig config, const std::vector<std::string>& args, const char* argv0);

// The set-up step that runs once on the main thread when the event loop is ready.
void setup_app(bridge::Backend& backend, const std::vector<std::string>& args);

}  // namespace tarnwick::shell
