/*
 * Builds the JVM and game argument lists of one launch from a version description. Each structured
 * list passes its rules first and has its placeholders filled second; a legacy
 * `minecraftArguments` string is split at spaces before it is filled. Flags that the launch
 * decides itself are then stripped and, where they apply, added with this launch's values, so
 * stripping has to come before adding. `check_join_args` looks at the finished game list. The
 * functions share no state: everything comes in through `ArgumentInputs`, whose `detail` must not
 * be null for the two build functions, and `PlaceholderContext`.
 */
#include "services/launch/arguments.hpp"

#include <array>
#include <filesystem>

#include "core/text.hpp"
#include "services/launch/version_numbers.hpp"

namespace tarnwick::launch {

namespace {

// A name outside this list reads as false, so a rule that wants it true cannot match, while one
// that wants it false still can.
bool feature_value(const RuleFeatures& f, std::string_view name, bool& known) {
  known = true;
  if (name == "is_demo_user") return f.is_demo_user;
  if (name == "has_custom_resolution") return f.has_custom_resolution;
  if (name == "has_quick_plays_support") return f.has_quick_plays_support;
  if (name == "is_quick_play_singleplayer") return f.is_quick_play_singleplayer;
  if (name == "is_quick_play_multiplayer") return f.is_quick_play_multiplayer;
  if (name == "is_quick_play_realms") return f.is_quick_play_realms;
  if (name == "is_quick_play")
    return f.is_quick_play_singleplayer || f.is_quick_play_multiplayer || f.is_quick_play_realms ||
           f.quick_play_active;
  known = false;
  return false;
}

// Tells only whether the rule's conditions match; what the match means (`action`) is the caller's
// to decide. A condition that is absent matches everything, so a rule with neither `os` nor
// `features` applies on every launch.
bool rule_applies(const versions::ArgRule& rule, const RuleFeatures& features, const platform::OsIdentity& os) {
  if (rule.os) {
    if (rule.os->name && *rule.os->name != os.name) return false;
    if (rule.os->arch && *rule.os->arch != os.arch) return false;
  }
  if (rule.features && rule.features->is_object()) {
    for (const auto& [name, value] : rule.features->items()) {
      // A feature value that is not a boolean puts no condition on the rule.
      if (!value.is_boolean()) continue;
      bool known = false;
      const bool flag = feature_value(features, name, known);
      if (value.get<bool>() != flag) return false;
    }
  }
  return true;
}

// Removes each flag of `flags` with the argument after it (unless none follows or it starts with
// "--" when `keep_dashed_value`), and every argument starting with one of `prefixes`.
std::vector<std::string> strip_flags(const std::vector<std::string>& list, std::initializer_list<std::string_view> flags,
                                     std::initializer_list<std::string_view> prefixes, bool keep_dashed_value) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string& a = list[i];
    bool is_flag = false;
    for (auto f : flags) is_flag = is_flag || a == f;
    if (is_flag) {
      // Skips the value together with its flag. With `keep_dashed_value`, {"--server", "--port",
      // "1"} loses "--server" alone, and "--port" is then examined as a flag of its own and takes
      // the "1" with it.
      if (i + 1 < list.size() && !(keep_dashed_value && list[i + 1].starts_with("--"))) ++i;
      continue;
    }
    bool prefixed = false;
    for (auto p : prefixes) prefixed = prefixed || a.starts_with(p);
    // A prefix match drops just this one argument, because its value is part of the same text; the
    // argument after it is examined as usual.
    if (!prefixed) out.push_back(a);
  }
  return out;
}

std::vector<std::string> evaluate_and_fill(const std::vector<versions::ArgumentValue>& list, const ArgumentInputs& in,
                                           const PlaceholderContext& ctx) {
  // Rules run first, so only texts that stay are filled. A filled text remains one argument even
  // when its value contains spaces.
  auto out = evaluate_argument_list(list, in.features, in.os);
  for (auto& a : out) a = substitute_launch_placeholders(std::move(a), ctx);
  return out;
}

