/*
 * Compresses entries one at a time as raw deflate data and gathers the output in a memory buffer
 * that goes to the file in large blocks. An entry runs from begin_entry through any number of
 * write calls to end_entry or discard_entry, and finish comes last; starting an entry inside
 * another, or writing outside one, marks the writer broken. begin_entry emits a local header with
 * blank CRC and sizes, end_entry patches them and adds a record to the central directory held in
 * memory, and finish appends that directory. State carries all of this between calls.
 */
#include "core/zip_stream_writer.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

#include "core/fs.hpp"
#include "core/fs_faults.hpp"

namespace tarnwick::zip {
namespace stdfs = std::filesystem;

namespace {

constexpr std::size_t out_buffer_size = 1 << 20;
// Also the marker ZIP puts in a 32-bit field to say that the real value is in a ZIP64 field, which
// is why offsets equal to it already take the 64-bit form.
constexpr std::uint64_t max32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint16_t utf8_flag = 0x0800;
constexpr std::uint16_t deflate_method = 8;
// The high half of the external attributes holds the Unix mode, here a regular file with
// permissions 0644.
constexpr std::uint32_t regular_file_attributes = 0100644u << 16;

// ZIP numbers are little-endian whatever the host: 0x0800 is appended as the bytes 00 08.
void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The bytes are read as unsigned char because plain char may be signed, and then no byte would
// compare as 0x80 or more.
bool is_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

// Lives on the heap behind the writer's pointer, so moving a StreamWriter does not move `z`;
// zlib's internal state points back at its z_stream and rejects one that has changed address.
struct StreamWriter::State {
  int fd = -1;
  stdfs::path path;
  z_stream z{};
  bool z_ready = false;
  // Once set it stays set: begin_entry, write, end_entry, discard_entry and finish all refuse to
  // go on.
  bool broken = false;
  std::string broken_text;
  std::error_code sys_error;
  Utf8Flag utf8 = Utf8Flag::always;
  std::uint32_t dos_time = 0;
  std::uint16_t dos_date = 0;
  std::string out;             // bytes not yet written to the file
  std::uint64_t flushed = 0;   // file offset of out[0]
  std::string central;         // the central directory so far
  std::uint64_t entries = 0;
  // The entry being written.
  std::string name;
  std::uint64_t header_offset = 0;
  std::uint32_t crc = 0;
  std::uint64_t in_size = 0;
  std::uint64_t out_size = 0;
  bool in_entry = false;
  bool entry_spoilt = false;  // past its own size limit; only discard_entry helps
  bool entry_zip64 = false;   // the local header carries 64-bit sizes

  // The local header and the central record both take their flags from here, so the two agree for
  // each name.
  std::uint16_t flags_for(std::string_view n) const {
    return utf8 == Utf8Flag::always || !is_ascii(n) ? utf8_flag : 0;
  }

  ~State() {
    if (z_ready) deflateEnd(&z);
    if (fd >= 0) ::close(fd);
  }

  // Position in the archive of the next byte to be appended: with 1000 bytes in the file and 200
  // in the buffer it is 1200.
  std::uint64_t offset() const { return flushed + out.size(); }

  // Only the first failure is remembered for discard_entry and last_system_error, so a later
  // misuse error cannot hide the cause. The caller still gets the text of the present failure.
  std::expected<void, std::string> fail(std::string text, std::error_code ec = {}) {
    if (!broken) {
      broken = true;
      broken_text = text;
      sys_error = ec;
    }
    return std::unexpected(std::move(text));
  }
  std::expected<void, std::string> fail_errno(int e) { return fail(fs::errno_text(e), std::error_code(e, std::generic_category())); }

  // One entry's own limit: the archive stays usable once the entry is discarded.
  std::expected<void, std::string> spoil_entry() {
    entry_spoilt = true;
    return std::unexpected(std::string(zip_large_file_error));
  }

  // Writes the whole buffer and moves `flushed` on by the same amount, which keeps `offset`
  // unchanged. An injected fault writes the first half before failing, to imitate a write that was
  // cut short.
  std::expected<void, std::string> flush() {
    std::string_view rest(out);
    const std::error_code injected = fs::faults::check(fs::faults::Op::write, path);
    if (injected) rest = rest.substr(0, rest.size() / 2);
    if (const int err = fs::write_all(fd, rest)) return fail_errno(err);
    flushed += rest.size();
    out.clear();
    if (injected) return fail(injected.message(), injected);
    return {};
  }

  std::expected<void, std::string> append(const char* data, std::size_t size) {
    out.append(data, size);
    if (out.size() >= out_buffer_size) return flush();
    return {};
  }

