/*
 * Writes the signed-in player's skin and cape lists as compact JSON text.
 */
#include "services/skins/records.hpp"

namespace tarnwick::skins {

std::string write_skin_list(const std::vector<McAuthSkin>& skins) { return json::to_compact(skins); }
std::string write_cape_list(const std::vector<McAuthCape>& capes) { return json::to_compact(capes); }

}  // namespace tarnwick::skins
