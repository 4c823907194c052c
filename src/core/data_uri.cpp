/*
 * Turns bytes into base64 and back, and builds data URIs from them. Encoding is left to OpenSSL in
 * bounded pieces, while decoding is done by hand so that it can refuse non-canonical text and say
 * where the fault lies. Failures come back as text in the expected value.
 */
#include "core/data_uri.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <memory>

#include <openssl/evp.h>

namespace tarnwick::data_uri {

std::string base64_encode(std::string_view bytes) {
  // Four characters for each started group of three bytes: 4 bytes give 4 * (6 / 3) = 8
  // characters.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  // EVP_EncodeBlock takes an int length; feed it in whole groups of three bytes.
  constexpr std::size_t chunk = 3 * (std::size_t{1} << 20);
  std::size_t written = 0;
  for (std::size_t i = 0; i < bytes.size(); i += chunk) {
    const std::size_t n = std::min(chunk, bytes.size() - i);
    // EVP_EncodeBlock pads the end of its input, so only the last piece may have a length that is
    // not a multiple of three. It also writes a closing NUL that the returned count leaves out;
    // the next piece overwrites it, and the last one falls on the string's own terminator.
    written += static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                                        reinterpret_cast<const unsigned char*>(bytes.data() + i),
                                                        static_cast<int>(n)));
  }
  out.resize(written);
  return out;
}

namespace {

int base64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string invalid_byte(unsigned char c, std::size_t offset) {
  return "invalid byte " + std::to_string(c) + " at offset " + std::to_string(offset);
}

}  // namespace

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  // Symbols first, so that a foreign character is named even in a text of the wrong length.
  std::size_t pad = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      ++pad;
      continue;
    }
    // A symbol after "=" is a fault too: "AB=C" gives "invalid byte 67 at offset 3".
    if (pad > 0 || base64_value(c) < 0) return std::unexpected(invalid_byte(c, i));
  }
  // The loop has proved that the "=" signs all stand at the end, so at most two of them lie within
  // the last group.
  if (text.size() % 4 != 0 || pad > 2) return std::unexpected(std::string("invalid padding"));
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const std::size_t symbols = (i + 4 == text.size()) ? 4 - pad : 4;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k)
      group = (group << 6) | static_cast<std::uint32_t>(k < symbols ? base64_value(static_cast<unsigned char>(text[i + k])) : 0);
    // "QQ==" has two symbols and so one byte: the group is 0x410000, which yields "A". "QR=="
    // gives 0x411000, whose low 16 bits are not zero, so it is refused at offset 1.
    const std::size_t bytes = symbols - 1;
    // A canonical text leaves the bits after the last byte zero.
    if (bytes < 3 && (group & ((1u << (8 * (3 - bytes))) - 1)) != 0)
      return std::unexpected("invalid last symbol at offset " + std::to_string(i + symbols - 1));
    out.push_back(static_cast<char>((group >> 16) & 0xFF));
    if (bytes > 1) out.push_back(static_cast<char>((group >> 8) & 0xFF));
    if (bytes > 2) out.push_back(static_cast<char>(group & 0xFF));
  }
  return out;
}

std::string from_bytes(std::string_view media_type, std::string_view bytes) {
  std::string out = "data:";
  out += media_type;
  out += ";base64,";
  out += base64_encode(bytes);
  return out;
}

std::expected<std::string, std::string> read_file_bytes(const std::filesystem::path& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return std::unexpected(std::string(std::strerror(errno)));
  std::string data;
  char buf[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
    data.append(buf, n);
    // A short read means either the end of the file or an error, and ferror tells them apart. EIO
    // stands in when errno was left at zero.
    if (n < sizeof buf) {
      if (std::ferror(f.get())) return std::unexpected(std::string(std::strerror(errno ? errno : EIO)));
      break;
    }
  }
  return data;
}

}  // namespace tarnwick::data_uri
