// A build's config.json.
#include "fuzz.hpp"
#include "services/profiles/records.hpp"

TW_FUZZ_TARGET {
  tarnwick::fuzz::record_round_trip<tarnwick::profiles::InstanceConfig>(tarnwick::fuzz::as_text(data, size));
  return 0;
}
