/*
 * Turns a player's skin into a small head picture and keeps it as one PNG file per player, for
 * Mojang and Ely accounts alike. A command trims its input, forms the cache path and hands over to
 * cached_avatar, which answers from a fresh file or else fetches, renders and writes the cache.
 * The fresh_ functions stop after the first of these steps and send no request. Concurrent
 * commands meet at the cache files, which are replaced by rename.
 */
#include "services/skins/avatars.hpp"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <system_error>

#include "core/data_uri.hpp"
#include "core/image.hpp"
#include "core/text.hpp"
#include "services/settings/cache.hpp"
#include "services/skins/public_textures.hpp"

namespace tarnwick::skins {
namespace stdfs = std::filesystem;

std::expected<std::string, std::string> render_avatar_png(std::string_view skin_png) {
  auto skin = image::decode_png(skin_png);
  if (!skin) return std::unexpected("Failed to decode skin PNG: " + skin.error());
  // The hat crop below reaches x 48 and y 16, so a smaller picture is refused before any pixel is
  // taken.
  if (skin->width < 64 || skin->height < 16)
    return std::unexpected(text::fill("Unexpected skin dimensions {}x{}", std::to_string(skin->width), std::to_string(skin->height)));
  image::RgbaImage face = image::crop(*skin, 8, 8, 8, 8);
  image::draw_over(face, image::crop(*skin, 40, 8, 8, 8), 0, 0);
  // Scaling comes after the layers are joined; each of the 8 x 8 pixels becomes a block of 8 x 8.
  auto png = image::encode_png(image::resize_nearest(face, 64, 64));
  if (!png) return std::unexpected("Failed to encode avatar PNG: " + png.error());
  return png;
}

bool avatar_cache_fresh(const stdfs::path& path, stdfs::file_time_type now) {
  std::error_code ec;
  const auto modified = stdfs::last_write_time(path, ec);
  // A missing file sets ec and counts as not fresh. A time ahead of now would give a negative age
  // and pass the test below until the clock caught up.
  if (ec || modified > now) return false;
  return now - modified <= kAvatarFreshFor;
}

// Appends to out without clearing it. Upper-case letters would become underscores too, so the
// caller lowers the name first. The two bytes of ö give one underscore: jörg.k becomes j_rg_k.
void sanitize_avatar_cache_key(std::string_view name, std::string& out) {
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    out += '_';
    // One underscore per character: skip the continuation bytes of a UTF-8 sequence.
    ++i;
    if (c >= 0xC0)
      while (i < name.size() && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) ++i;
  }
}

std::expected<stdfs::path, std::string> mc_avatar_cache_path(const Folders& folders, std::string_view id) {
  // The id is checked before any folder is made. Its normal form names the file, so the hyphenated
  // and plain spellings share one cache entry.
  auto uuid = parse_mc_uuid(id);
  if (!uuid) return std::unexpected(uuid.error());
  if (auto made = settings::ensure_cache_dirs(folders); !made) return std::unexpected(made.error());
  auto dir = settings::mc_avatar_cache_dir(folders);
  if (!dir) return std::unexpected(dir.error());
  return *dir / (*uuid + ".png");
}

std::expected<stdfs::path, std::string> ely_avatar_cache_path(const Folders& folders, std::string_view name) {
  // Lowering makes spellings that differ in ASCII case share one file. Dots and slashes become
  // underscores in the key, so it stays a single file name inside the folder.
  const std::string lowered = text::ascii_lower(text::trim(name));
  std::string key;
  sanitize_avatar_cache_key(lowered, key);
  if (key.empty()) return std::unexpected(std::string("Empty Ely username"));
  if (auto made = settings::ensure_cache_dirs(folders); !made) return std::unexpected(made.error());
  auto dir = settings::ely_avatar_cache_dir(folders);
  if (!dir) return std::unexpected(dir.error());
  return *dir / (key + ".png");
}

namespace {

// The cache file is replaced whole: written beside it under a name of its own, then renamed over it,
// so a reader never sees half an avatar.
std::expected<void, std::string> write_cache_file(const stdfs::path& path, const std::string& bytes) {
  static std::atomic<unsigned> counter{0};
  // Process id and counter keep two writers of the same avatar apart. The file lies in the
  // target's own folder because a rename cannot cross file systems.
  const stdfs::path temp = path.parent_path() / ("." + path.filename().string() + ".tmp-" +
                                                 std::to_string(::getpid()) + "-" + std::to_string(counter++));
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(text::fill("{}: {}", temp.string(), std::generic_category().message(errno)));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close, since a write that fails while the buffer is flushed shows only then.
    if (!out) {
      std::error_code ignored;
      stdfs::remove(temp, ignored);
      return std::unexpected(text::fill("{}: write failed", temp.string()));
    }
  }
  std::error_code ec;
  stdfs::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    stdfs::remove(temp, ignored);
    return std::unexpected(ec.message());
  }
  return {};
}

