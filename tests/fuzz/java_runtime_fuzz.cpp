// The Java runtime index and a runtime's file manifest.
#include "fuzz.hpp"
#include "services/java/records.hpp"

TW_FUZZ_TARGET {
  using namespace tarnwick;
  const auto text = fuzz::as_text(data, size);
  fuzz::record_round_trip<java::JavaIndex>(text);
  fuzz::record_round_trip<java::FileManifest>(text);
  return 0;
}
