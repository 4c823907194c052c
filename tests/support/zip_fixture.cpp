/*
 * Builds ZIP archives byte by byte in memory so that tests can control header fields an ordinary
 * writer would fill in itself. Each entry is compressed through a libarchive filter, cut down to
 * the form ZIP expects, and appended behind its local header. A matching central record collects
 * in a second buffer, which follows the last entry and is closed by the end record. A separate
 * path hands plain name and content pairs to zip::Writer and turns its errors into exceptions.
 */
#include "support/zip_fixture.hpp"

#include "core/zip.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <stdlib.h>

#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarnwick::testing {

namespace {

// Table-driven, bit-reflected CRC-32, the checksum ZIP headers carry. The table is built once, on
// the first call; empty input gives 0.
std::uint32_t crc32(std::string_view data) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// The whole stream of one libarchive write filter over `data`.
std::string filter_stream(int (*add_filter)(archive*), std::string_view data) {
  archive* a = archive_write_new();
  archive_write_set_format_raw(a);
  // Anything but ARCHIVE_OK throws, including the warning libarchive gives when it would fall back
  // to an external program.
  if (add_filter(a) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
  archive_write_set_bytes_per_block(a, 0);
  // The fixed 4096 bytes leave room for stream headers and trailers when the data is tiny or
  // empty.
  std::string out(data.size() * 2 + 4096, '\0');
  size_t used = 0;
  archive_write_open_memory(a, out.data(), out.size(), &used);
  archive_entry* e = archive_entry_new();
  // The raw format accepts only a regular file, and the pathname is not part of its output.
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_pathname(e, "x");
  archive_write_header(a, e);
  archive_write_data(a, data.data(), data.size());
  archive_write_close(a);
  archive_write_free(a);
  archive_entry_free(e);
  // Closing flushes the filter's last bytes, so the used count is final only after that.
  out.resize(used);
  return out;
}

std::string compress(ZipMethod m, std::string_view data) {
  switch (m) {
    case ZipMethod::store: return std::string(data);
    case ZipMethod::deflate: {
      // A gzip member without a name: 10 bytes of head, raw deflate, 8 bytes of trailer.
      std::string gz = filter_stream(&archive_write_add_filter_gzip, data);
      // The 18 is 10 + 8: a 30-byte member yields 12 bytes of deflate data.
      return gz.substr(10, gz.size() - 18);
    }
    case ZipMethod::bzip2: return filter_stream(&archive_write_add_filter_bzip2, data);
    case ZipMethod::xz: return filter_stream(&archive_write_add_filter_xz, data);
    case ZipMethod::zstd: return filter_stream(&archive_write_add_filter_zstd, data);
    case ZipMethod::lzma: {
      // ".lzma" is 5 bytes of properties, 8 bytes of size, then the stream; ZIP wants a version,
      // the properties' length, the properties and the stream.
      std::string alone = filter_stream(&archive_write_add_filter_lzma, data);
      // The explicit length keeps the final zero byte, the high half of the properties' length 5,
      // which a plain C string would drop.
      std::string out("\x09\x14\x05\x00", 4);
      out += alone.substr(0, 5);
      out += alone.substr(13);
      return out;
    }
  }
  return std::string(data);
}

// Little-endian, low byte first: 0x5821 becomes 21 58. Bits above the low 16 are dropped.
void put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

}  // namespace

std::string build_zip(const std::vector<RawZipEntry>& entries) {
  std::string out, central;
  for (const auto& e : entries) {
    std::string packed = compress(e.method, e.data);
    // The XOR with a nonzero constant guarantees a mismatch with the real checksum.
    std::uint32_t crc = crc32(e.data) ^ (e.bad_crc ? 0x5A5A5A5Au : 0u);
    std::uint16_t flags = 0;
    if (e.encrypted) flags |= 1;
    if (e.method == ZipMethod::lzma) flags |= 2;  // the stream ends with an end marker
    if (e.utf8_flag) flags |= 0x800;
    std::uint16_t needed = e.method == ZipMethod::store || e.method == ZipMethod::deflate ? 20 : 63;
    // DOS packing: 12 << 11 is 0x6000, and (2024 - 1980) << 9 | 1 << 5 | 1 is 0x5821.
    const std::uint16_t time = 0x6000, date = 0x5821;  // 2024-01-01 12:00
    // Taken before the local header is appended, because the central record must point at its
    // signature. After a stored 3-byte entry named "a", the next offset is 30 + 1 + 3 = 34.
    std::uint32_t offset = static_cast<std::uint32_t>(out.size());

    out += "PK\x03\x04";
    put16(out, needed);
    put16(out, flags);
    put16(out, static_cast<std::uint16_t>(e.method));
    put16(out, time);
    put16(out, date);
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(packed.size()));
    // Both headers repeat this value, so they agree even when it is false; the packed size stays
    // real.
    const std::uint32_t stated = e.stated_size.value_or(static_cast<std::uint32_t>(e.data.size()));
    put32(out, stated);
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += packed;

    central += "PK\x01\x02";
    put16(central, 0x031E);  // made on unix
    put16(central, needed);
    put16(central, flags);
    put16(central, static_cast<std::uint16_t>(e.method));
    put16(central, time);
    put16(central, date);
    put32(central, crc);
    put32(central, static_cast<std::uint32_t>(packed.size()));
    put32(central, stated);
    put16(central, static_cast<std::uint32_t>(e.name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    std::uint32_t mode = e.mode;
    // A trailing slash marks a directory and overrides the mode given by the entry.
    if (!e.name.empty() && e.name.back() == '/') mode = 040755;
    // Unix modes sit in the upper half of the external attributes: 0100644 becomes 0x81A40000.
    put32(central, mode << 16);
    put32(central, offset);
    central += e.name;
  }
  // Must be read before the central records are appended, while the size still equals their start.
  std::uint32_t cd_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  out += "PK\x05\x06";
  put16(out, 0);
  put16(out, 0);
  // The count appears twice, for this disk and for the whole archive. With no entries, only this
  // 22-byte end record is written.
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, cd_offset);
  put16(out, 0);
  return out;
}

void write_zip(const std::filesystem::path& path, const std::vector<RawZipEntry>& entries) {
  write_file(path, build_zip(entries));
}

void write_archive(const std::filesystem::path& path, const ArchiveEntries& entries) {
  std::filesystem::create_directories(path.parent_path());
  auto w = zip::Writer::create(path);
  if (!w) throw std::runtime_error(w.error());
  for (const auto& [name, data] : entries)
    if (auto added = w->add_bytes(name, data); !added) throw std::runtime_error(added.error());
  if (auto done = w->finish(); !done) throw std::runtime_error(done.error());
}

}  // namespace tarnwick::testing
