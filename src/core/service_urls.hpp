#pragma once
// The one address table of the outside services the launcher fetches from. Each row has a built-in
// origin (https, except where the service itself has no TLS) that the environment variable TARNWICK_<SERVICE>_URL (also read from the ".env"
// files) replaces, so the launcher can be pointed at a mirror or at a local fake. Origins carry no
// trailing slash; callers append the fixed paths of each service.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::services {

enum class Service {
  game_meta,
  game_assets,
  game_services,
  game_session,
  ms_login,
  xbox_auth,
  xsts,
  fabric_meta,
  quilt_meta,
  fabric_maven,
  quilt_maven,
  forge_maven,
  forge_mirror,
  neoforge_maven,
  lwjgl_mirror,
  ely_account,
  ely_auth,
  ely_skins,
  authlib_meta,
  releases_api,
  modrinth_api,
  authlib_mirror,
  forge_files,
  news,
  news_mirror,
  skin_render,
  game_legacy_api,
  optifine_capes,
  code_host,  // the code host's web origin: the first release feed
  stun,       // not an origin: the rooms' public STUN servers, "stun:host:port" entries
};

struct ServiceRow {
  Service service;
  std::string_view variable;        // TARNWICK_<SERVICE>_URL
  std::string_view default_origin;  // no trailing slash
};

// Every row, in the order of the enumeration.
std::span<const ServiceRow> service_rows() noexcept;
const ServiceRow& service_row(Service s) noexcept;

// The origin in force: the variable's value when it is set and not blank (trailing slashes
// removed), else the built-in default.
std::string service_url(Service s);

// The rooms' STUN servers: the "stun:host:port" entries of TARNWICK_STUN_URL (separated by commas or
// blanks, the first two kept), else the built-in public pair. Entries of another scheme are ignored;
// a value without any usable entry counts as unset.
std::vector<std::string> stun_servers();

}  // namespace tarnwick::services
