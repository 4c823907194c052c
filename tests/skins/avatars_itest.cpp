// Head avatars: drawn from skins in every PNG colour type, and their day-long disk cache against the
// loopback fake.
#include "services/skins/avatars.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include "core/data_uri.hpp"
#include "core/image.hpp"
#include "skins/skins_fake.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::skins {
namespace {

namespace stdfs = std::filesystem;
using namespace testing_skins;
using fakes::FakeServer;
using image::RgbaImage;

// A skin whose face pixels all differ and whose hat rows hold alpha 0, 255 and 128 by column.
RgbaImage skin_pixels(std::uint32_t height) {
  // The buffer starts as zeros, so every pixel outside the two 8x8 squares filled below is
  // transparent black. It holds 64 * height * 4 bytes, which is 8192 for a height of 32 and 16384
  // for 64.
  RgbaImage skin{64, height, std::vector<std::uint8_t>(64u * height * 4, 0)};
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) {
      std::uint8_t* f = skin.at(8 + x, 8 + y);
      // Red tells the column and green the row: the face pixel at x=2, y=3 gets 70 and 95. The
      // largest values are 220 and 215, so neither cast wraps.
      f[0] = static_cast<std::uint8_t>(x * 30 + 10), f[1] = static_cast<std::uint8_t>(y * 30 + 5), f[2] = 90, f[3] = 255;
      std::uint8_t* h = skin.at(40 + x, 8 + y);
      // Columns 0 to 2 are fully transparent, 3 to 5 opaque and 6 to 7 half transparent, so one
      // skin exercises face alone, hat alone and a blend of both. The transparent columns keep
      // their red colour, which must not leak into the avatar.
      h[0] = 240, h[1] = 16, h[2] = 60, h[3] = x < 3 ? 0 : x < 6 ? 255 : 128;
    }
  }
  return skin;
}

// Encodes with libpng's simplified writer in the given format (colour-mapped formats through a palette).
std::string encode_as(const RgbaImage& rgba, png_uint_32 format) {
  // The simplified API expects a zeroed struct with its version set before any call. The three
  // branches below then prepare the pixel buffer in the memory layout that the format asks for.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = rgba.width;
  png.height = rgba.height;
  png.format = format;
  const std::size_t n = std::size_t(rgba.width) * rgba.height;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint16_t> wide;
  std::vector<std::uint8_t> colormap;
  const void* buffer = nullptr;
  if (format & PNG_FORMAT_FLAG_COLORMAP) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* p = &rgba.pixels[i * 4];
      // A linear search finds the colour's palette index, and a new colour is appended at exactly
      // the index where the search stopped. Indices are stored in one byte, so an image may hold
      // at most 256 colours; skin_pixels yields 68: 64 face colours, 3 hat values and the
      // transparent background.
      std::size_t entry = 0;
      while (entry * 4 < colormap.size() && !std::equal(p, p + 4, &colormap[entry * 4])) ++entry;
      if (entry * 4 == colormap.size()) colormap.insert(colormap.end(), p, p + 4);
      bytes.push_back(static_cast<std::uint8_t>(entry));
    }
    png.colormap_entries = static_cast<png_uint_32>(colormap.size() / 4);
    buffer = bytes.data();
  } else if (format & PNG_FORMAT_FLAG_LINEAR) {
    // Multiplying by 257 stretches 8 bits over the whole 16-bit range: 255 becomes 65535 and 128
    // becomes 32896.
    for (std::size_t i = 0; i < n; ++i)
      for (int c = 0; c < 4; ++c) wide.push_back(static_cast<std::uint16_t>(rgba.pixels[i * 4 + c] * 257));
    buffer = wide.data();
    // The caller passes just the linear flag, which by itself means one grey channel. The format
    // is widened here to match the four values pushed for each pixel.
    png.format = PNG_FORMAT_RGBA | PNG_FORMAT_FLAG_LINEAR;
  } else {
    const unsigned channels = PNG_IMAGE_SAMPLE_CHANNELS(format);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* p = &rgba.pixels[i * 4];
      // Two channels mean grey with alpha, and the green value stands in for grey. Three or four
      // channels copy that many leading bytes, so RGB simply loses its alpha.
      if (channels == 2) bytes.insert(bytes.end(), {p[1], p[3]});
      else bytes.insert(bytes.end(), p, p + channels);
    }
    buffer = bytes.data();
  }
  // Writing takes two passes: with a null target libpng just reports the size needed, then the
  // second call fills a string of that size. Both calls must get the same buffer and palette.
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&png, nullptr, &size, 0, buffer, 0, colormap.empty() ? nullptr : colormap.data()));
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&png, out.data(), &size, 0, buffer, 0, colormap.empty() ? nullptr : colormap.data()))
      << png.message;
  // The second call stores the number of bytes it really wrote in size, so the string is cut to
  // that length.
  out.resize(size);
  return out;
}

