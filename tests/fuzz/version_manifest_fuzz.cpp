// The game's version list. Its seed (corpus/version_manifest/manifest.json) is deliberately not a real
// answer: a made-up list of three entries, small so that the fuzzer's changes reach every key; the
// real list is read in services/api_real_itest.cpp.
#include "fuzz.hpp"
#include "services/versions/manifest.hpp"

TW_FUZZ_TARGET {
  using namespace tarnwick;
  const auto text = fuzz::as_text(data, size);
  if (!text::is_valid_utf8(text)) return 0;
  auto manifest = versions::parse_version_manifest(text);
  if (!manifest) return 0;
  (void)versions::manifest_rows(*manifest);
  return 0;
}
