#pragma once
// The per-run invoke key: 256 random bits that every command call and every local-file request must
// carry. It never leaves the process except towards the launcher's own page.
#include <expected>
#include <string>
#include <string_view>

namespace tarnwick::bridge {

// 64 lower-case hexadecimal digits from the system's CSPRNG.
std::expected<std::string, std::string> make_invoke_key();

// Constant-time comparison, so the key cannot be guessed byte by byte from response timing.
bool key_matches(std::string_view expected_key, std::string_view given);

}  // namespace tarnwick::bridge