// Each case encodes the same skin differently, renders it, decodes the result and compares all
// 64x64 pixels with a blend worked out here.
TEST(AvatarRender, EveryColourTypeGivesTheFaceWithTheHatOverItInBlocksOfEight) {
  struct Case {
    const char* name;
    png_uint_32 format;
    std::uint32_t height;
  };
  // RGB has no alpha, so its hat covers the face completely, while the grey case loses the column
  // differences of the face. The two cases of height 32 cover the short skin layout.
  for (const Case& c : {Case{"rgba", PNG_FORMAT_RGBA, 64}, Case{"rgba 64x32", PNG_FORMAT_RGBA, 32},
                        Case{"rgb", PNG_FORMAT_RGB, 64}, Case{"palette+tRNS", PNG_FORMAT_RGBA_COLORMAP, 64},
                        Case{"grey+alpha", PNG_FORMAT_GA, 32}, Case{"16-bit", PNG_FORMAT_FLAG_LINEAR, 64}}) {
    const std::string png = encode_as(skin_pixels(c.height), c.format);
    // Expected values come from this decoded copy and not from skin_pixels, so whatever the
    // encoding loses is not blamed on the renderer.
    auto skin = image::decode_png(png);  // what the colour type keeps of the pixels
    ASSERT_TRUE(skin) << c.name;
    auto avatar_png = render_avatar_png(png);
    ASSERT_TRUE(avatar_png) << c.name << ": " << avatar_png.error();
    auto avatar = image::decode_png(*avatar_png);
    ASSERT_TRUE(avatar);
    ASSERT_EQ(avatar->width, 64u);
    ASSERT_EQ(avatar->height, 64u);
    for (std::uint32_t y = 0; y < 64; ++y) {
      for (std::uint32_t x = 0; x < 64; ++x) {
        // Dividing by 8 maps each avatar block to one skin pixel: avatar pixel (63, 17) reads the
        // face at (15, 10) and the hat at (47, 10).
        const std::uint8_t* face = skin->at(8 + x / 8, 8 + y / 8);
        const std::uint8_t* hat = skin->at(40 + x / 8, 8 + y / 8);
        const std::uint8_t* got = avatar->at(x, y);
        for (int ch = 0; ch < 4; ++ch) {
          const double a = hat[3] / 255.0;
          // This is the usual "over" blend on an opaque face. For blue with hat alpha 128, 60 *
          // 0.502 + 90 * 0.498 gives about 74.9. The result itself must be opaque everywhere.
          const double want = ch == 3 ? 255.0 : hat[ch] * a + face[ch] * (1 - a);
          // With hat alpha 0 or 255 the expected value is whole, so a tolerance of 0.5 demands an
          // exact match. Blended pixels may be off by one more, which leaves room for integer
          // rounding.
          const double slack = (hat[3] == 0 || hat[3] == 255) ? 0 : 1;
          ASSERT_LE(std::abs(got[ch] - want), slack + 0.5) << c.name << " at " << x << "," << y << " channel " << ch;
        }
      }
    }
  }
}

