#pragma once
// The launch record "mctarn-last-launch-args.txt": the short decision record of a refused launch or
// the full record with the game arguments, written to the profile folder, the launcher data folder
// and the game folder. Session values never reach it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/launch/arguments.hpp"
#include "services/launch/libraries.hpp"

namespace tarnwick::launch {

inline constexpr std::string_view kLaunchDumpName = "mctarn-last-launch-args.txt";

// The game arguments one per line, two blanks first; the values of "--session", "--sessionId",
// "--accessToken" and "--userProperties" and every "token:..." argument are hidden.
std::string redact_launch_args(const std::vector<std::string>& args);

// The targets in order: <profile>, <launcher data> (when known), <game> (when it is neither).
std::vector<std::filesystem::path> launch_dump_targets(const std::filesystem::path& profile_dir,
                                                       const std::filesystem::path& data_dir,
                                                       const std::filesystem::path& game_dir);

struct AccountMode {
  std::string auth_mode;  // "microsoft", "ely", "offline"
  std::string user_type;  // "msa", "mojang", "legacy"
  bool has_access_token = false;
  bool authlib_injector = false;
};

std::string decision_record(std::string_view version_id, const std::optional<std::string>& server_address,
                            const AccountMode& account, std::string_view note);

struct FullRecord {
  std::string version_id;
  std::optional<std::string> server_address;
  std::optional<std::string> join_address;
  std::string game_dir;
  AccountMode account;
  RuleFeatures features;
  std::vector<std::string> game_args;
};
std::string full_launch_record(const FullRecord& r);

// Writes `text` to every target; a failure is reported through `log` and the next target is tried.
// `announce` adds the "[Launch] wrote argv dump" line after each success. Answers the last target.
std::filesystem::path write_launch_dump(const std::vector<std::filesystem::path>& targets, std::string_view text,
                                        bool announce, const LineSink& log);

}  // namespace tarnwick::launch