std::string forward_slashes(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

}  // namespace

std::vector<std::string> evaluate_argument_list(const std::vector<versions::ArgumentValue>& list,
                                                const RuleFeatures& features, const platform::OsIdentity& os) {
  std::vector<std::string> out;
  for (const auto& entry : list) {
    if (const auto* s = entry.plain()) {
      out.push_back(*s);
      continue;
    }
    // An entry that is not plain must carry rules; the dereference relies on it.
    const auto& wr = *entry.with_rules();
    if (wr.rules.empty()) continue;
    bool allowed = false;
    bool dropped = false;
    for (const auto& rule : wr.rules) {
      if (!rule_applies(rule, features, os)) continue;
      // A matching "disallow" is final, but "allow" lets the loop go on, since a later rule may
      // still forbid the entry. With an unconditional "allow" followed by a "disallow" for one
      // system, the entry is dropped on that system and kept on the others. When no rule matches,
      // the entry is left out.
      if (rule.action == "disallow") {
        dropped = true;
        break;
      }
      if (rule.action == "allow") allowed = true;
    }
    if (dropped || !allowed) continue;
    if (wr.value.is_string()) {
      out.push_back(wr.value.get<std::string>());
    } else if (wr.value.is_array()) {
      // Each string of an array becomes a separate argument, so a flag and its value stay apart;
      // elements of other types are skipped.
      for (const auto& v : wr.value)
        if (v.is_string()) out.push_back(v.get<std::string>());
    }
  }
  return out;
}

std::string substitute_launch_placeholders(std::string text, const PlaceholderContext& ctx) {
  if (text.find("${") == std::string::npos) return text;
  // A named string rather than a literal: both branches of the choices below are then existing
  // strings, the references bind without a copy, and the views in the table stay valid until the
  // replacements are done.
  const std::string empty;
  const std::string& client_id = ctx.auth.microsoft_session ? ctx.ms_client_id : ctx.ely_client_id;
  const std::string& join = ctx.join_address ? *ctx.join_address : empty;
  const std::string& quick_play_path = ctx.join_address ? ctx.quick_play_path : empty;
  // Keys include the closing brace, so "${version}" does not match inside "${version_name}". Row
  // order matters only where a filled-in value itself contains the key of a later row. The row
  // count is part of the type: a new row needs a higher number to compile, and a number set too
  // high would leave pairs with empty keys.
  const std::array<std::pair<std::string_view, std::string_view>, 34> table{{
      {"${game_directory}", ctx.game_dir},
      {"${gameDir}", ctx.game_dir},
      {"${natives}", ctx.natives_dir},
      {"${natives_directory}", ctx.natives_dir},
      {"${classpath}", ctx.classpath},
      {"${library_directory}", ctx.libraries_dir},
      {"${classpath_separator}", ctx.classpath_separator},
      {"${assetsDir}", ctx.assets_dir},
      {"${assets_root}", ctx.assets_dir},
      {"${assets_index_name}", ctx.asset_index_name ? std::string_view(*ctx.asset_index_name) : std::string_view()},
      {"${version_name}", ctx.version_id},
      {"${version}", ctx.version_id},
      {"${auth_player_name}", ctx.auth.player_name},
      {"${auth_uuid}", ctx.auth.uuid},
      {"${auth_access_token}", ctx.auth.access_token},
      {"${username}", ctx.auth.player_name},
      {"${userName}", ctx.auth.player_name},
      {"${uuid}", ctx.auth.uuid_plain},
      {"${accessToken}", ctx.auth.access_token},
      {"${userType}", ctx.auth.user_type},
      {"${auth_session}", ctx.auth.session},
      {"${session}", ctx.auth.session},
      {"${sessionId}", ctx.auth.session},
      {"${clientid}", client_id},
      {"${auth_xuid}", ""},
      {"${user_type}", ctx.auth.user_type},
      {"${version_type}", "release"},
      {"${is_demo_user}", "false"},
      {"${launcher_name}", kLauncherName},
      {"${launcher_version}", kLauncherVersion},
      {"${quickPlayPath}", quick_play_path},
      {"${quickPlaySingleplayer}", ""},
      {"${quickPlayMultiplayer}", join},
      {"${quickPlayRealms}", ""},
  }};
  for (const auto& [from, to] : table) text::replace_all(text, from, to);
  // The 1.7-era property map: an unfilled value is no JSON and stops that game at start-up.
  text::replace_all(text, "${user_properties}", "{}");
  return text;
}

