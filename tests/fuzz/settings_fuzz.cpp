// The launcher's settings files: settings.json, a profile's instance settings, the Java settings,
// a settings backup and the game folder's sidecar.
#include "fuzz.hpp"
#include "services/settings/records.hpp"

TW_FUZZ_TARGET {
  using namespace tarnwick;
  const auto text = fuzz::as_text(data, size);
  fuzz::record_round_trip<settings::Settings>(text);
  fuzz::record_round_trip<settings::InstanceSettings>(text);
  fuzz::record_round_trip<settings::JavaSettings>(text);
  fuzz::record_round_trip<settings::LauncherSettingsBackupV1>(text);
  fuzz::record_round_trip<settings::GameDirectorySidecar>(text);
  return 0;
}
