// A Fabric or Quilt loader profile from the loader's metadata service.
#include "fuzz.hpp"
#include "services/loaders/fabric_profile.hpp"

TW_FUZZ_TARGET {
  using namespace tarnwick;
  const auto text = fuzz::as_text(data, size);
  if (!text::is_valid_utf8(text)) return 0;
  (void)loaders::read_fabric_profile(text);
  return 0;
}