  // Overwrites bytes written earlier: in the buffer when they are still there, else in the file.
  std::expected<void, std::string> patch(std::uint64_t at, std::string_view bytes) {
    // begin_entry appends a header in one piece and flush empties the whole buffer, so the patched
    // bytes lie entirely on one side of `flushed`.
    if (at >= flushed) {
      std::memcpy(out.data() + (at - flushed), bytes.data(), bytes.size());
      return {};
    }
    // pwrite leaves the file position alone, so the next flush still continues at the end of the
    // file.
    if (::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) != static_cast<ssize_t>(bytes.size()))
      return fail_errno(errno ? errno : EIO);
    return {};
  }

  // Runs deflate over `input` (nothing more to come when `finish`), moving output to `out`.
  std::expected<void, std::string> deflate_some(std::string_view input, bool finish) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(input.size());
    char chunk[64 * 1024];
    // Without `finish`, input used up and room left in the chunk mean deflate has no more output
    // ready. A completely full chunk may hide more, so the loop goes round again; if nothing was
    // left, that call returns Z_BUF_ERROR, which is harmless here. With `finish`, only
    // Z_STREAM_END ends the loop.
    for (;;) {
      z.next_out = reinterpret_cast<Bytef*>(chunk);
      z.avail_out = sizeof chunk;
      const int r = ::deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
      if (r == Z_STREAM_ERROR) return fail("deflate failed");
      const std::size_t produced = sizeof chunk - z.avail_out;
      out_size += produced;
      // Compressed size is checked apart from the input size, as data that does not compress comes
      // out slightly larger than it went in.
      if (out_size > max32 && !entry_zip64) return spoil_entry();
      if (auto a = append(chunk, produced); !a) return a;
      if (finish ? r == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) return {};
    }
  }
};

StreamWriter::StreamWriter(std::unique_ptr<State> s) : state_(std::move(s)) {}
// A moved-from writer has a null `state_`, which the other methods dereference unchecked; it may
// only be destroyed or assigned to.
StreamWriter::StreamWriter(StreamWriter&&) noexcept = default;
StreamWriter& StreamWriter::operator=(StreamWriter&&) noexcept = default;
StreamWriter::~StreamWriter() = default;

