#pragma once
// Files sent to the page inline: a file's whole bytes, standard base64 (RFC 4648 alphabet, "="
// padding) and the "data:<type>;base64,<bytes>" form.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick::data_uri {

std::string base64_encode(std::string_view bytes);

// Strict standard base64: the RFC 4648 alphabet only, "=" padding in its canonical form (the length a
// multiple of four, unused bits of the last symbol zero). The error describes the first fault, such as
// "invalid byte 45 at offset 3".
std::expected<std::string, std::string> base64_decode(std::string_view text);

// "data:<media_type>;base64,<base64 of bytes>"
std::string from_bytes(std::string_view media_type, std::string_view bytes);

// The whole file, whatever it holds; the error is the system's text.
std::expected<std::string, std::string> read_file_bytes(const std::filesystem::path& path);

}  // namespace tarnwick::data_uri
