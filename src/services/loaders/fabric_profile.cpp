/*
 * Reads and writes loader profiles through one pair of JSON functions, so a service's answer and a
 * stored file meet the same parser and the same required keys.
 */
#include "services/loaders/fabric_profile.hpp"

#include "core/fs.hpp"
#include "core/text.hpp"

namespace tarnwick::loaders {

std::expected<FabricProfile, std::string> read_fabric_profile(std::string_view text) {
  return json::from_text<FabricProfile>(text);
}

std::string serialize_fabric_profile(const FabricProfile& profile) { return json::to_compact(profile); }

std::expected<std::string, std::string> fabric_profile_to_json(const FabricProfile& profile) {
  return serialize_fabric_profile(profile);
}

std::optional<FabricProfile> read_profile_file(const std::filesystem::path& path) {
  auto text = fs::read_usable_text(path);
  if (!text) return std::nullopt;
  auto profile = read_fabric_profile(text::trim(*text));
  // The reader's error text is dropped here, so callers see a damaged file just as they see a
  // missing one.
  if (!profile) return std::nullopt;
  return std::move(*profile);
}

}  // namespace tarnwick::loaders
