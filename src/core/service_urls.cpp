/*
 * Resolves each outside service to the address in force, taking an environment value first and a
 * built-in default otherwise. The lookups share one constant table indexed by the enumeration's
 * value, and they read the environment on each call, so nothing is cached here. Plain origins are
 * trimmed of blanks and trailing slashes, while the STUN value is parsed as a list and has its own
 * reader.
 */
#include "core/service_urls.hpp"

#include <algorithm>
#include <array>

#include "core/dotenv.hpp"
#include "core/text.hpp"

namespace tarnwick::services {

namespace {

// The rows must stand in the same order as the enumerators, because `service_row` uses the
// enumerator's value as an index and does not compare the `service` field. A new service needs its
// row at the matching place and the array size raised; a swapped pair would compile and send
// requests to the wrong host.
constexpr std::array<ServiceRow, 30> kRows{{
    {Service::game_meta, "TARNWICK_GAME_META_URL", "https://piston-meta.mojang.com"},
    {Service::game_assets, "TARNWICK_GAME_ASSETS_URL", "https://resources.download.minecraft.net"},
    {Service::game_services, "TARNWICK_GAME_SERVICES_URL", "https://api.minecraftservices.com"},
    {Service::game_session, "TARNWICK_GAME_SESSION_URL", "https://sessionserver.mojang.com"},
    {Service::ms_login, "TARNWICK_MS_LOGIN_URL", "https://login.live.com"},
    {Service::xbox_auth, "TARNWICK_XBOX_AUTH_URL", "https://user.auth.xboxlive.com"},
    {Service::xsts, "TARNWICK_XSTS_URL", "https://xsts.auth.xboxlive.com"},
    {Service::fabric_meta, "TARNWICK_FABRIC_META_URL", "https://meta.fabricmc.net"},
    {Service::quilt_meta, "TARNWICK_QUILT_META_URL", "https://meta.quiltmc.org"},
    {Service::fabric_maven, "TARNWICK_FABRIC_MAVEN_URL", "https://maven.fabricmc.net"},
    {Service::quilt_maven, "TARNWICK_QUILT_MAVEN_URL", "https://maven.quiltmc.org/repository/release"},
    {Service::forge_maven, "TARNWICK_FORGE_MAVEN_URL", "https://maven.minecraftforge.net"},
    {Service::forge_mirror, "TARNWICK_FORGE_MIRROR_URL", "https://bmclapi2.bangbang93.com/maven"},
    {Service::neoforge_maven, "TARNWICK_NEOFORGE_MAVEN_URL", "https://maven.neoforged.net/releases"},
    {Service::lwjgl_mirror, "TARNWICK_LWJGL_MIRROR_URL", "https://repo1.maven.org/maven2"},
    {Service::ely_account, "TARNWICK_ELY_ACCOUNT_URL", "https://account.ely.by"},
    {Service::ely_auth, "TARNWICK_ELY_AUTH_URL", "https://authserver.ely.by"},
    {Service::ely_skins, "TARNWICK_ELY_SKINS_URL", "https://skinsystem.ely.by"},
    {Service::authlib_meta, "TARNWICK_AUTHLIB_META_URL", "https://authlib-injector.yushi.moe"},
    {Service::releases_api, "TARNWICK_RELEASES_API_URL", "https://api.github.com"},
    {Service::modrinth_api, "TARNWICK_MODRINTH_API_URL", "https://api.modrinth.com"},
    {Service::authlib_mirror, "TARNWICK_AUTHLIB_MIRROR_URL", "https://bmclapi2.bangbang93.com"},
    {Service::forge_files, "TARNWICK_FORGE_FILES_URL", "https://files.minecraftforge.net"},
    {Service::news, "TARNWICK_NEWS_URL", "https://raw.githubusercontent.com/pellmore/tarnwick-news/main"},
    {Service::news_mirror, "TARNWICK_NEWS_MIRROR_URL", "https://cdn.jsdelivr.net/gh/pellmore/tarnwick-news@main"},
    {Service::skin_render, "TARNWICK_SKIN_RENDER_URL", "https://visage.surgeplay.com"},
    // Mojang's legacy name lookup lives on its own host but follows the session server's variable,
    // so one mirror or fake serves both.
    {Service::game_legacy_api, "TARNWICK_GAME_SESSION_URL", "https://api.mojang.com"},
    // The cape server answers plain http only.
    {Service::optifine_capes, "TARNWICK_OPTIFINE_CAPES_URL", "http://s.optifine.net"},
    {Service::code_host, "TARNWICK_CODE_HOST_URL", "https://github.com"},
    // Two entries in one value; read through stun_servers(), not service_url().
    {Service::stun, "TARNWICK_STUN_URL", "stun:stun.l.google.com:19302 stun:stun1.l.google.com:19302"},
}};

// The "stun:" entries of a value, in order, each once, at most two.
std::vector<std::string> stun_entries(std::string_view value) {
  std::vector<std::string> out;
  std::size_t i = 0;
  // Only accepted entries count towards the limit of two, so skipped and repeated ones do not use
  // up a place. "stun:a:1, turn:b:2 stun:a:1 stun:c:3" gives "stun:a:1" and "stun:c:3".
  while (i < value.size() && out.size() < 2) {
    const auto is_gap = [](char c) { return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (i < value.size() && is_gap(value[i])) ++i;
    std::size_t end = i;
    while (end < value.size() && !is_gap(value[end])) ++end;
    std::string entry(value.substr(i, end - i));
    i = end;
    // The length test drops a bare "stun:" with nothing after it. Gaps at the end of the value
    // give an empty entry, which fails here too.
    if (entry.size() > 5 && entry.starts_with("stun:") && std::find(out.begin(), out.end(), entry) == out.end())
      out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

std::span<const ServiceRow> service_rows() noexcept { return kRows; }

// `s` must be one of the enumerators, since the index is not checked.
const ServiceRow& service_row(Service s) noexcept { return kRows[static_cast<std::size_t>(s)]; }

std::string service_url(Service s) {
  const ServiceRow& row = service_row(s);
  if (auto value = dotenv::get_env(row.variable)) {
    std::string_view v = text::trim(*value);
    while (!v.empty() && v.back() == '/') v.remove_suffix(1);
    if (!v.empty()) return std::string(v);
  }
  return std::string(row.default_origin);
}

std::vector<std::string> stun_servers() {
  const ServiceRow& row = service_row(Service::stun);
  if (auto value = dotenv::get_env(row.variable)) {
    auto named = stun_entries(*value);
    if (!named.empty()) return named;
  }
  // The built-in value goes through the same parser, which splits its two blank-separated entries.
  return stun_entries(row.default_origin);
}

}  // namespace tarnwick::services
