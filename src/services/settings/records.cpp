// Instantiates the record mappings once, so a fault in a record's description shows up when the core
// library is built rather than in the first caller.
#include "services/settings/records.hpp"

using namespace tarnwick::settings;

template std::expected<Settings, std::string> tarnwick::json::from_text<Settings>(std::string_view);
template std::expected<JavaSettings, std::string> tarnwick::json::from_text<JavaSettings>(std::string_view);
template std::expected<InstanceSettings, std::string> tarnwick::json::from_text<InstanceSettings>(std::string_view);
template std::expected<LauncherSettingsBackupV1, std::string>
tarnwick::json::from_text<LauncherSettingsBackupV1>(std::string_view);
template std::expected<GameDirectorySidecar, std::string> tarnwick::json::from_text<GameDirectorySidecar>(
    std::string_view);
template std::string tarnwick::json::to_pretty<Settings>(const Settings&);
template std::string tarnwick::json::to_pretty<LauncherSettingsBackupV1>(const LauncherSettingsBackupV1&);
template std::string tarnwick::json::to_compact<ImportProgressPayload>(const ImportProgressPayload&);
