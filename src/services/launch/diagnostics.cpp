/*
 * Builds the text of a launch record and writes it to disk. decision_record gives the short form
 * and full_launch_record the long one, whose last block is the game arguments as
 * redact_launch_args leaves them. launch_dump_targets works out the paths, and write_launch_dump
 * puts the same text at each path it is given. Nothing is kept between calls, and the text is
 * complete before a file is opened.
 */
#include "services/launch/diagnostics.hpp"

#include <fstream>

namespace tarnwick::launch {

namespace {

// A present text as a readable quoted form; absent as None.
std::string debug_form(const std::optional<std::string>& v) {
  if (!v) return "None";
  std::string out = "Some(\"";
  for (char c : *v) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\")";
}

const char* flag(bool b) { return b ? "true" : "false"; }

}  // namespace

std::string redact_launch_args(const std::vector<std::string>& args) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < args.size();) {
    const std::string& a = args[i];
    const bool secret = a == "--session" || a == "--sessionId" || a == "--accessToken" || a == "--userProperties";
    if (secret && i + 1 < args.size() && !args[i + 1].starts_with("-")) {
      const std::string& v = args[i + 1];
      lines.push_back("  " + a);
      // Empty, "0" and "offline" count as no value, so the record still tells whether a real one
      // was passed: "--accessToken", "0" becomes the name and then "<redacted has_value=false>".
      const bool has_value = !v.empty() && v != "0" && v != "offline";
      lines.push_back(std::string("  <redacted has_value=") + flag(has_value) + ">");
      // Name and value are consumed together, so the value is not looked at again as an argument
      // of its own.
      i += 2;
      continue;
    }
    lines.push_back(a.size() >= 6 && a.starts_with("token:") ? std::string("  <redacted session-token>") : "  " + a);
    i += 1;
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

std::vector<std::filesystem::path> launch_dump_targets(const std::filesystem::path& profile_dir,
                                                       const std::filesystem::path& data_dir,
                                                       const std::filesystem::path& game_dir) {
  std::vector<std::filesystem::path> out{profile_dir / std::string(kLaunchDumpName)};
  if (!data_dir.empty()) out.push_back(data_dir / std::string(kLaunchDumpName));
  const auto game = game_dir / std::string(kLaunchDumpName);
  bool known = false;
  // The comparison is on normalised path text without touching the disk, so "a/./b" matches "a/b",
  // while a symbolic link to the same folder counts as a different path.
  for (const auto& p : out) known = known || p.lexically_normal() == game.lexically_normal();
  if (!known) out.push_back(game);
  return out;
}

std::string decision_record(std::string_view version_id, const std::optional<std::string>& server_address,
                            const AccountMode& account, std::string_view note) {
  std::string s;
  s += "version_id=" + std::string(version_id) + "\n";
  s += "server_address=" + debug_form(server_address) + "\n";
  s += "auth_mode=" + account.auth_mode + "\n";
  s += "user_type=" + account.user_type + "\n";
  s += std::string("has_access_token=") + flag(account.has_access_token) + "\n";
  s += std::string("authlib_injector=") + flag(account.authlib_injector) + "\n";
  s += "note=" + std::string(note) + "\n";
  return s;
}

std::string full_launch_record(const FullRecord& r) {
  std::string s;
  s += "version_id=" + r.version_id + "\n";
  s += "server_address=" + debug_form(r.server_address) + "\n";
  s += "join_address=" + debug_form(r.join_address) + "\n";
  s += "game_dir=" + r.game_dir + "\n";
  s += "auth_mode=" + r.account.auth_mode + "\n";
  s += "user_type=" + r.account.user_type + "\n";
  s += std::string("has_access_token=") + flag(r.account.has_access_token) + "\n";
  s += std::string("authlib_injector=") + flag(r.account.authlib_injector) + "\n";
  s += std::string("features.has_quick_plays_support=") + flag(r.features.has_quick_plays_support) + "\n";
  s += std::string("features.is_quick_play_multiplayer=") + flag(r.features.is_quick_play_multiplayer) + "\n";
  s += std::string("features.is_quick_play_singleplayer=") + flag(r.features.is_quick_play_singleplayer) + "\n";
  s += "\ngame_args:\n";
  s += redact_launch_args(r.game_args) + "\n";
  return s;
}

std::filesystem::path write_launch_dump(const std::vector<std::filesystem::path>& targets, std::string_view text,
                                        bool announce, const LineSink& log) {
  for (const auto& t : targets) {
    std::ofstream out(t, std::ios::binary | std::ios::trunc);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing before the test matters: buffered bytes may be written out only here, and a failed
    // flush sets the stream's error state. A failed open shows in the same test.
    out.close();
    if (!out) {
      log_line(log, "[Launch] failed to write " + t.string() + ": " + std::make_error_code(std::errc::io_error).message());
      continue;
    }
    if (announce) log_line(log, "[Launch] wrote argv dump → " + t.string());
  }
  // The last target is answered even if writing it failed; an empty list gives an empty path.
  return targets.empty() ? std::filesystem::path() : targets.back();
}

}  // namespace tarnwick::launch