// A PNG whose header claims `width` x `height` (its CRC mended), with nothing after the header.
std::string png_claiming(std::uint32_t width, std::uint32_t height) {
  // A valid 64x64 image is the base. Its two size fields and the header checksum are overwritten,
  // and its other bytes stay as they were.
  std::string png = encode_as(skin_pixels(64), PNG_FORMAT_RGBA);
  auto put = [&](std::size_t at, std::uint32_t v) {
    // PNG stores integers with the highest byte first, so 40000 is written as 00 00 9C 40.
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  // The width sits after the 8-byte signature, the 4-byte chunk length and the 4-byte chunk type;
  // the height follows it.
  put(16, width);
  put(20, height);
  std::uint32_t crc = 0xFFFFFFFF;
  // A chunk's CRC covers its type and data but not its length: here 4 + 13 bytes, offsets 12 to
  // 28. The checksum is stored right behind them at 29. Without it a decoder could reject the
  // header as corrupt before looking at the claimed size.
  for (std::size_t i = 12; i < 29; ++i) {
    crc ^= static_cast<unsigned char>(png[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  put(29, ~crc);
  return png;
}

TEST(AvatarRender, WrongSizesAndFormatsAreRefused) {
  EXPECT_EQ(error_of(render_avatar_png(encode_as(RgbaImage{32, 32, std::vector<std::uint8_t>(32 * 32 * 4)}, PNG_FORMAT_RGBA))),
            "Unexpected skin dimensions 32x32");
  EXPECT_TRUE(error_of(render_avatar_png("\xff\xd8\xff\xe0\x00\x10JFIF\x00")).starts_with("Failed to decode skin PNG: "));
  // At four bytes a pixel this claim needs 6.4 billion bytes, about 6100 MiB. The expected text
  // names the limit, which shows the refusal rests on the claimed size and not on the pixel data.
  auto huge = render_avatar_png(png_claiming(40000, 40000));
  EXPECT_EQ(error_of(huge), "Failed to decode skin PNG: Image of 40000x40000 exceeds the memory limit of 512 MiB");
}

TEST(AvatarCacheKeys, ElyNamesMapToOneFilePerCaseInsensitiveName) {
  testing::TempDir dir;
  const Folders folders = testing::folders_under(dir.path());
  // Outer blanks are dropped and letters lowered before the name becomes a file name, so
  // differently typed forms of one name share a cache entry.
  auto first = ely_avatar_cache_path(folders, "  Player1 ");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->filename(), "player1.png");
  EXPECT_EQ(*first, *ely_avatar_cache_path(folders, "player1"));
  // Five characters give five underscores although the name takes nine bytes in UTF-8, so
  // replacement goes by character, not by byte.
  EXPECT_EQ(ely_avatar_cache_path(folders, "Вася!")->filename(), "_____.png");
  EXPECT_EQ(ely_avatar_cache_path(folders, "a.b")->filename(), "a_b.png");
  EXPECT_EQ(error_of(ely_avatar_cache_path(folders, " \t")), "Empty Ely username");
  EXPECT_EQ(mc_avatar_cache_path(folders, kHyphenated)->filename(), std::string(kUuid) + ".png");
  EXPECT_EQ(error_of(mc_avatar_cache_path(folders, "abc")), "Invalid Minecraft UUID");
}

TEST(AvatarCacheFreshness, ADayOldFileIsFreshAFutureOneIsNot) {
  testing::TempDir dir;
  const stdfs::path file = dir / "a.png";
  testing::write_file(file, "x");
  // The file's own time is the base for every check, and "now" is passed in, so the exact limit
  // can be tested without waiting or depending on the clock.
  const auto modified = stdfs::last_write_time(file);
  EXPECT_TRUE(avatar_cache_fresh(file, modified + kAvatarFreshFor));
  EXPECT_FALSE(avatar_cache_fresh(file, modified + kAvatarFreshFor + std::chrono::nanoseconds(1)));
  // A negative age counts as stale; otherwise a file dated ahead would stay in use until its date
  // had passed and a day more.
  EXPECT_FALSE(avatar_cache_fresh(file, modified - std::chrono::seconds(1)));
  EXPECT_FALSE(avatar_cache_fresh(dir / "missing.png", modified));
}

// Declaration order matters here: ctx is built from server and rec, and folders from dir, so those
// must be constructed first and destroyed last.
struct AvatarCommands : ::testing::Test {
  FakeServer server;
  Recorder rec;
  Context ctx = fake_context(server, rec);
  testing::TempDir dir;
  Folders folders = testing::folders_under(dir.path());
  std::string skin = encode_as(skin_pixels(64), PNG_FORMAT_RGBA);
  const std::string session_path = "/session/minecraft/profile/" + std::string(kUuid);

  stdfs::path mc_file() { return *mc_avatar_cache_path(folders, kUuid); }
  void age(const stdfs::path& p, std::chrono::seconds by) {
    stdfs::last_write_time(p, stdfs::file_time_type::clock::now() - by);
  }
  // The profile names a texture address on the fake itself, so a fetch makes two requests: one for
  // the profile, one for the skin.
  void serve_skin() {
    server.route(session_path,
                 {.body = session_profile(R"({"textures":{"SKIN":{"url":")" + server.url("/tex/s") + R"("}}})")});
    server.route("/tex/s", {.body = skin});
  }
};

TEST_F(AvatarCommands, AFreshFileIsServedWithoutARequestAStaleOneIsReplaced) {
  // An empty file makes the source of the answer visible: nothing after the comma can only have
  // come from the cache, and no route is set up yet.
  testing::write_file(mc_file(), "");
  EXPECT_EQ(get_mc_avatar(folders, ctx, kUuid).value(), "data:image/png;base64,");
  EXPECT_TRUE(server.requests().empty());

  age(mc_file(), std::chrono::hours(25));
  serve_skin();
  auto fetched = get_mc_avatar(folders, ctx, kUuid);
  // The result has two layers: the outer one tells success from error, the inner one whether there
  // is an avatar at all.
  ASSERT_TRUE(fetched && *fetched);
  const std::string cached = *testing::read_file(mc_file());
  EXPECT_EQ(**fetched, texture_data_url(cached));
  // The cache holds the finished avatar and not the downloaded skin, so a later hit needs no
  // rendering.
  EXPECT_EQ(cached, *render_avatar_png(skin));

  // A file from the future is refetched.
  server.clear_log();
  stdfs::last_write_time(mc_file(), stdfs::file_time_type::clock::now() + std::chrono::hours(1));
  EXPECT_TRUE(get_mc_avatar(folders, ctx, kUuid).value());
  EXPECT_EQ(server.count(session_path), 1u);
  // A blank id is a success without an avatar, whereas a malformed one is an error.
  EXPECT_EQ(get_mc_avatar(folders, ctx, "  ").value(), std::nullopt);
  EXPECT_EQ(error_of(get_mc_avatar(folders, ctx, "abc")), "Invalid Minecraft UUID");
  // Nothing is left beside the cache file.
  std::size_t entries = 0;
  for ([[maybe_unused]] auto& e : stdfs::directory_iterator(mc_file().parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(AvatarCommands, AWeekOldFileStandsInForMojangButNeverForEly) {
  // Both the session server and the render service refuse, which leaves the old cache file as the
  // last possible answer.
  server.route(session_path, {.status = 404});
  server.route("/render/full/512/" + std::string(kUuid) + ".png", {.status = 404});
  testing::write_file(mc_file(), "old");
  age(mc_file(), std::chrono::hours(24 * 7));
  EXPECT_EQ(get_mc_avatar(folders, ctx, kUuid).value(), texture_data_url("old"));
  EXPECT_EQ(rec.lines.back(), "[avatar] using stale cache for '" + std::string(kUuid) + "'");

  // An empty stale file is not served.
  testing::write_file(mc_file(), "");
  // Writing the file renewed its time, so it has to be aged again; otherwise it would be served as
  // fresh, as in the test above.
  age(mc_file(), std::chrono::hours(24 * 7));
  EXPECT_EQ(get_mc_avatar(folders, ctx, kUuid).value(), std::nullopt);

  const stdfs::path ely = *ely_avatar_cache_path(folders, "Steve");
  testing::write_file(ely, "old");
  age(ely, std::chrono::hours(24 * 7));
  rec.lines.clear();
  EXPECT_EQ(get_ely_avatar(folders, ctx, " Steve ").value(), std::nullopt);
  // Comparing the whole log shows that no "using stale cache" line follows, even though an old
  // file lies ready. The name appears trimmed.
  EXPECT_EQ(rec.lines, (std::vector<std::string>{
                           "[avatar] failed to fetch Ely skin for 'Steve': Ely skins unavailable: HTTP 404 Not Found"}));
  EXPECT_EQ(server.count("/ely/skins/Steve.png"), 1u);
}

TEST_F(AvatarCommands, ABadSkinIsLoggedAndAReadOnlyCacheStillAnswers) {
  server.route("/ely/skins/Small.png", {.body = encode_as(RgbaImage{32, 32, std::vector<std::uint8_t>(32 * 32 * 4)}, PNG_FORMAT_RGBA)});
  EXPECT_EQ(get_ely_avatar(folders, ctx, "Small").value(), std::nullopt);
  EXPECT_EQ(rec.lines.back(), "[avatar] failed to build Ely avatar for 'Small': Unexpected skin dimensions 32x32");

  serve_skin();
  const stdfs::path folder = mc_file().parent_path();
  ::chmod(folder.c_str(), 0555);
  // Root may write despite the mode bits, so the write failure and its log line are expected only
  // when the folder is really closed to this process.
  const bool can_still_write = ::access(folder.c_str(), W_OK) == 0;  // running as root
  auto answer = get_mc_avatar(folders, ctx, kUuid);
  ::chmod(folder.c_str(), 0755);
  // The mode is restored before this check, because a failing ASSERT leaves the test at once and
  // would otherwise leave the folder read-only.
  ASSERT_TRUE(answer && *answer);
  EXPECT_EQ(**answer, texture_data_url(*render_avatar_png(skin)));
  if (!can_still_write) {
    EXPECT_TRUE(rec.lines.back().starts_with("[avatar] failed to write Mojang avatar cache: "));
  }
}

}  // namespace
}  // namespace tarnwick::skins
