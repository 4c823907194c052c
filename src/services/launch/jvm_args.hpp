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
// through the description's `logging.client.argument` ("${path}" there names the file).
inline constexpr std::string_view kNoLookupsFlag = "-Dlog4j2.formatMsgNoLookups=true";
inline constexpr std::string_view kLogConfigFileName = "tarnwick-log4j2.xml";
std::string_view log4j_config_text();
std::vector<std::string> log4j_arguments(std::string_view logging_argument, const std::filesystem::path& config_file);
// Writes the configuration to `config_file` when its content differs.
std::expected<void, std::string> write_log4j_config(const std::filesystem::path& config_file);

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
  JavaMajorProbe java_major;
  platform::OsIdentity os;
  LineSink log;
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