std::vector<std::string> strip_classpath_and_library_path_args(const std::vector<std::string>& list) {
  // The argument after "-cp" is taken even when it starts with dashes, hence the false.
  return strip_flags(list, {"-cp", "-classpath", "-Djava.library.path"}, {"-Djava.library.path="}, false);
}

std::vector<std::string> strip_quick_play_args(const std::vector<std::string>& list) {
  // After filling, an unused flag is followed by an empty text, as in {"--quickPlaySingleplayer",
  // ""}. The empty text does not start with "--", so it goes too and leaves no stray empty
  // argument behind.
  return strip_flags(list, {"--quickPlayPath", "--quickPlayRealms", "--quickPlayMultiplayer", "--quickPlaySingleplayer"},
                     {"${quickPlay"}, true);
}

std::vector<std::string> strip_server_args(const std::vector<std::string>& list) {
  return strip_flags(list, {"--server", "--port"}, {}, true);
}

std::pair<std::string, std::string> split_server_address(std::string_view address) {
  // The last colon is used so that a bracketed address keeps its inner ones: "[::1]:25570" gives
  // "[::1]" and "25570". "host:abc" is not split, because its tail is not all digits, and comes
  // back whole with the default port.
  const std::size_t colon = address.rfind(':');
  if (colon != std::string_view::npos && colon != 0) {
    const std::string_view port = address.substr(colon + 1);
    bool digits = true;
    for (char c : port) digits = digits && c >= '0' && c <= '9';
    // "host:" names the host on the default port: the game is never given an empty --port.
    if (digits) return {std::string(address.substr(0, colon)), port.empty() ? std::string("25565") : std::string(port)};
  }
  return {std::string(address), "25565"};
}

std::vector<std::string> join_related_args(const std::vector<std::string>& args) {
  static constexpr std::array<std::string_view, 6> flags{"--port", "--server", "--quickPlayPath", "--quickPlayRealms",
                                                         "--quickPlayMultiplayer", "--quickPlaySingleplayer"};
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    bool flag = false;
    for (auto f : flags) flag = flag || args[i] == f;
    if (flag) {
      out.push_back(args[i]);
      // A flag at the end of the list, or followed by another "--" flag, is copied without a
      // value. From {"--username", "a", "--server", "h", "--port", "1"} the last four are
      // returned.
      if (i + 1 < args.size() && !args[i + 1].starts_with("--")) out.push_back(args[++i]);
    } else if (args[i].starts_with("${quickPlay")) {
      out.push_back(args[i]);
    }
  }
  return out;
}

std::vector<std::string> build_version_jvm_args(const ArgumentInputs& in, const PlaceholderContext& ctx) {
  const auto& d = *in.detail;
  // A description with only the legacy string gets a fixed list, and its JVM list is not
  // evaluated. This is tested before the loader profile, so it decides for both kinds.
  if (d.arguments.game.empty() && d.minecraftArguments)
    return {"-Djava.library.path=" + ctx.natives_dir, "-cp", ctx.classpath};
  if (in.loader_profile) {
    std::string library_path = ctx.natives_dir;
    // From major version 26 the library path is the "java" folder inside the natives folder; below
    // that it is the natives folder itself. Only this argument changes: the natives placeholders
    // still give the plain folder.
    if (parse_game_version_triple(in.effective_id).major >= 26)
      library_path = (std::filesystem::path(ctx.natives_dir) / "java").string();
    std::vector<std::string> out{"-Dfabric.gameJarPath=" + forward_slashes(in.client_jar),
                                 "-Djava.library.path=" + library_path, "-cp", ctx.classpath};
    // The list's own class path and library path are removed after filling, so the ones placed
    // above are the only ones the JVM receives.
    for (auto& a : strip_classpath_and_library_path_args(evaluate_and_fill(d.arguments.jvm, in, ctx)))
      out.push_back(std::move(a));
    return out;
  }
  // Here the version's list has to bring its own class path and library path; nothing is added.
  return evaluate_and_fill(d.arguments.jvm, in, ctx);
}

