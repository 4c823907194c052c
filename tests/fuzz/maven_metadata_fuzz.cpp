// A Maven repository's maven-metadata.xml (the NeoForge version list).
#include "fuzz.hpp"
#include "services/versions/version_rules.hpp"

TW_FUZZ_TARGET {
  using namespace tarnwick;
  for (const auto& version : versions::parse_maven_versions(fuzz::as_text(data, size))) {
    (void)versions::neoforge_game_version(version);
    (void)versions::classify_version_channel(version);
  }
  return 0;
}
