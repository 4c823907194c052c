/*
 * Reads and writes ZIP archives through libarchive, and builds on the reading to unpack a jar,
 * check an archive and collect chosen entries. A Reader is a forward walk: open() already fetches
 * the first header, next() hands out one entry at a time, and the data calls read the entry handed
 * out last, so they must come before the following next(). A Writer takes entries in order and
 * completes the archive in finish(). Both keep their libarchive handle in a State that frees it on
 * destruction.
 */
#include "core/zip.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "core/fs.hpp"
#include "core/safe_path.hpp"

#include "core/str_cat.hpp"

namespace tarnwick::zip {

namespace {

// libarchive converts entry names to the charset of the calling thread's locale. We always want
// UTF-8, whatever locale the process runs in, so every call into libarchive runs under C.UTF-8.
locale_t utf8_locale() {
  // Made once, on first use, and kept for the life of the process. When the system has no C.UTF-8,
  // the result is null and the scopes below change nothing.
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return l;
  }();
  return loc;
}

// Switches the locale of the calling thread only, for as long as the object lives. It has to be
// declared before the libarchive calls it covers; a nested one puts back the locale of the outer.
class Utf8LocaleScope {
 public:
  Utf8LocaleScope() : previous_(utf8_locale() ? uselocale(utf8_locale()) : static_cast<locale_t>(nullptr)) {}
  ~Utf8LocaleScope() {
    if (previous_) uselocale(previous_);
  }
  Utf8LocaleScope(const Utf8LocaleScope&) = delete;
  Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

