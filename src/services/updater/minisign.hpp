#pragma once
// Minisign signatures (the release signer's format) checked with libsodium.
//
// A public key is the text of a minisign ".pub" file (an "untrusted comment:" line and a base64
// line of "Ed", an 8-byte key id and the 32-byte Ed25519 key); the launcher holds it base64-encoded.
// A signature is the text of a ".minisig" file: an untrusted comment, a base64 line of the algorithm
// ("Ed": Ed25519 over the file itself; "ED": over its BLAKE2b-512, what minisign writes by
// default), the key id and the 64-byte signature, then a "trusted comment:" line and the base64 of
// the global signature over the signature bytes followed by the trusted comment.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick::updater {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED"
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Standard base64 with padding, nothing else around it.
std::expected<std::string, std::string> base64_decode(std::string_view text);

// The key id as minisign prints it: 16 upper-case hex digits, most significant byte first.
std::string key_id_text(const std::array<std::uint8_t, 8>& id);

// `text` is the ".pub" file's text, or its base64 (as the launcher's configuration holds it).
std::expected<PublicKey, std::string> read_public_key(std::string_view text);
// `text` is the ".minisig" file's text.
std::expected<MinisignSignature, std::string> read_signature(std::string_view text);

// Checks the file against the signature and the key: the key ids, the file's signature and the
// trusted comment's global signature. The file is read in a stream. The error says which check failed.
std::expected<void, std::string> verify_file(const PublicKey& key, const MinisignSignature& sig,
                                             const std::filesystem::path& file);

// The version a trusted comment names in its "version:<v>" field (fields are separated by tabs or
// spaces); empty when it names none.
std::string trusted_comment_version(std::string_view trusted_comment);

}  // namespace tarnwick::updater
