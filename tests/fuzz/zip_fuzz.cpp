// A ZIP archive from outside (a natives jar, a pack, a theme, a backup): every entry read through
// the reader, then unpacked as the natives and the CurseForge overrides are. Whatever the archive
// says, nothing may appear outside the target folder, and nothing inside it may point out of it.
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
