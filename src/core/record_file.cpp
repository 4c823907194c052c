/*
 * Keeps a file together with its ".bak" copy when reading, writing and removing. read_one sorts a
 * single file into text, nothing, not text or a read error, and read_text applies it to the main
 * file first and to the copy only if the main file gave no text.
 */
#include "core/record_file.hpp"

#include <cerrno>
#include <system_error>

#include "core/text.hpp"

namespace tarnwick::fs {
namespace stdfs = std::filesystem;

stdfs::path AtomicFile::backup() const {
  stdfs::path bak = path_;
  // Appends to the whole name, so "a.json" becomes "a.json.bak" and keeps its extension.
  bak += ".bak";
  return bak;
}

bool AtomicFile::exists() const { return path_exists_no_follow(path_) || path_exists_no_follow(backup()); }

namespace {

std::string failure(const stdfs::path& file, std::string_view reason) { return display(file) + ": " + std::string(reason); }

}  // namespace

std::expected<AtomicFile::Found, std::string> AtomicFile::read_one(const stdfs::path& file) {
  auto data = read_whole_file(file);
  if (!data) {
    // A missing file is an empty result, not an error, which lets the caller go on to the copy.
    if (data.error() == ENOENT) return Found{};
    return std::unexpected(failure(file, errno_text(data.error())));
  }
  if (!text::is_valid_utf8(*data)) return Found{.not_text = true};
  if (text::is_blank(*data)) return Found{};
  return Found{.text = std::move(*data)};
}

std::expected<std::optional<std::string>, std::string> AtomicFile::read_text() const {
  auto main = read_one(path_);
  if (!main) return std::unexpected(std::move(main.error()));
  if (main->text) return std::move(main->text);
  auto bak = read_one(backup());
  if (!bak) return std::unexpected(std::move(bak.error()));
  if (bak->text) return std::move(bak->text);
  if (main->not_text) return std::unexpected(failure(path_, not_utf8_text));
  return std::optional<std::string>{};
}

std::expected<void, std::string> AtomicFile::write_text(std::string bytes) const {
  // The content is discarded; the read only shows whether the file is readable. A missing one
  // passes, as on the first write.
  if (auto main = read_whole_file(path_); !main && main.error() != ENOENT)
    return std::unexpected(failure(path_, errno_text(main.error())));
  return write_file_atomic(path_, std::move(bytes), mode_);
}

std::expected<void, std::string> AtomicFile::remove() const {
  for (const stdfs::path& file : {backup(), path_}) {
    std::error_code ec;
    stdfs::remove(file, ec);
    // Removing a missing file sets no error, so either may be absent.
    if (ec) return std::unexpected(ec.message());
  }
  return {};
}

}  // namespace tarnwick::fs
