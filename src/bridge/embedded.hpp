#pragma once
// The built front end, compiled into the program: each file's body is one brotli stream.
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick::bridge {

struct EmbeddedFile {
  std::string_view path;          // begins with "/"
  std::string_view content_type;  // from the file's extension, fixed at build time
  const unsigned char* data;      // brotli-compressed body
  std::size_t size;               // compressed size
  std::size_t raw_size;           // size once decompressed
};

using EmbeddedTable = std::span<const EmbeddedFile>;

// The table generated from the front end's build output.
EmbeddedTable embedded_ui();

// The file at `path` ("/" is "/index.html"); null when there is none.
const EmbeddedFile* find_embedded(EmbeddedTable table, std::string_view path);

std::expected<std::string, std::string> decompress(const EmbeddedFile& file);

// The content type the table generator gives a file name.
std::string_view content_type_for(std::string_view file_name);

}  // namespace tarnwick::bridge
