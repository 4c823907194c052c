#include "services/modrinth/curseforge.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/str_cat.hpp"
#include "services/settings/platform_address.hpp"

namespace tarnwick::modrinth {

namespace {

constexpr std::uint32_t murmur_m = 0x5BD1E995u;

constexpr bool skipped_byte(unsigned char c) { return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20; }

#if defined(__SSE2__)
// Set bits of each byte value (std::popcount is a library call without the popcnt instruction).
constexpr auto bits_set = [] {
  std::array<unsigned char, 256> t{};
  for (unsigned i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(std::popcount(i));
  return t;
}();

// Bit i set where byte i of the 16 at `p` is tab, line feed, carriage return or space.
unsigned skipped16(const unsigned char* p) noexcept {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i tab_lf = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x09)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x0A)));
  const __m128i cr_space = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x0D)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x20)));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(tab_lf, cr_space)));
}

// Writes the 8 bytes of `word` (little-endian, as loaded) without those whose bit is set in
// `skipped` (8 bits) to `out`, all 8 bytes (the ones past the kept count are spare), and answers
// how many were kept.
std::size_t store_kept8(std::uint64_t word, unsigned skipped, unsigned char* out) noexcept {
  const auto kept = static_cast<std::size_t>(8 - bits_set[skipped]);
  while (skipped != 0) {  // the highest first, so the lower positions stay where they are
    const unsigned shift = 8 * static_cast<unsigned>(std::bit_width(skipped) - 1);
    const std::uint64_t low = shift == 0 ? 0 : word & (~std::uint64_t{0} >> (64 - shift));
    word = low | ((word >> shift >> 8) << shift);
    skipped &= ~(1u << (shift / 8));
  }
  std::memcpy(out, &word, sizeof word);
  return kept;
}
#endif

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

std::size_t fingerprint_kept_count(const unsigned char* bytes, std::size_t n) noexcept {
  std::size_t skipped = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const unsigned mask = skipped16(bytes + i);
    skipped += bits_set[mask & 0xFFu] + bits_set[mask >> 8];
  }
#endif
  for (; i < n; ++i) skipped += skipped_byte(bytes[i]) ? 1 : 0;
  return n - skipped;
}

std::size_t fingerprint_strip(const unsigned char* bytes, std::size_t n, unsigned char* out) noexcept {
  // Every store below lands at or before the bytes just read, which were loaded before it, so the
  // output may overlap the input.
  std::size_t w = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 16 <= n; i += 16) {
      const unsigned skipped = skipped16(bytes + i);
      if (skipped == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + w), _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
        w += 16;
        continue;
      }
      std::uint64_t low, high;
      std::memcpy(&low, bytes + i, 8);
      std::memcpy(&high, bytes + i + 8, 8);
      w += store_kept8(low, skipped & 0xFFu, out + w);
      w += store_kept8(high, skipped >> 8, out + w);
    }
  }
#endif
  for (; i < n; ++i) {
    const unsigned char c = bytes[i];
    out[w] = c;
    w += skipped_byte(c) ? 0 : 1;
  }
  return w;
}

FingerprintHash::FingerprintHash(std::uint64_t kept_count) noexcept : h_(1u ^ static_cast<std::uint32_t>(kept_count)) {}

void FingerprintHash::mix(std::uint32_t k) noexcept {
  k *= murmur_m;
  k ^= k >> 24;
  k *= murmur_m;
  h_ *= murmur_m;
  h_ ^= k;
}

void FingerprintHash::feed_kept(const unsigned char* kept, std::size_t n) noexcept {
  while (have_ != 0 && n != 0) {
    tail_ |= static_cast<std::uint32_t>(*kept++) << (8 * have_);
    --n;
    if (++have_ == 4) {
      mix(tail_);
      tail_ = 0;
      have_ = 0;
    }
  }
  for (; n >= 4; kept += 4, n -= 4) {
    std::uint32_t k;
    std::memcpy(&k, kept, sizeof k);
    if constexpr (std::endian::native == std::endian::big) k = __builtin_bswap32(k);
    mix(k);
  }
  for (; n != 0; --n) tail_ |= static_cast<std::uint32_t>(*kept++) << (8 * have_++);
}

std::uint32_t FingerprintHash::finish() noexcept {
  std::uint32_t h = h_;
  if (have_ > 0) {
    h ^= tail_;
    h *= murmur_m;
  }
  h ^= h >> 13;
  h *= murmur_m;
  h ^= h >> 15;
  return h;
}

std::uint32_t curseforge_fingerprint(std::string_view bytes) noexcept {
  // The seed holds the count of kept bytes, so they are counted first; the kept bytes then go
  // through a small buffer in pieces.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  FingerprintHash hash(fingerprint_kept_count(p, bytes.size()));
  unsigned char kept[1 << 14];
  for (std::size_t at = 0; at < bytes.size(); at += sizeof kept) {
    const std::size_t n = std::min(sizeof kept, bytes.size() - at);
    hash.feed_kept(kept, fingerprint_strip(p + at, n, kept));
  }
  return hash.finish();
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
  http::Request rq = http::post(curseforge_base() + "/mods");
  http::set_header(rq, "Accept", "application/json");
  http::set_header(rq, "Content-Type", "application/json");
  rq.body = json::to_compact(CfModsRequest{project_ids, true});
  auto resp = http::send(client, rq);
  if (!resp) return std::unexpected(str_cat("CurseForge mods: сеть: ", resp.error()));
  if (!resp->success()) return std::vector<CfModBrief>{};
  if (resp->body_error) return std::unexpected(str_cat("CurseForge mods: JSON: ", *resp->body_error));
  auto value = json::from_text<CfApiResponse>(resp->body);
  if (!value) return std::unexpected(str_cat("CurseForge mods: JSON: ", value.error()));
  return std::move(value->data);
}

}  // namespace tarnwick::modrinth
