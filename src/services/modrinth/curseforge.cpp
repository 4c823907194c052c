#include "services/modrinth/curseforge.hpp"

#include "core/str_cat.hpp"
#include "services/settings/platform_address.hpp"

namespace tarnwick::modrinth {

namespace {

constexpr bool skipped_byte(unsigned char c) { return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20; }

struct FamilyTexts {
  std::string_view network;   // before the client's error
  std::string_view json;      // before the reader's error
  bool status_fails = false;  // a non-2xx answer fails (with the status and body) instead of giving none
};

template <class Response>
constexpr FamilyTexts family_texts();
template <>
constexpr FamilyTexts family_texts<updates::CfFingerprintResponse>() {
  return {"проверка обновлений CurseForge: сеть: ", "проверка обновлений CurseForge: ошибка разбора JSON: ", true};
}
template <>
constexpr FamilyTexts family_texts<content_metadata::CfFingerprintResponse>() {
  return {"CurseForge fingerprints: сеть: ", "CurseForge fingerprints: JSON: ", false};
}

}  // namespace

std::uint32_t curseforge_fingerprint(std::string_view bytes) noexcept {
  constexpr std::uint32_t m = 0x5BD1E995u;
  std::uint32_t n = 0;
  for (unsigned char c : bytes)
    if (!skipped_byte(c)) ++n;
  std::uint32_t h = 1u ^ n;
  std::uint32_t k = 0;
  int have = 0;
  for (unsigned char c : bytes) {
    if (skipped_byte(c)) continue;
    k |= static_cast<std::uint32_t>(c) << (8 * have);
    if (++have == 4) {
      k *= m;
      k ^= k >> 24;
      k *= m;
      h *= m;
      h ^= k;
      k = 0;
      have = 0;
    }
  }
  if (have > 0) {
    h ^= k;
    h *= m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

void FingerprintMap::put(std::string name, std::uint32_t fingerprint) {
  for (auto& [n, f] : entries) {
    if (n == name) {
      f = fingerprint;
      return;
    }
  }
  entries.emplace_back(std::move(name), fingerprint);
}

std::string cf_fingerprint_body(const FingerprintMap& map) {
  CfFingerprintRequest body;
  for (const auto& [name, fp] : map.entries) body.fingerprints.push_back(static_cast<std::int32_t>(fp));
  return json::to_compact(body);
}

std::string curseforge_base() { return settings::platform_api_base_url() + "/integrations/curseforge/v1"; }

template <class Response>
std::expected<std::optional<Response>, std::string> fetch_cf_fingerprint_matches(const http::Client& client,
                                                                                 const FingerprintMap& map) {
  constexpr FamilyTexts texts = family_texts<Response>();
  if (map.empty()) return std::optional<Response>();
  http::Request rq = http::post(curseforge_base() + "/fingerprints/432");
  http::set_header(rq, "Accept", "application/json");
  http::set_header(rq, "Content-Type", "application/json");
  rq.body = cf_fingerprint_body(map);
  auto resp = http::send(client, rq);
  if (!resp) return std::unexpected(str_cat(texts.network, resp.error()));
  if (!resp->success()) {
    if (!texts.status_fails) return std::optional<Response>();
    return std::unexpected(str_cat("проверка обновлений CurseForge: HTTP ", http::status_text(resp->status), ": ",
                                   resp->body_error ? std::string() : http::body_text(*resp)));
  }
  if (resp->body_error) return std::unexpected(str_cat(texts.json, *resp->body_error));
  auto value = json::from_text<Response>(resp->body);
  if (!value) return std::unexpected(str_cat(texts.json, value.error()));
  return std::optional<Response>(std::move(*value));
}

template std::expected<std::optional<updates::CfFingerprintResponse>, std::string>
fetch_cf_fingerprint_matches<updates::CfFingerprintResponse>(const http::Client&, const FingerprintMap&);
template std::expected<std::optional<content_metadata::CfFingerprintResponse>, std::string>
fetch_cf_fingerprint_matches<content_metadata::CfFingerprintResponse>(const http::Client&, const FingerprintMap&);

std::expected<std::vector<CfModBrief>, std::string> fetch_cf_mod_briefs(const http::Client& client,
                                                                        const std::vector<std::uint32_t>& project_ids) {
  if (project_ids.empty()) return std::vector<CfModBrief>{};
  std::string ids;
  for (std::uint32_t id : project_ids) {
    if (!ids.empty()) ids += ',';
    ids += std::to_string(id);
  }
  http::Request rq = http::get(curseforge_base() + "/mods?modIds=" + ids);
  http::set_header(rq, "Accept", "application/json");
  auto resp = http::send(client, rq);
  if (!resp) return std::unexpected(str_cat("CurseForge mods: сеть: ", resp.error()));
  if (!resp->success()) return std::vector<CfModBrief>{};
  if (resp->body_error) return std::unexpected(str_cat("CurseForge mods: JSON: ", *resp->body_error));
  auto value = json::from_text<CfApiResponse>(resp->body);
  if (!value) return std::unexpected(str_cat("CurseForge mods: JSON: ", value.error()));
  return std::move(value->data);
}

}  // namespace tarnwick::modrinth
