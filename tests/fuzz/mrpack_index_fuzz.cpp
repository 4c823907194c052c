// A Modrinth pack's modrinth.index.json.
#include "fuzz.hpp"
#include "core/safe_path.hpp"
#include "services/modpacks/mrpack_index.hpp"

TW_FUZZ_TARGET {
  using namespace tarnwick;
  const auto text = fuzz::as_text(data, size);
  if (!text::is_valid_utf8(text)) return 0;
  auto index = modpacks::parse_mrpack_index(text);
  if (!index) return 0;
  for (const auto& entry : index->files) {
    (void)modpacks::download_url(entry);
    (void)modpacks::client_unsupported(entry);
    (void)modpacks::entry_label(entry.path);
    // The install places each file through the containment check: what passes stays below the folder.
    if (auto safe = fs::make_safe_relative(entry.path)) {
      const auto placed = safe->under("/profile").lexically_normal().generic_string();
      fuzz::check(placed.starts_with("/profile/"), "a pack file's path leaves the profile folder");
    }
  }
  return 0;
}
