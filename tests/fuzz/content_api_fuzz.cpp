// The answers of the content services the launcher reads: Modrinth versions and CurseForge's
// search, mod, file and category answers.
#include <vector>

#include "fuzz.hpp"
#include "services/curseforge/records.hpp"
#include "services/modrinth/client.hpp"

TW_FUZZ_TARGET {
  using namespace tarnwick;
  const auto text = fuzz::as_text(data, size);
  fuzz::record_round_trip<modrinth::ModrinthVersion>(text);
  fuzz::record_round_trip<std::vector<modrinth::ModrinthVersion>>(text);
  fuzz::record_round_trip<curseforge::CfSearchModsResponse>(text);
  fuzz::record_round_trip<curseforge::CfModFilesResponse>(text);
  fuzz::record_round_trip<curseforge::CfApiResponse<curseforge::CfMod>>(text);
  fuzz::record_round_trip<curseforge::CfApiResponse<curseforge::CfFile>>(text);
  fuzz::record_round_trip<curseforge::CfApiResponse<std::vector<curseforge::CfCategory>>>(text);
  return 0;
}
