#pragma once
// The launcher's single entry into the application: prepares the environment, builds the
// configuration, starts the back end and runs the event loop, with Qt windows or headless.
namespace tarnwick::shell {

[[noreturn]] void run(int argc, char** argv);

}  // namespace tarnwick::shell
