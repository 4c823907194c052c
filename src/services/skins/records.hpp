#pragma once
// The answers of the game services about skins and capes, read under the services' own key names
// (so `SKIN` and `CAPE` stay upper-case), and the list writers of the signed-in player's skins and
// capes.
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace tarnwick::skins {

// The answer of a name lookup, the legacy one's too (one object: {"id": ..., "name": ...}).
struct McUsernameLookup {
  std::string id;
};
TW_RECORD(McUsernameLookup, id)
TW_RECORD_REQUIRED(McUsernameLookup, "id")

struct McSessionProperty {
  std::string name;
  std::string value;  // for "textures": standard base64 of an McTexturesPayload
};
TW_RECORD(McSessionProperty, name, value)
TW_RECORD_REQUIRED(McSessionProperty, "name", "value")

// The session server's public profile of one player.
struct McSessionProfile {
  std::vector<McSessionProperty> properties;
};
TW_RECORD(McSessionProfile, properties)

struct McTextureMeta {
  std::optional<std::string> model;
};
TW_RECORD(McTextureMeta, model)

struct McTextureUrl {
  std::string url;
  std::optional<McTextureMeta> metadata;
};
TW_RECORD(McTextureUrl, url, metadata)
TW_RECORD_REQUIRED(McTextureUrl, "url")

struct McTexturesMap {
  std::optional<McTextureUrl> SKIN;  // NOLINT(readability-identifier-naming): the service's key
  std::optional<McTextureUrl> CAPE;  // NOLINT(readability-identifier-naming)
};
TW_RECORD(McTexturesMap, SKIN, CAPE)

struct McTexturesPayload {
  McTexturesMap textures;
};
TW_RECORD(McTexturesPayload, textures)

// One skin saved on the signed-in account.
struct McAuthSkin {
  std::string id;
  std::string alias;
  std::string url;
  std::string variant;  // the service's model name, passed on unchanged
  std::string state;
};
TW_RECORD(McAuthSkin, id, alias, url, variant, state)
TW_RECORD_REQUIRED(McAuthSkin, "id", "url")

// One cape owned by the signed-in account.
struct McAuthCape {
  std::string id;
  std::string alias;
  std::string url;
  std::string state;
};
TW_RECORD(McAuthCape, id, alias, url, state)
TW_RECORD_REQUIRED(McAuthCape, "id", "url")

// The signed-in player's profile at the Minecraft services.
struct McAuthProfile {
  std::vector<McAuthSkin> skins;
  std::vector<McAuthCape> capes;
};
TW_RECORD(McAuthProfile, skins, capes)

// Compact JSON arrays, keys in declaration order, every value a string.
std::string write_skin_list(const std::vector<McAuthSkin>& skins);
std::string write_cape_list(const std::vector<McAuthCape>& capes);

}  // namespace tarnwick::skins
