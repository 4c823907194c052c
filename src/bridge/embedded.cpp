/*
 * Finds front-end files in a table held in memory, unpacks their brotli bodies and maps file names
 * to content types. The server looks up the request path with find_embedded, then sends the stored
 * bytes as they are to a client that accepts brotli, or the result of decompress to one that does
 * not. The functions share no state.
 */
#include "bridge/embedded.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace tarnwick::bridge {

const EmbeddedFile* find_embedded(EmbeddedTable table, std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  for (const auto& f : table) {
    // The pointer leads into the table's own storage and is valid only as long as that is.
    if (f.path == path) return &f;
  }
  return nullptr;
}

std::expected<std::string, std::string> decompress(const EmbeddedFile& file) {
  std::string out(file.raw_size, '\0');
  std::size_t out_size = out.size();
  // out_size goes in as the room available and comes back as the bytes written: a body longer than
  // raw_size fails here, a shorter one at the size comparison.
  auto r = BrotliDecoderDecompress(file.size, file.data, &out_size, reinterpret_cast<uint8_t*>(out.data()));
  if (r != BROTLI_DECODER_RESULT_SUCCESS || out_size != file.raw_size) {
    return std::unexpected("corrupt embedded file " + std::string(file.path));
  }
  return out;
}

std::string_view content_type_for(std::string_view file_name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> types = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".mp3", "audio/mpeg"},
      {".ogg", "audio/ogg"},
      {".wav", "audio/wav"},
      {".mp4", "video/mp4"},
      {".webm", "video/webm"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  auto dot = file_name.rfind('.');
  auto slash = file_name.rfind('/');
  // A dot before the last slash belongs to a folder, so "/v1.2/readme" counts as having no
  // extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string ext(file_name.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [e, t] : types) {
    if (e == ext) return t;
  }
  return "application/octet-stream";
}

}  // namespace tarnwick::bridge
