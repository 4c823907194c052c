#pragma once
// The launch: from the selected profile, the settings, the installed game files and the active
// account to a running game whose output, play time and end are followed by threads of their own.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"
#include "core/required.hpp"
#include "platform/memory.hpp"
#include "platform/os_identity.hpp"
#include "services/downloads/download_file.hpp"
#include "services/game/account_session.hpp"
#include "services/game/session_state.hpp"
#include "services/java/catalogue.hpp"
#include "services/launch/assembly.hpp"
#include "services/launch/jvm_args.hpp"
#include "services/launch/libraries.hpp"

namespace tarnwick::game {

inline constexpr std::string_view kAlreadyRunningText = "Игра уже запущена из этого лаунчера. Сначала остановите её.";
inline constexpr std::string_view kOtherClientText =
    "Minecraft уже запущен (другой лаунчер или другой экземпляр). Закройте игру и попробуйте снова.";
inline constexpr std::string_view kAgentMissingText = "Для аккаунта Ely.by нужен authlib-injector: {}";

// Everything a launch talks to besides the folders. A member that is `Required` has no "nothing"
// to fall back on: a set that leaves it out does not build.
struct LaunchServices {
  Required<downloads::EventSink> events;
  Required<launch::LineSink> log;  // the launcher's standard error
  MainWindow window;  // empty without a desktop shell: then nothing is hidden or shown
  GameProcesses processes;
  launch::VersionSources versions;
  Required<launch::FetchLibrary> fetch_library;
  Required<std::string> library_mirror;  // no trailing "/"
  // The SHA-1 each LWJGL fallback file must have to be used: the published files' own.
  Required<std::span<const launch::PinnedFile>> lwjgl_pins;
  platform::OsIdentity os;
  java::RuntimeSource runtime;
  AccountServices accounts;
  // The authlib-injector jar of an Ely.by start, or the text of why there is none; it reports the
  // jar it hands out itself.
  Required<std::function<std::expected<std::filesystem::path, std::string>()>> authlib_agent;
  // The sign-in's OAuth client ids, for "${clientid}".
  Required<std::string> ms_client_id;
  Required<std::string> ely_client_id;
  std::reference_wrapper<const platform::MemoryProbe> memory;
  Required<launch::JavaMajorProbe> java_major;
  Required<std::function<std::vector<std::string>()>> environment;  // "NAME=value" entries for the game
  Required<std::function<std::chrono::system_clock::time_point()>> now;
  WatchOptions watch;
  // Owns the game's output readers and its exit watcher: they are stopped and joined before it is
  // gone, so it must outlive nothing they use (the event sink, the window).
  std::reference_wrapper<threads::Owner> threads;
};

// The launcher's own set: the outside services from the address table, the accounts and the
// authlib-injector agent of `folders`, this system's processes, Java and memory.
LaunchServices default_launch_services(const Folders& folders, downloads::EventSink events, MainWindow window,
                                       threads::Owner& game_threads);

struct LaunchRequest {
  std::string version_id;
  std::optional<std::string> version_url;
  std::optional<std::string> server_address;
};

// Runs the launch to the started game; the answer is the first failure's text, unchanged.
std::expected<void, std::string> launch_game(const Folders& folders, const LaunchServices& services,
                                             const LaunchRequest& request);

// `serverAddress` trimmed, nothing when it is missing or blank; a ":" with no port after it is
// dropped, so "host:" joins "host" on the default port.
std::optional<std::string> join_address_of(const std::optional<std::string>& server_address);

}  // namespace tarnwick::game

namespace tarnwick::game {

// The command's form: the request's three values as the page sends them.
std::expected<void, std::string> launch_game_request(const Folders& folders, const LaunchServices& services,
                                                     std::string version_id, std::optional<std::string> version_url,
                                                     std::optional<std::string> server_address);

}  // namespace tarnwick::game