// Packs year, month and day into 7, 4 and 5 bits, and hour, minute and half-seconds into 5, 6 and
// 5. 2024-03-15 12:30:45 gives date 0x586F and time 0x63D6, so 0x586F63D6; the odd second is lost.
std::uint32_t StreamWriter::dos_date_time(std::chrono::system_clock::time_point t) {
  constexpr std::uint32_t dos_epoch = (0u << 9 | 1u << 5 | 1u) << 16;  // 1980-01-01 00:00:00
  const std::int64_t secs = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  const std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  if (!gmtime_r(&tt, &tm)) return dos_epoch;
  const int year = tm.tm_year + 1900;
  // Seven bits of year count from 1980 and end at 1980 + 127 = 2107.
  if (year < 1980 || year > 2107) return dos_epoch;
  const std::uint32_t date = static_cast<std::uint32_t>((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  const std::uint32_t time = static_cast<std::uint32_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  return date << 16 | time;
}

std::expected<StreamWriter, std::error_code> StreamWriter::create(const stdfs::path& path, int level,
                                                                  std::chrono::system_clock::time_point mtime,
                                                                  Utf8Flag utf8) {
  if (std::error_code injected = fs::faults::check(fs::faults::Op::create, path)) return std::unexpected(injected);
  auto st = std::make_unique<State>();
  st->path = path;
  st->utf8 = utf8;
  // O_EXCL makes an existing file an error instead of overwriting it, and O_NOFOLLOW refuses a
  // symbolic link at the last path component.
  st->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (st->fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  // Negative window bits select raw deflate without zlib's header and checksum, as ZIP requires.
  // If this fails, State's destructor closes the descriptor, but the new file stays on disk.
  if (deflateInit2(&st->z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  st->z_ready = true;
  const std::uint32_t dt = dos_date_time(mtime);
  st->dos_date = static_cast<std::uint16_t>(dt >> 16);
  st->dos_time = dt & 0xffff;
  // Room for a buffer just under the flush threshold plus one full deflate chunk, so compressed
  // data does not make it reallocate.
  st->out.reserve(out_buffer_size + 64 * 1024);
  return StreamWriter(std::move(st));
}

std::expected<void, std::string> StreamWriter::begin_entry(std::string_view name, std::uint64_t expected_size) {
  State& s = *state_;
  if (s.broken || s.in_entry) return s.fail("archive writer misuse");
  // The header's name length field has 16 bits. A longer name breaks the whole writer, not just
  // this entry.
  if (name.size() > 0xffff) return s.fail(std::string(zip_large_file_error));
  s.name.assign(name);
  s.header_offset = s.offset();
  s.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  s.in_size = 0;
  s.out_size = 0;
  s.in_entry = true;
  s.entry_spoilt = false;
  // Starts an independent stream while keeping zlib's memory; it also clears whatever a discarded
  // entry left in the compressor.
  deflateReset(&s.z);
  // 64-bit sizes only for an entry that may not fit 32 bits, so every other entry keeps its bytes.
  s.entry_zip64 = expected_size >= max32 || deflateBound(&s.z, static_cast<uLong>(expected_size)) >= max32;
  std::string h;
  // Fixed part of the local header, 30 bytes, with the CRC at byte 14. end_entry relies on these
  // positions when it patches.
  put32(h, 0x04034b50);
  put16(h, s.entry_zip64 ? 45 : 20);
  put16(h, s.flags_for(name));
  put16(h, deflate_method);
  put16(h, static_cast<std::uint16_t>(s.dos_time));
  put16(h, s.dos_date);
  put32(h, 0);  // CRC and sizes, filled in when the entry ends
  put32(h, s.entry_zip64 ? 0xffffffffu : 0);
  put32(h, s.entry_zip64 ? 0xffffffffu : 0);
  put16(h, static_cast<std::uint16_t>(name.size()));
  // Extra field length: 2 bytes of id, 2 of length and two 8-byte sizes.
  put16(h, s.entry_zip64 ? 20 : 0);
  h.append(name);
  if (s.entry_zip64) {
    put16(h, 0x0001);  // the ZIP64 extra field: uncompressed and compressed size
    put16(h, 16);
    put64(h, 0);
    put64(h, 0);
  }
  return s.append(h.data(), h.size());
}

std::expected<void, std::string> StreamWriter::write(std::string_view data) {
  State& s = *state_;
  if (s.broken || !s.in_entry) return s.fail("archive writer misuse");
  if (s.entry_spoilt) return std::unexpected(std::string(zip_large_file_error));
  s.in_size += data.size();
  // Checked before compressing, so the piece that crosses the limit adds nothing to the archive.
  if (s.in_size > max32 && !s.entry_zip64) return s.spoil_entry();
  s.crc = static_cast<std::uint32_t>(crc32(s.crc, reinterpret_cast<const Bytef*>(data.data()),
                                           static_cast<uInt>(data.size())));
  return s.deflate_some(data, false);
}

std::expected<void, std::string> StreamWriter::end_entry() {
  State& s = *state_;
  if (s.broken || !s.in_entry) return s.fail("archive writer misuse");
  if (s.entry_spoilt) return std::unexpected(std::string(zip_large_file_error));
  if (auto d = s.deflate_some({}, true); !d) return d;
  s.in_entry = false;
  const auto crc = s.crc;
  std::string fields;
  put32(fields, crc);
  if (s.entry_zip64) {
    // The 32-bit sizes keep their 0xffffffff markers and only the CRC is patched there. The real
    // sizes go after the 30-byte header, the name and the extra field's 4-byte head: with the
    // header at 1000 and a 5-byte name, the CRC is at 1014 and the sizes at 1039.
    if (auto p = s.patch(s.header_offset + 14, fields); !p) return p;
    std::string sizes;
    put64(sizes, s.in_size);
    put64(sizes, s.out_size);
    if (auto p = s.patch(s.header_offset + 30 + s.name.size() + 4, sizes); !p) return p;
  } else {
    // The fixed fields put the compressed size first, whereas the ZIP64 extra field puts the
    // uncompressed size first.
    put32(fields, static_cast<std::uint32_t>(s.out_size));
    put32(fields, static_cast<std::uint32_t>(s.in_size));
    if (auto p = s.patch(s.header_offset + 14, fields); !p) return p;
  }
  // The central record takes 64-bit values in its ZIP64 extra field for what 32 bits cannot hold.
  const bool big_sizes = s.entry_zip64;
  const bool big_offset = s.header_offset >= max32;
  std::string extra;
  if (big_sizes || big_offset) {
    put16(extra, 0x0001);
    // The length covers just the values present: 16 for sizes, 8 for the offset, 24 for both.
    put16(extra, static_cast<std::uint16_t>((big_sizes ? 16 : 0) + (big_offset ? 8 : 0)));
    if (big_sizes) {
      put64(extra, s.in_size);
      put64(extra, s.out_size);
    }
    if (big_offset) put64(extra, s.header_offset);
  }
  const std::uint16_t needed = extra.empty() ? 20 : 45;
  std::string& c = s.central;
  put32(c, 0x02014b50);
  put16(c, 3 << 8 | needed);  // made by Unix, so the mode in the external attributes counts
  put16(c, needed);
  put16(c, s.flags_for(s.name));
  put16(c, deflate_method);
  put16(c, static_cast<std::uint16_t>(s.dos_time));
  put16(c, s.dos_date);
  put32(c, crc);
  put32(c, big_sizes ? 0xffffffffu : static_cast<std::uint32_t>(s.out_size));
  put32(c, big_sizes ? 0xffffffffu : static_cast<std::uint32_t>(s.in_size));
  put16(c, static_cast<std::uint16_t>(s.name.size()));
  put16(c, static_cast<std::uint16_t>(extra.size()));
  put16(c, 0);
  put16(c, 0);
  put16(c, 0);
  put32(c, regular_file_attributes);
  put32(c, big_offset ? 0xffffffffu : static_cast<std::uint32_t>(s.header_offset));
  c.append(s.name);
  c.append(extra);
  ++s.entries;
  return {};
}

std::expected<void, std::string> StreamWriter::finish() {
  State& s = *state_;
  if (s.broken || s.in_entry) return s.fail("archive writer misuse");
  const std::uint64_t cd_offset = s.offset();
  std::string tail = std::move(s.central);
  const std::uint64_t cd_size = tail.size();
  // 65535 itself is the marker for "see the ZIP64 record", so a plain archive holds at most 65534
  // entries.
  const bool many = s.entries > 0xfffe;
  const bool far = cd_offset >= max32 || cd_size >= max32;
  if (many || far) {
    const std::uint64_t record_offset = cd_offset + cd_size;
    put32(tail, 0x06064b50);
    // Length of the record after its signature and this field: 2+2+4+4+8+8+8+8 = 44.
    put64(tail, 44);
    put16(tail, 3 << 8 | 45);
    put16(tail, 45);
    put32(tail, 0);
    put32(tail, 0);
    put64(tail, s.entries);
    put64(tail, s.entries);
    put64(tail, cd_size);
    put64(tail, cd_offset);
    // The locator lets a reader coming from the end of the file find the ZIP64 record, which
    // starts right after the central directory.
    put32(tail, 0x07064b50);
    put32(tail, 0);
    put64(tail, record_offset);
    put32(tail, 1);
  }
  const auto count = static_cast<std::uint16_t>(many ? 0xffff : s.entries);
  put32(tail, 0x06054b50);
  put16(tail, 0);
  put16(tail, 0);
  put16(tail, count);
  put16(tail, count);
  put32(tail, cd_size >= max32 ? 0xffffffffu : static_cast<std::uint32_t>(cd_size));
  put32(tail, cd_offset >= max32 ? 0xffffffffu : static_cast<std::uint32_t>(cd_offset));
  put16(tail, 0);
  if (auto a = s.append(tail.data(), tail.size()); !a) return a;
  if (auto f = s.flush(); !f) return f;
  // On stable storage before the caller renames it into place.
  if (const std::error_code injected = fs::faults::check(fs::faults::Op::flush, s.path))
    return s.fail(injected.message(), injected);
  if (::fsync(s.fd) != 0) return s.fail_errno(errno);
  const int fd = s.fd;
  // Cleared before closing so that the destructor does not close the descriptor again, even when
  // close reports an error.
  s.fd = -1;
  if (::close(fd) != 0) return s.fail_errno(errno);
  return {};
}

// Needs no change to the central directory, since end_entry is what adds the entry's record.
std::expected<void, std::string> StreamWriter::discard_entry() {
  State& s = *state_;
  if (s.broken) return std::unexpected(s.broken_text);
  if (!s.in_entry) return s.fail("archive writer misuse");
  // The entry still begins in the buffer, so trimming is enough: with 1000 bytes flushed and a
  // header at 1500, 500 buffered bytes remain.
  if (s.header_offset >= s.flushed) {
    s.out.resize(static_cast<std::size_t>(s.header_offset - s.flushed));
  } else {
    s.out.clear();
    if (::ftruncate(s.fd, static_cast<off_t>(s.header_offset)) != 0) return s.fail_errno(errno);
    // ftruncate does not move the file position; without the seek the next flush would leave a gap
    // of zeros.
    if (::lseek(s.fd, static_cast<off_t>(s.header_offset), SEEK_SET) < 0) return s.fail_errno(errno);
    s.flushed = s.header_offset;
  }
  s.in_entry = false;
  s.entry_spoilt = false;
  return {};
}

bool StreamWriter::broken() const noexcept { return state_->broken; }

std::error_code StreamWriter::last_system_error() const noexcept { return state_->sys_error; }

}  // namespace tarnwick::zip
