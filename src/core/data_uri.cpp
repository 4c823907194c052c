#include "core/data_uri.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include <openssl/evp.h>

namespace tarnwick::data_uri {

std::string base64_encode(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  // EVP_EncodeBlock takes an int length; feed it in whole groups of three bytes.
  constexpr std::size_t chunk = 3 * (std::size_t{1} << 20);
  std::size_t written = 0;
  for (std::size_t i = 0; i < bytes.size(); i += chunk) {
    const std::size_t n = std::min(chunk, bytes.size() - i);
    written += static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                                        reinterpret_cast<const unsigned char*>(bytes.data() + i),
                                                        static_cast<int>(n)));
  }
  out.resize(written);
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
    if (n < sizeof buf) {
      if (std::ferror(f.get())) return std::unexpected(std::string(std::strerror(errno ? errno : EIO)));
      break;
    }
  }
  return data;
}

}  // namespace tarnwick::data_uri
