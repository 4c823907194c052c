#pragma once
// The version's argument lists for one launch: rules evaluated for the system and the launch's
// features, placeholders filled, the version JVM list in its three forms and the game list with
// resolution, quick play and server join, and the checks of the final game list.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os_identity.hpp"
#include "services/versions/version_detail.hpp"

namespace tarnwick::launch {

struct RuleFeatures {
  bool is_demo_user = false;
  bool has_custom_resolution = false;
  bool has_quick_plays_support = false;
  bool is_quick_play_singleplayer = false;
  bool is_quick_play_multiplayer = false;
  bool is_quick_play_realms = false;
  bool quick_play_active = false;  // only part of "is_quick_play"
};

// The texts an argument list gives for this system and launch. The architecture of an argument
// rule is compared exactly (unlike a library rule).
std::vector<std::string> evaluate_argument_list(const std::vector<versions::ArgumentValue>& list,
                                                const RuleFeatures& features, const platform::OsIdentity& os);

// The account values a launch fills in.
struct LaunchAuthValues {
  std::string player_name;
  std::string uuid;       // with dashes
  std::string uuid_plain;  // without
  std::string access_token;
  std::string user_type;
  std::string session;
  bool microsoft_session = false;
};

struct PlaceholderContext {
  std::string game_dir;
  std::string natives_dir;
  std::string classpath;
  std::string libraries_dir;
  std::string classpath_separator;
  std::string assets_dir;
  std::optional<std::string> asset_index_name;
  std::string version_id;
  LaunchAuthValues auth;
  std::string ms_client_id;   // the Microsoft sign-in's client id
  std::string ely_client_id;  // the Ely.by sign-in's client id
  std::optional<std::string> join_address;
  std::string quick_play_path;
};

inline constexpr std::string_view kLauncherName = "Tarnwick";
inline constexpr std::string_view kLauncherVersion = "2.0.0";

// Each placeholder of the launch table in turn, every occurrence, in the text the previous one left.
std::string substitute_launch_placeholders(std::string text, const PlaceholderContext& ctx);

// "-cp", "-classpath", "-Djava.library.path" with their values, and "-Djava.library.path=...".
std::vector<std::string> strip_classpath_and_library_path_args(const std::vector<std::string>& list);
// The four quick-play flags (with a value that does not start with "--") and "${quickPlay..." texts.
std::vector<std::string> strip_quick_play_args(const std::vector<std::string>& list);
std::vector<std::string> strip_server_args(const std::vector<std::string>& list);
// (host, port): the last ":" splits when it is not the first character and only digits follow;
// the port is "25565" when none is given ("host" or "host:").
std::pair<std::string, std::string> split_server_address(std::string_view address);
std::vector<std::string> join_related_args(const std::vector<std::string>& game_args);

// What the version lists need of the launch besides the placeholders.
struct ArgumentInputs {
  const versions::VersionDetail* detail = nullptr;
  std::string version_id;    // as requested
  std::string effective_id;  // the game version
  bool loader_profile = false;
  std::string client_jar;  // text
  RuleFeatures features;
  platform::OsIdentity os;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> profile_resolution;    // the profile's own
  std::optional<std::pair<std::uint32_t, std::uint32_t>> settings_resolution;  // the effective settings'
};

std::vector<std::string> build_version_jvm_args(const ArgumentInputs& in, const PlaceholderContext& ctx);
std::vector<std::string> build_game_args(const ArgumentInputs& in, const PlaceholderContext& ctx);

// Checks of the final game list; `report_path` is the last diagnostics file written.
std::expected<void, std::string> check_join_args(const std::vector<std::string>& game_args,
                                                 const std::optional<std::string>& join_address,
                                                 std::string_view report_path);

}  // namespace tarnwick::launch
