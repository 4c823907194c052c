// A version description (the game's own, or one a loader wrote) as the install reads it and as the
// launch reads it.
#include "fuzz.hpp"
#include "services/launch/assembly.hpp"
#include "services/versions/version_detail.hpp"

TW_FUZZ_TARGET {
  using namespace tarnwick;
  const auto text = fuzz::as_text(data, size);
  if (!text::is_valid_utf8(text)) return 0;
  if (auto detail = versions::parse_version_detail(text)) {
    auto again = versions::parse_version_detail(json::to_pretty(*detail));
    if (!again) fuzz::fail("a version description that read does not read back: " + again.error());
  }
  (void)launch::read_description(text);
  return 0;
}