 private:
  locale_t previous_;
};

std::string archive_error(archive* a, std::string_view fallback = "неизвестная ошибка архива") {
  const char* s = archive_error_string(a);
  return s && *s ? std::string(s) : std::string(fallback);
}

constexpr std::size_t kBlock = 256 * 1024;

// libarchive does not recognise a ZIP without entries (only an end-of-central-directory record)
// as a ZIP at all. Looks for that record, with zero entries, in the file's tail.
bool is_empty_zip(int fd) {
  off_t size = ::lseek(fd, 0, SEEK_END);
  // The end record is 22 bytes without its comment, and the comment's length is a 16-bit field, so
  // the record starts within the last 22 + 65535 bytes.
  if (size < 22) return false;
  off_t tail = std::min<off_t>(size, 22 + 65535);
  std::string buf(static_cast<std::size_t>(tail), '\0');
  if (::pread(fd, buf.data(), buf.size(), size - tail) != static_cast<ssize_t>(buf.size())) return false;
  // Goes backwards from the last place where a record fits; in a 22-byte file that is offset 0
  // alone.
  for (std::size_t i = buf.size() - 22 + 1; i-- > 0;) {
    if (buf.compare(i, 4, "PK\x05\x06") != 0) continue;
    auto u16 = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(buf[at])) |
                                           static_cast<unsigned>(static_cast<unsigned char>(buf[at + 1])) << 8; };
    std::size_t comment = u16(i + 20);
    // The signature may also occur by chance or inside a comment: only a record whose comment ends
    // exactly at the end of the file counts.
    if (i + 22 + comment != buf.size()) continue;
    return u16(i + 8) == 0 && u16(i + 10) == 0;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reader

struct Reader::State {
  archive* a = nullptr;
  int fd = -1;
  // Owned by `a` and reused by the next header read, so it must not be used after that.
  archive_entry* current = nullptr;
  bool primed = false;          // `current` holds an entry not handed out yet
  bool at_end = false;
  bool current_encrypted = false;
  std::uint64_t current_size = 0;  // as the archive states it
  // When false, `current_size` is 0 and read_data() has no bound to hold the entry to.
  bool current_size_known = false;
  ~State() {
    // The archive goes first, as it reads through `fd`; libarchive does not close a descriptor it
    // was handed.
    Utf8LocaleScope scope;
    if (a) archive_read_free(a);
    if (fd >= 0) ::close(fd);
  }
};

Reader::Reader(std::unique_ptr<State> s) : state_(std::move(s)) {}
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Reader::~Reader() = default;

std::expected<Reader, OpenError> Reader::open(const std::filesystem::path& path) {
  Utf8LocaleScope scope;
  auto st = std::make_unique<State>();
  st->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (st->fd < 0) return std::unexpected(OpenError{OpenFailure::file, fs::errno_text(errno)});
  st->a = archive_read_new();
  if (!st->a) return std::unexpected(OpenError{OpenFailure::archive, "out of memory"});
  // The seekable reader works from the central directory, as the archive's index.
  archive_read_support_format_zip_seekable(st->a);
  // Names without the ZIP UTF-8 flag are taken as CP437, the format's traditional charset.
  archive_read_set_options(st->a, "zip:hdrcharset=CP437");
  if (archive_read_open_fd(st->a, st->fd, kBlock) != ARCHIVE_OK) {
    // For an archive without entries the state goes out with `at_end` set, so next() answers at
    // once and does not touch the handle that failed to open.
    if (is_empty_zip(st->fd)) {
      st->at_end = true;
      return Reader(std::move(st));
    }
    return std::unexpected(OpenError{OpenFailure::archive, archive_error(st->a, "Unrecognized archive format")});
  }
  // The central directory is read with the first header; failures there are the archive's.
  int r = archive_read_next_header(st->a, &st->current);
  // ARCHIVE_WARN still leaves a usable entry; only the codes below it, ARCHIVE_FAILED and
  // ARCHIVE_FATAL, end the opening.
  if (r == ARCHIVE_EOF) {
    st->at_end = true;
  } else if (r < ARCHIVE_WARN) {
    return std::unexpected(OpenError{OpenFailure::archive, archive_error(st->a)});
  } else {
    st->primed = true;
  }
  return Reader(std::move(st));
}

std::expected<std::optional<Entry>, std::string> Reader::next() {
  Utf8LocaleScope scope;
  State& s = *state_;
  if (s.at_end) return std::optional<Entry>{};
  // The first call hands out the header that open() read; later calls read their own, which also
  // skips data of the previous entry left unread.
  if (!s.primed) {
    int r = archive_read_next_header(s.a, &s.current);
    if (r == ARCHIVE_EOF) {
      s.at_end = true;
      return std::optional<Entry>{};
    }
    if (r < ARCHIVE_WARN) return std::unexpected(archive_error(s.a));
  }
  s.primed = false;
  Entry e;
  // A name that cannot be turned into UTF-8 is handed out in its raw form, a missing one as an
  // empty string.
  const char* name = archive_entry_pathname_utf8(s.current);
  if (!name) name = archive_entry_pathname(s.current);
  e.name = name ? name : "";
  e.is_directory = archive_entry_filetype(s.current) == AE_IFDIR ||
                   (!e.name.empty() && e.name.back() == '/');
  e.encrypted = archive_entry_is_encrypted(s.current) != 0;
  s.current_encrypted = e.encrypted;
  // An entry without a stated size reports 0, the same as an empty one; `current_size_known` keeps
  // the two apart for read_data().
  e.size = archive_entry_size_is_set(s.current) ? static_cast<std::uint64_t>(archive_entry_size(s.current)) : 0;
  s.current_size = e.size;
  s.current_size_known = archive_entry_size_is_set(s.current) != 0;
  e.mtime = archive_entry_mtime_is_set(s.current) ? archive_entry_mtime(s.current) : 0;
  e.mode = static_cast<std::uint32_t>(archive_entry_perm(s.current));
  return std::optional<Entry>{std::move(e)};
}

std::expected<void, std::string> Reader::read_data(const ChunkSink& sink) {
  Utf8LocaleScope scope;
  State& s = *state_;
  if (s.current_encrypted) return std::unexpected(std::string("зашифрованная запись не поддерживается"));
  std::vector<char> buf(kBlock);
  // libarchive notices an entry that unpacks to more than it states only at its end, after handing
  // out all of it: a few kilobytes that claim a tiny size could fill a disk first. Past its stated
  // size the entry is refused before the excess reaches the sink.
  std::uint64_t delivered = 0;
  // With a stated size of 10, chunks of 8 and 4 bytes end in an error at the second: the sum 12 is
  // over 10, and the sink has seen 8 bytes.
  for (;;) {
    la_ssize_t n = archive_read_data(s.a, buf.data(), buf.size());
    if (n == 0) return {};
    // Negative results include ARCHIVE_WARN, which is how a CRC mismatch is reported.
    if (n < 0) return std::unexpected(archive_error(s.a));
    delivered += static_cast<std::uint64_t>(n);
    if (s.current_size_known && delivered > s.current_size) {
      return std::unexpected(str_cat("запись больше заявленного размера (", s.current_size, " байт)"));
    }
    if (auto r = sink(std::string_view(buf.data(), static_cast<std::size_t>(n))); !r) return r;
  }
}

std::expected<std::string, std::string> Reader::read_whole(std::size_t limit) {
  const std::string too_large = "запись слишком велика";
  // The stated size refuses at once; the count below holds against a size that lies.
  if (state_->current_size > limit) return std::unexpected(too_large);
  std::string data;
  // `data` never grows past `limit`, so the subtraction cannot wrap around: with a limit of 100
  // and 80 bytes held, a chunk of 20 still fits and one of 21 is refused.
  auto read = read_data([&](std::string_view chunk) -> std::expected<void, std::string> {
    if (chunk.size() > limit - data.size()) return std::unexpected(too_large);
    data.append(chunk);
    return {};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return data;
}

// ---------------------------------------------------------------------------------------------
// Writer

struct Writer::State {
  archive* a = nullptr;
  bool finished = false;
  ~State() {
    Utf8LocaleScope scope;
    if (a) {
      // A writer dropped without finish() still has its archive closed here, but an error of that
      // close reaches no one.
      if (!finished) archive_write_close(a);
      archive_write_free(a);
    }
  }
};

Writer::Writer(std::unique_ptr<State> s) : state_(std::move(s)) {}
Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&&) noexcept = default;
Writer::~Writer() = default;

std::expected<Writer, std::string> Writer::create(const std::filesystem::path& path, int level) {
  Utf8LocaleScope scope;
  auto st = std::make_unique<State>();
  st->a = archive_write_new();
  if (!st->a) return std::unexpected(std::string("out of memory"));
  // Deflate levels run from 0 to 9: -1 becomes 0 and 12 becomes 9.
  if (level < 0) level = 0;
  if (level > 9) level = 9;
  if (archive_write_set_format_zip(st->a) != ARCHIVE_OK ||
      archive_write_set_options(st->a, str_cat("zip:compression=deflate,zip:compression-level=", level, ",zip:hdrcharset=UTF-8").c_str()) != ARCHIVE_OK) {
    return std::unexpected(archive_error(st->a));
  }
  // Write the archive unpadded: ZIP has no block structure.
  archive_write_set_bytes_in_last_block(st->a, 1);
  if (archive_write_open_filename(st->a, path.c_str()) != ARCHIVE_OK) return std::unexpected(archive_error(st->a));
  return Writer(std::move(st));
}

namespace {

// Builds the header of one entry; the caller frees it with archive_entry_free() once it is
// written. The size is stated before any data is written, so it has to be known here.
archive_entry* make_entry(std::string_view name, bool dir, std::uint64_t size, const EntryOptions& o) {
  archive_entry* e = archive_entry_new();
  std::string n(name);
  if (dir && (n.empty() || n.back() != '/')) n += '/';
  archive_entry_set_pathname_utf8(e, n.c_str());
  archive_entry_set_filetype(e, dir ? AE_IFDIR : AE_IFREG);
  std::uint32_t mode = o.mode;
  // Without the execute bits of 0755 ordinary users could not enter the folder; a mode other than
  // 0644 is kept.
  if (dir && mode == 0644) mode = 0755;
  archive_entry_set_perm(e, static_cast<__LA_MODE_T>(mode & 07777));
  archive_entry_set_size(e, dir ? 0 : static_cast<la_int64_t>(size));
  auto t = o.mtime.value_or(std::chrono::system_clock::now());
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  archive_entry_set_mtime(e, static_cast<time_t>(secs), 0);
  return e;
}

}  // namespace

std::expected<void, std::string> Writer::add_bytes(std::string_view name, std::string_view data,
                                                   const EntryOptions& options) {
  Utf8LocaleScope scope;
  archive* a = state_->a;
  archive_entry* e = make_entry(name, false, data.size(), options);
  // The method is a setting of the writer, not of the entry. It is set before the header is
  // written and put back to deflate at the end, on failure too, or the entries after this one
  // would be stored as well.
  if (options.store) archive_write_zip_set_compression_store(a);
  int r = archive_write_header(a, e);
  archive_entry_free(e);
  std::expected<void, std::string> result;
  if (r < ARCHIVE_WARN) {
    result = std::unexpected(archive_error(a));
  } else {
    std::size_t done = 0;
    // libarchive may take fewer bytes than offered, so the rest is offered again; a result of 0
    // counts as a failure, or the loop might never end.
    while (done < data.size()) {
      la_ssize_t n = archive_write_data(a, data.data() + done, data.size() - done);
      if (n <= 0) {
        result = std::unexpected(archive_error(a));
        break;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  if (options.store) archive_write_zip_set_compression_deflate(a);
  return result;
}

std::expected<void, std::string> Writer::add_file(std::string_view name, const std::filesystem::path& source,
                                                  const EntryOptions& options) {
  Utf8LocaleScope scope;
  std::error_code ec;
  // A source that is missing or cannot be opened is refused before the archive gets a header for
  // it.
  auto size = std::filesystem::file_size(source, ec);
  if (ec) return std::unexpected(str_cat(source.string(), ": ", ec.message()));
  std::ifstream in(source, std::ios::binary);
  if (!in) return std::unexpected(str_cat(source.string(), ": ", fs::errno_text(errno)));
  archive* a = state_->a;
  archive_entry* e = make_entry(name, false, size, options);
  if (options.store) archive_write_zip_set_compression_store(a);
  int r = archive_write_header(a, e);
  archive_entry_free(e);
  std::expected<void, std::string> result;
  if (r < ARCHIVE_WARN) {
    result = std::unexpected(archive_error(a));
  } else {
    std::vector<char> buf(kBlock);
    // The last read is usually short: it sets the end-of-file state but still delivers its bytes,
    // so gcount() is what counts. A 300 KiB file comes as 262144 and then 45056 bytes.
    while (in) {
      in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
      auto got = in.gcount();
      if (got <= 0) break;
      if (archive_write_data(a, buf.data(), static_cast<std::size_t>(got)) < 0) {
        result = std::unexpected(archive_error(a));
        break;
      }
    }
    // A plain end of file does not set the bad bit, so only a real read error is reported; an
    // earlier archive error is kept.
    if (result && in.bad()) result = std::unexpected(str_cat(source.string(), ": read error"));
  }
  if (options.store) archive_write_zip_set_compression_deflate(a);
  return result;
}

// A folder is a header alone, so `options.store` has no effect here.
std::expected<void, std::string> Writer::add_directory(std::string_view name, const EntryOptions& options) {
  Utf8LocaleScope scope;
  archive_entry* e = make_entry(name, true, 0, options);
  int r = archive_write_header(state_->a, e);
  archive_entry_free(e);
  if (r < ARCHIVE_WARN) return std::unexpected(archive_error(state_->a));
  return {};
}

std::expected<void, std::string> Writer::finish() {
  Utf8LocaleScope scope;
  if (state_->finished) return {};
  // Set before the close, so neither another call nor the destructor closes the archive again,
  // even when this close fails.
  state_->finished = true;
  // The close writes the central directory; the archive is complete only after it succeeds.
  if (archive_write_close(state_->a) != ARCHIVE_OK) return std::unexpected(archive_error(state_->a));
  return {};
}

// ---------------------------------------------------------------------------------------------
// Jar extraction

namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A fresh name beside `dest` for its new bytes: ".<name>.tmp-<pid>-<n>".
std::filesystem::path zip_entry_temporary(const std::filesystem::path& dest) {
  // The process id keeps processes apart, the counter the calls within one. For "lib.so" in
  // process 4200 the first name is ".lib.so.tmp-4200-0".
  static std::atomic<std::uint64_t> counter{0};
  return dest.parent_path() /
         str_cat(".", dest.filename().native(), ".tmp-", static_cast<long long>(::getpid()), "-", counter.fetch_add(1));
}

// Reads up to `want` bytes at `offset`; fewer only at the end of the file (or on an error).
std::size_t zip_read_at(int fd, char* buf, std::size_t want, std::uint64_t offset) {
  std::size_t got = 0;
  // pread() may return less than asked, so it goes on until the count is full. The file's own
  // offset is neither used nor moved, so a stretch already compared can be read again for copying.
  while (got < want) {
    ssize_t n = ::pread(fd, buf + got, want - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// Writes one entry to `dest`. A file already there that holds the same bytes is left as it is; any
// other content goes to a temporary file beside it that is renamed over it once complete, so a
// process that has the old file open or mapped (a running game's native libraries) keeps reading
// the old bytes, and `dest` never holds a partial file.
std::expected<void, std::string> write_entry(Reader& reader, const Entry& entry, const std::filesystem::path& dest) {
  std::error_code ec;
  if (dest.has_parent_path()) {
    std::filesystem::create_directories(dest.parent_path(), ec);
    if (ec) return std::unexpected(str_cat("Ошибка создания папки: ", ec.message()));
  }
  // The old file is compared as the entry streams in, while every byte so far has been the same.
  int same = -1;
  std::uint64_t old_size = 0;
  struct stat st {};
  // Only a regular file of the stated size is worth comparing. If it cannot be opened, `same`
  // stays -1 and the entry is written as if nothing were there.
  if (::stat(dest.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == entry.size) {
    same = ::open(dest.c_str(), O_RDONLY | O_CLOEXEC);
    old_size = static_cast<std::uint64_t>(st.st_size);
  }
  // From here on an open `same` means still comparing and an open `out` means writing; `matched`
  // is the length of the equal beginning.
  std::uint64_t matched = 0;
  int out = -1;
  std::filesystem::path tmp;
  std::string failure;
  // Changes from comparing to writing. If two chunks of 262144 bytes matched and the third
  // differs, `matched` is 524288: those bytes are copied from the old file in eight pieces of
  // 65536, and the sink then writes the third chunk.
  const auto start_writing = [&]() -> bool {
    tmp = zip_entry_temporary(dest);
    out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
      failure = str_cat("Ошибка создания файла: ", fs::errno_text(errno));
      return false;
    }
    // The bytes compared so far are the entry's own: they come over from the old file.
    std::vector<char> buf(64 * 1024);
    for (std::uint64_t done = 0; done < matched;) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), matched - done));
      if (zip_read_at(same, buf.data(), want, done) != want) {
        failure = str_cat("Ошибка копирования: ", fs::errno_text(errno ? errno : EIO));
        return false;
      }
      if (int err = fs::write_all(out, {buf.data(), want})) {
        failure = str_cat("Ошибка копирования: ", fs::errno_text(err));
        return false;
      }
      done += want;
    }
    if (same >= 0) ::close(same);
    same = -1;
    return true;
  };
  std::vector<char> old;
  auto copied = reader.read_data([&](std::string_view chunk) -> std::expected<void, std::string> {
    if (same >= 0) {
      old.resize(chunk.size());
      if (zip_read_at(same, old.data(), chunk.size(), matched) == chunk.size() &&
          std::memcmp(old.data(), chunk.data(), chunk.size()) == 0) {
        matched += chunk.size();
        return {};
      }
      // "stop" only ends read_data(); the text to report is already in `failure`, which is looked
      // at first below.
      if (!start_writing()) return std::unexpected(std::string("stop"));
    } else if (out < 0 && !start_writing()) {
      return std::unexpected(std::string("stop"));
    }
    if (int err = fs::write_all(out, chunk)) return std::unexpected(fs::errno_text(err));
    return {};
  });
  // Leaves `dest` as it was: closes what is open and removes the temporary file.
  const auto discard = [&] {
    if (same >= 0) ::close(same);
    if (out >= 0) ::close(out);
    if (!tmp.empty()) ::unlink(tmp.c_str());
  };
  if (!copied) {
    discard();
    if (!failure.empty()) return std::unexpected(std::move(failure));
    return std::unexpected(str_cat("Ошибка копирования: ", copied.error()));
  }
  // Still comparing after the last chunk means that no byte differed. An empty entry over an empty
  // file ends here as well, with 0 equal to 0.
  if (same >= 0) {
    if (matched == old_size) {
      ::close(same);
      return {};
    }
    if (!start_writing()) {  // the entry was shorter than the file it matched so far
      discard();
      return std::unexpected(std::move(failure));
    }
  } else if (out < 0 && !start_writing()) {  // an empty entry
    discard();
    return std::unexpected(std::move(failure));
  }
  // Some file systems report a failed write only at the close, so it is checked before the rename.
  // `out` is cleared so that discard() does not close it again.
  const int close_errno = ::close(out) == 0 ? 0 : errno;
  out = -1;
  if (close_errno) {
    discard();
    return std::unexpected(str_cat("Ошибка копирования: ", fs::errno_text(close_errno)));
  }
  if (::rename(tmp.c_str(), dest.c_str()) != 0) {
    // Kept because the calls in discard() may change errno.
    const int err = errno;
    discard();
    return std::unexpected(str_cat("Ошибка создания файла: ", fs::errno_text(err)));
  }
  return {};
}

}  // namespace

// Unpacks in the order of the walk and stops at the first failure; files written until then stay
// in place. A name that appears twice ends with the later content.
std::expected<void, std::string> extract_jar_to_dir(const std::filesystem::path& jar,
                                                    const std::filesystem::path& target) {
  auto reader = Reader::open(jar);
  if (!reader) {
    if (reader.error().kind == OpenFailure::file) {
      return std::unexpected(str_cat("Не удалось открыть jar: ", reader.error().message));
    }
    return std::unexpected(str_cat("Ошибка zip: ", reader.error().message));
  }
  for (;;) {
    auto next = reader->next();
    if (!next) return std::unexpected(str_cat("Ошибка чтения entry: ", next.error()));
    if (!*next) return {};
    const Entry& entry = **next;
    // Checked before the names are sifted, so an encrypted entry fails the extraction even under
    // META-INF/.
    if (entry.encrypted) {
      return std::unexpected(std::string("Ошибка чтения entry: зашифрованная запись не поддерживается"));
    }
    const std::string& name = entry.name;
    // A folder entry with a closing slash creates nothing; write_entry() makes the parents a file
    // needs. The prefix is compared exactly, so "META-INF/x" is passed over and "meta-inf/x" is
    // not.
    if (name.empty() || name.back() == '/' || starts_with(name, "META-INF/")) continue;
    auto rel = fs::make_safe_relative(name);
    if (!rel) continue;  // would leave the target folder
    std::filesystem::path dest = rel->under(target);
    // A closing backslash marks a folder too, but this kind is created even when nothing is in it.
    if (name.back() == '\\') {
      std::error_code ec;
      std::filesystem::create_directories(dest, ec);
      if (ec) return std::unexpected(str_cat("Ошибка создания папки: ", ec.message()));
      continue;
    }
    if (auto r = write_entry(*reader, entry, dest); !r) return r;
  }
}

// Walks over the headers without unpacking content, so success says nothing about the entries'
// checksums.
std::expected<void, std::string> check_readable(const std::filesystem::path& path) {
  auto reader = Reader::open(path);
  if (!reader) return std::unexpected(std::move(reader.error().message));
  for (;;) {
    auto next = reader->next();
    if (!next) return std::unexpected(std::move(next.error()));
    if (!*next) return {};
  }
}

// `names` gets each entry the walk reaches, repeats included, while `contents` gets just the
// wanted ones that could be read within `limit`. Only a failure to open is an error; a later one
// ends the walk with what was gathered up to there.
std::expected<NamedEntries, OpenError> read_named_entries(const std::filesystem::path& path,
                                                          const std::function<bool(std::string_view)>& wanted,
                                                          std::size_t limit) {
  auto reader = Reader::open(path);
  if (!reader) return std::unexpected(std::move(reader.error()));
  NamedEntries out;
  std::vector<std::string> looked_at;
  for (;;) {
    auto next = reader->next();
    if (!next || !*next) break;
    std::string name = std::move((*next)->name);
    if (wanted(name) && std::find(looked_at.begin(), looked_at.end(), name) == looked_at.end()) {
      // Noted before the read, so of several entries with one name only the first is tried, even
      // when that read fails.
      looked_at.push_back(name);
      if (auto read = reader->read_whole(limit)) out.contents.emplace(name, std::move(*read));
    }
    out.names.push_back(std::move(name));
  }
  return out;
}

}  // namespace tarnwick::zip
