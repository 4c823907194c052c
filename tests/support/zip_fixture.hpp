#pragma once
// Hand-made ZIP archives for tests: any compression method libarchive can write as a raw stream
// (store, deflate, bzip2, LZMA, XZ, zstd), names with or without the UTF-8 flag, a wrong CRC, the
// encryption flag. For ordinary archives use tarnwick::zip::Writer instead.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.hpp"

namespace tarnwick::testing {

enum class ZipMethod : std::uint16_t { store = 0, deflate = 8, bzip2 = 12, lzma = 14, zstd = 93, xz = 95 };

struct RawZipEntry {
  std::string name;  // bytes as stored
  std::string data;  // uncompressed content
  ZipMethod method = ZipMethod::deflate;
  bool utf8_flag = true;
  bool bad_crc = false;    // store a CRC that does not match the content
  bool encrypted = false;  // set the encryption flag (the data is not really encrypted)
  std::optional<std::uint32_t> stated_size;  // the uncompressed size the headers state, when not the real one
  std::uint32_t mode = 0100644;
};

std::string build_zip(const std::vector<RawZipEntry>& entries);
void write_zip(const std::filesystem::path& path, const std::vector<RawZipEntry>& entries);

// An ordinary archive written with zip::Writer (parents created): each (name, content) in order.
using ArchiveEntries = std::vector<std::pair<std::string, std::string>>;
void write_archive(const std::filesystem::path& path, const ArchiveEntries& entries);

}  // namespace tarnwick::testing
