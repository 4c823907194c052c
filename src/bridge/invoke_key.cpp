/*
 * Makes a random key as hexadecimal text and checks a presented key against the expected one, both
 * through OpenSSL.
 */
#include "bridge/invoke_key.hpp"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <array>

namespace tarnwick::bridge {

std::expected<std::string, std::string> make_invoke_key() {
  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return std::unexpected("RAND_bytes failed: " + std::to_string(ERR_get_error()));
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string key;
  key.reserve(64);
  for (unsigned char b : bytes) {
    // High half first: 0x3f becomes "3f", so 32 bytes give 64 digits.
    key += hex[b >> 4];
    key += hex[b & 0xF];
  }
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return key;
}

bool key_matches(std::string_view expected_key, std::string_view given) {
  // An empty expected key matches nothing; equal lengths keep CRYPTO_memcmp inside both buffers.
  if (expected_key.empty() || given.size() != expected_key.size()) return false;
  return CRYPTO_memcmp(expected_key.data(), given.data(), given.size()) == 0;
}

}  // namespace tarnwick::bridge
