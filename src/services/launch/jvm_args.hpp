#pragma once
// The Java a version needs, the Java executable a launch uses and its JVM arguments: memory from the
// settings, the version's own list with the Forge and old-Java adjustments, the player's arguments
// through a filter, and the log configuration that keeps log messages from being looked up.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/memory.hpp"
#include "platform/os_identity.hpp"
#include "services/launch/assembly.hpp"
#include "services/launch/libraries.hpp"
#include "services/launch/version_numbers.hpp"
#include "services/settings/records.hpp"

namespace tarnwick::launch {

// The Java major version of an executable, or nothing when it cannot be read.
using JavaMajorProbe = std::function<std::optional<std::uint32_t>(const std::filesystem::path& java)>;
// The Java runtimes' probe (one "-version" run). A read major is remembered for the process's life
// by path, together with the file's identity, size and modification time, so a launch that asks
// twice and every later launch of the same Java run no Java at all; a file changed since is probed
// again, and an unreadable answer is asked again next time.
JavaMajorProbe default_java_major_probe();

JavaRequirement required_java(const LoadedVersion& v, std::string_view version_id, bool forge, const LineSink& log);

struct PlaceholderValues {
  std::string classpath;
  std::string natives_dir;
  std::string game_dir;
  std::string assets_dir;
  std::string version_id;
};
std::string substitute_legacy_placeholders(std::string text, const PlaceholderValues& values);
// The player's tokens that may reach the JVM; rejected ones are reported through `log`.
std::vector<std::string> filter_user_jvm_args(const std::vector<std::string>& tokens, const PlaceholderValues& values,
                                              const LineSink& log);

std::vector<std::string> strip_add_opens(const std::vector<std::string>& list);
bool is_problematic_module_target(std::string_view value);
struct SplitModuleOptions {
  std::vector<std::string> kept;
  std::vector<std::string> removed;
};
SplitModuleOptions split_problematic_module_options(const std::vector<std::string>& list);
void ensure_forge_add_opens(std::vector<std::string>& list);
void ensure_ignore_list_entry(std::vector<std::string>& list, std::string_view effective_id);

// The Forge and old-Java adjustments of the version's JVM list.
void adjust_version_jvm_args(std::vector<std::string>& list, bool forge, std::uint32_t required_major,
                             std::string_view effective_id);

// The game is started with message lookups off and with the launcher's own log configuration, put in
// through the description's `logging.client.argument` ("${path}" there names the file). Log lines
// reach standard output as plain text and the game's own logs/latest.log (rolled over to
// logs/<date>-<n>.log.gz at start-up) in its working folder, a "${" in them written as it is. The log4j 2 releases before
// 2.7 (the 2.0-beta9 of the 1.7.10 to 1.11.2 descriptions) know neither "nolookups" nor the flag and
// look up every "${" a message holds: their configuration refuses such a message whole instead.
enum class Log4jConfig { plain, refuse_lookups };
inline constexpr std::string_view kNoLookupsFlag = "-Dlog4j2.formatMsgNoLookups=true";
inline constexpr std::string_view kLogConfigFileName = "tarnwick-log4j2.xml";
inline constexpr std::string_view kLegacyLogConfigFileName = "tarnwick-log4j2-legacy.xml";
// `refuse_lookups` when an applying log4j-core library of the description is older than 2.7.
Log4jConfig log4j_config_for(const versions::VersionDetail& merged, const platform::OsIdentity& os);
std::string_view log4j_config_text(Log4jConfig kind = Log4jConfig::plain);
std::string_view log4j_config_file_name(Log4jConfig kind);
std::vector<std::string> log4j_arguments(std::string_view logging_argument, const std::filesystem::path& config_file);
// Writes the configuration to `config_file` when its content differs.
std::expected<void, std::string> write_log4j_config(const std::filesystem::path& config_file,
                                                    Log4jConfig kind = Log4jConfig::plain);
// The whole step for a loaded version: nothing without a `logging.client.argument`; else the
// configuration of `log4j_config_for` written into `config_dir` under its own name and the two
// arguments of `log4j_arguments` for it.
std::expected<std::vector<std::string>, std::string> prepare_log4j_arguments(const LoadedVersion& v,
                                                                             const platform::OsIdentity& os,
                                                                             const std::filesystem::path& config_dir);

// The Java settings a launch reads: the profile's own when it has them, else the launcher's; `xms`
// and `xmx` count only for a profile's own settings without its own `ram_mb`.
settings::JavaSettings java_settings_for_launch(const std::optional<settings::InstanceSettings>& profile,
                                                const settings::JavaSettings& launcher);

struct JvmInputs {
  std::filesystem::path runtime_java;
  const settings::Settings* effective = nullptr;
  const std::optional<settings::InstanceSettings>* profile = nullptr;
  settings::JavaSettings java;  // from java_settings_for_launch
  PlaceholderValues values;
  std::vector<std::string> version_jvm;
  const platform::MemoryProbe* memory = nullptr;
  JavaMajorProbe java_major = default_java_major_probe();  // empty: nothing is stripped for an old Java
  platform::OsIdentity os;
  LineSink log;
  // The game console: a custom Java the launch cannot use is said there too, so the player sees
  // why another Java starts.
  LineSink console;
};

struct JvmCommand {
  std::filesystem::path java;
  std::vector<std::string> args;
};
JvmCommand build_jvm_args(const JvmInputs& in);

// "Для Minecraft {} нужна Java {}, а для запуска выбрана Java {}. ..." when the executable is too old;
// an unreadable version lets the launch go on.
std::expected<void, std::string> check_java_version(const std::filesystem::path& java, std::uint32_t required_major,
                                                    std::string_view effective_id, const JavaMajorProbe& probe);

}  // namespace tarnwick::launch