std::vector<std::string> build_game_args(const ArgumentInputs& in, const PlaceholderContext& ctx) {
  const auto& d = *in.detail;
  std::vector<std::string> out;
  if (!d.minecraftArguments) {
    out = evaluate_and_fill(d.arguments.game, in, ctx);
  } else {
    // The string is split before any placeholder is filled. "--gameDir ${game_directory}" with the
    // folder "My Games" gives two arguments; filled first, it would give three. Runs of spaces
    // produce no empty arguments.
    const std::string_view legacy = *d.minecraftArguments;
    std::size_t i = 0;
    while (i < legacy.size()) {
      while (i < legacy.size() && legacy[i] == ' ') ++i;
      const std::size_t start = i;
      while (i < legacy.size() && legacy[i] != ' ') ++i;
      if (i > start) out.push_back(substitute_launch_placeholders(std::string(legacy.substr(start, i - start)), ctx));
    }
  }
  // The profile's resolution replaces the settings' one as a whole pair; with neither set, no size
  // is passed.
  const auto& resolution = in.profile_resolution ? in.profile_resolution : in.settings_resolution;
  if (resolution) {
    out.insert(out.end(), {"--width", std::to_string(resolution->first), "--height", std::to_string(resolution->second)});
  }
  std::erase(out, "--demo");
  // This must run before the join block below, or it would remove the flags that block adds.
  out = strip_server_args(strip_quick_play_args(out));
  if (ctx.join_address) {
    if (quick_play_supported(in.version_id, in.effective_id))
      out.insert(out.end(), {"--quickPlayPath", ctx.quick_play_path, "--quickPlayMultiplayer", *ctx.join_address});
    auto [host, port] = split_server_address(*ctx.join_address);
    // Added for every join, also when the quick-play flags are already there.
    out.insert(out.end(), {"--server", std::move(host), "--port", std::move(port)});
  }
  return out;
}

std::expected<void, std::string> check_join_args(const std::vector<std::string>& game_args,
                                                 const std::optional<std::string>& join_address,
                                                 std::string_view report_path) {
  bool sp = false;
  bool placeholder = false;
  bool multiplayer = false;
  bool server = false;
  // The whole list is read without stopping at the first find, because the message reports both
  // `sp` and `placeholder`.
  for (const auto& a : game_args) {
    sp = sp || a == "--quickPlaySingleplayer";
    placeholder = placeholder || a.starts_with("${quickPlay");
    multiplayer = multiplayer || a == "--quickPlayMultiplayer";
    server = server || a == "--server";
  }
  if (sp || placeholder)
    return std::unexpected(text::fill(
        "Внутренняя ошибка запуска: в argv остался singleplayer/placeholder quick-play (sp={}, placeholder={}). "
        "Смотрите {}",
        sp ? "true" : "false", placeholder ? "true" : "false", report_path));
  // For a join either flag is enough, as versions without quick play get only "--server". Without
  // a join address neither is required.
  if (join_address && !multiplayer && !server)
    return std::unexpected(
        text::fill("Внутренняя ошибка запуска: нет --quickPlayMultiplayer/--server при join. Смотрите {}", report_path));
  return {};
}

}  // namespace tarnwick::launch