// The service-specific texts of one avatar command.
struct AvatarTexts {
  std::string_view read_failed;
  std::string_view fetch_failed;
  std::string_view build_failed;
  std::string_view write_failed;
  // Whether an outdated file may stand in when the fetch fails: yes for Mojang, no for Ely.
  bool stale_fallback;
};

constexpr AvatarTexts kMojangTexts{"[avatar] failed to read Mojang avatar cache: {}",
                                   "[avatar] failed to fetch Mojang skin for '{}': {}",
                                   "[avatar] failed to build Mojang avatar for '{}': {}",
                                   "[avatar] failed to write Mojang avatar cache: {}", true};
constexpr AvatarTexts kElyTexts{"[avatar] failed to read Ely avatar cache: {}", "[avatar] failed to fetch Ely skin for '{}': {}",
                                "[avatar] failed to build Ely avatar for '{}': {}",
                                "[avatar] failed to write Ely avatar cache: {}", false};

// The avatar of a fresh cache file; without a context, a read that fails is not logged.
std::optional<std::string> fresh_avatar(const stdfs::path& path, const Context* ctx, const AvatarTexts& texts) {
  if (!avatar_cache_fresh(path, stdfs::file_time_type::clock::now())) return std::nullopt;
  auto bytes = data_uri::read_file_bytes(path);
  if (bytes) return texture_data_url(*bytes);
  if (ctx) log_line(*ctx, text::fill(texts.read_failed, bytes.error()));
  return std::nullopt;
}

template <class FetchSkin>
std::optional<std::string> cached_avatar(const Context& ctx, const stdfs::path& path, std::string_view who,
                                         const AvatarTexts& texts, FetchSkin fetch_skin) {
  if (auto fresh = fresh_avatar(path, &ctx, texts)) return fresh;
  // A copy, so the five-second limit holds for these fetches while the caller's context keeps its
  // own. It counts per request: a Mojang skin can take up to 3 + 3 + 2 = 8 of them.
  Context heads = ctx;
  heads.request_limit = kHeadRequestLimit;
  auto skin = fetch_skin(heads);
  if (!skin) {
    log_line(ctx, text::fill(texts.fetch_failed, who, skin.error()));
    if (texts.stale_fallback) {
      // Read whatever its age. Only a failed fetch leads here, not a skin that arrives but cannot
      // be drawn.
      auto stale = data_uri::read_file_bytes(path);
      if (stale && !stale->empty()) {
        log_line(ctx, text::fill("[avatar] using stale cache for '{}'", who));
        return texture_data_url(*stale);
      }
    }
    return std::nullopt;
  }
  auto avatar = render_avatar_png(*skin);
  if (!avatar) {
    log_line(ctx, text::fill(texts.build_failed, who, avatar.error()));
    return std::nullopt;
  }
  // A failed write costs only the caching: the avatar just made is still returned.
  if (auto written = write_cache_file(path, *avatar); !written) log_line(ctx, text::fill(texts.write_failed, written.error()));
  return texture_data_url(*avatar);
}

}  // namespace

namespace {

// A fresh cache file's avatar; a failed read here is left to the command, which says it.
template <class PathOf>
std::optional<std::string> fresh_of(const Folders& folders, std::string_view raw, PathOf path_of) {
  const std::string_view key = text::trim(raw);
  if (key.empty()) return std::nullopt;
  auto path = path_of(folders, key);
  if (!path) return std::nullopt;
  // Without a context none of the texts is used, so the Mojang set serves Ely paths too.
  return fresh_avatar(*path, nullptr, kMojangTexts);
}

}  // namespace

std::optional<std::string> fresh_mc_avatar(const Folders& folders, std::string_view raw) {
  return fresh_of(folders, raw, mc_avatar_cache_path);
}

std::optional<std::string> fresh_ely_avatar(const Folders& folders, std::string_view raw) {
  return fresh_of(folders, raw, ely_avatar_cache_path);
}

std::expected<std::optional<std::string>, std::string> get_mc_avatar(const Folders& folders, const Context& ctx,
                                                                      std::string_view raw) {
  const std::string_view uuid = text::trim(raw);
  // A blank id is a success without a picture; a malformed one is an error from the path step.
  if (uuid.empty()) return std::optional<std::string>();
  auto path = mc_avatar_cache_path(folders, uuid);
  if (!path) return std::unexpected(path.error());
  return cached_avatar(ctx, *path, uuid, kMojangTexts, [&](const Context& c) { return fetch_mc_skin_png(c, uuid); });
}

std::expected<std::optional<std::string>, std::string> get_ely_avatar(const Folders& folders, const Context& ctx,
                                                                       std::string_view raw) {
  const std::string_view name = text::trim(raw);
  if (name.empty()) return std::optional<std::string>();
  auto path = ely_avatar_cache_path(folders, name);
  if (!path) return std::unexpected(path.error());
  // The fetch has to use c, the copy with the request limit, not ctx.
  return cached_avatar(ctx, *path, name, kElyTexts, [&](const Context& c) { return fetch_ely_texture(c, "skins", name); });
}

}  // namespace tarnwick::skins
