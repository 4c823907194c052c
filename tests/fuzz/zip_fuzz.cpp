// A ZIP archive from outside (a natives jar, a pack, a theme, a backup): every entry read through
// the reader, a CurseForge pack's manifest looked up in it, then unpacked as the natives and the
// CurseForge overrides are. Whatever the archive
// says, nothing may appear outside the target folder, and nothing inside it may point out of it.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/cancel.hpp"
#include "core/zip.hpp"
#include "fuzz.hpp"
#include "services/curseforge/pack_manifest.hpp"

namespace {

namespace stdfs = std::filesystem;
using namespace tarnwick;

// Everything below `root` lies in `target` (or is the archive itself), and no link inside leads out.
void check_contained(const stdfs::path& root, const stdfs::path& archive, const stdfs::path& target) {
  const auto target_text = target.lexically_normal().string() + "/";
  std::error_code ec;
  for (auto it = stdfs::recursive_directory_iterator(root, stdfs::directory_options::none, ec);
       !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
    const auto& path = it->path();
    if (path == archive || path == target) continue;
    if (!path.lexically_normal().string().starts_with(target_text)) fuzz::fail("unpacked outside the target: " + path.string());
    if (it->is_symlink(ec)) fuzz::fail("unpacking made a link: " + path.string());
  }
}

// The sizes the archive states for its entries, added up (nothing when it does not open).
std::uint64_t stated_size(const stdfs::path& archive) {
  auto reader = zip::Reader::open(archive);
  std::uint64_t total = 0;
  if (!reader) return total;
  for (int guard = 0; guard < 100000; ++guard) {
    auto entry = reader->next();
    if (!entry || !*entry) break;
    total += std::min<std::uint64_t>((*entry)->size, 1ull << 40);
  }
  return total;
}

void read_all(const stdfs::path& archive) {
  auto reader = zip::Reader::open(archive);
  if (!reader) return;
  for (int guard = 0; guard < 100000; ++guard) {
    auto entry = reader->next();
    if (!entry || !*entry) return;
    (void)reader->read_data([](std::string_view) -> std::expected<void, std::string> { return {}; });
  }
}

}  // namespace

TW_FUZZ_TARGET {
  static fuzz::Scratch scratch;
  const auto& root = scratch.fresh();
  const auto archive = root / "input.zip";
  fuzz::write_bytes(archive, fuzz::as_text(data, size));
  // The manifest is read into memory, so it is bounded whatever the archive says.
  (void)curseforge::find_cf_manifest(archive);
  // Unpacking writes what the archive holds, as large as it is (a natives jar is checked against
  // its published hash first; a pack's overrides may hold a world): an archive that states more
  // than 16 MiB is only read for its manifest, so that each input stays quick.
  if (stated_size(archive) > 16u * 1024 * 1024) return 0;
  read_all(archive);

  const auto natives = root / "natives";
  stdfs::create_directories(natives);
  (void)zip::extract_jar_to_dir(archive, natives);
  check_contained(root, archive, natives);
  stdfs::remove_all(natives);

  const auto pack = root / "profile";
  stdfs::create_directories(pack);
  (void)curseforge::extract_cf_overrides(archive, "overrides", pack, "", CancelToken{});
  check_contained(root, archive, pack);
  return 0;
}
