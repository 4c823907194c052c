// A CurseForge pack's manifest.json, and the loader the install picks from it.
#include "fuzz.hpp"
#include "services/curseforge/pack_manifest.hpp"

TW_FUZZ_TARGET {
  using namespace tarnwick;
  const auto text = fuzz::as_text(data, size);
  if (!text::is_valid_utf8(text)) return 0;
  auto manifest = json::from_text<curseforge::Manifest>(text);
  if (!manifest) return 0;
  (void)curseforge::cf_primary_loader(*manifest);
  return 0;
}
