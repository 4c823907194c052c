// Screenshots: the listing, the name check, thumbnails of PNG, JPEG and WebP files, the whole-image
// data URI, deletion and opening.
#include <gtest/gtest.h>

#include <png.h>
#include <webp/encode.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/profile_maintenance_commands.hpp"
#include "core/data_uri.hpp"
#include "profiles_fixture.hpp"
#include "services/profiles/screenshots.hpp"
#include "services/profiles/thumbnails.hpp"
#include "support/fake_opener.hpp"

namespace tarnwick::testing {
namespace {
namespace stdfs = std::filesystem;
using nlohmann::json;
using profiles::RgbImage;

// Red rises from left to right and green from top to bottom, with blue fixed at 128, so swapped
// axes or channels change the pixels. The max(..., 1) avoids dividing by zero for an image one
// pixel wide or high. At width 200, x = 199 gives 255.
RgbImage gradient(std::uint32_t w, std::uint32_t h) {
  RgbImage img{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 3)};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      auto* p = &img.pixels[(std::size_t(y) * w + x) * 3];
      p[0] = static_cast<std::uint8_t>(x * 255 / std::max<std::uint32_t>(w - 1, 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / std::max<std::uint32_t>(h - 1, 1));
      p[2] = 128;
    }
  return img;
}

// Encodes with libpng's simplified API, which wants a zeroed png_image with its version set before
// use. A row stride of 0 means that the rows are tightly packed.
std::string png_bytes(const RgbImage& img, bool alpha = false) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = img.width;
  image.height = img.height;
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  std::vector<std::uint8_t> pixels;
  if (alpha) {
    for (std::size_t i = 0; i < img.pixels.size(); i += 3) {
      pixels.insert(pixels.end(), img.pixels.begin() + static_cast<std::ptrdiff_t>(i),
                    img.pixels.begin() + static_cast<std::ptrdiff_t>(i + 3));
      // The alpha follows the byte offset, so the first pixel gets 0 and is fully transparent, the
      // second gets 3, and so on, wrapping at 256. The tests need such pixels to tell dropping
      // alpha from blending it.
      pixels.push_back(static_cast<std::uint8_t>(i % 256));
    }
  } else {
    pixels = img.pixels;
  }
  png_alloc_size_t size = 0;
  // The first call has no buffer and only reports the size needed; the second writes into a string
  // of that size. The resize afterwards trims it to the bytes really written.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
  out.resize(size);
  return out;
}

// Lossless encoding keeps the pixels exact. The buffer is allocated by the library, so it is
// copied into a string and given back through WebPFree.
std::string webp_bytes(const RgbImage& img) {
  std::uint8_t* out = nullptr;
  const std::size_t size = WebPEncodeLosslessRGB(img.pixels.data(), static_cast<int>(img.width),
                                                 static_cast<int>(img.height), static_cast<int>(img.width * 3), &out);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  WebPFree(out);
  return bytes;
}

// Collects six bits per character and emits a byte whenever eight are ready. For "Sg==", S is 18
// and g is 32, giving 1184 in twelve bits; shifted right by four that is 74, the letter J. The
// four bits left over are dropped at the padding. Input must use the standard alphabet.
std::string base64_decode(std::string_view text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    // Old bits are never cleared; they move out at the top of the unsigned value, and the 0xff
    // mask below keeps them out of the result.
    buffer = buffer << 6 | static_cast<unsigned>(alphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xff));
    }
  }
  return out;
}

// The profile's folder is "P" while its id is "p1", so the commands must find it through
// config.json and not by folder name. SetUp does not create the screenshots folder, which lets a
// test see the listing create it.
class Screenshots : public ProfilesHome {
 protected:
  stdfs::path dir;
  stdfs::path shots;
  void SetUp() override {
    dir = make_profile("P", config("p1"));
    shots = dir / "screenshots";
  }
  // Needed beside the inherited run(), which knows only the rows of the profile group; the
  // screenshot commands belong to the maintenance group.
  CommandAnswer call(std::string cmd, json args) {
    return run_command_row(commands::profile_maintenance_group::commands, env, std::move(cmd), std::move(args));
  }
  // The thumbnail of `name` decoded again: its JPEG bytes and its image.
  std::pair<std::string, RgbImage> thumbnail(const std::string& name, json max_size = nullptr) {
    json args = {{"profileId", "p1"}, {"name", name}};
    // A null size leaves the key out altogether, so the command falls back to its default limit.
    if (!max_size.is_null()) args["maxSize"] = max_size;
    const auto a = call("get_screenshot_thumbnail", args);
    EXPECT_TRUE(a.ok) << a.text;
    const std::string uri = json::parse(a.text).get<std::string>();
    const std::string prefix = "data:image/jpeg;base64,";
    EXPECT_TRUE(uri.starts_with(prefix));
    std::string jpeg = base64_decode(uri.substr(prefix.size()));
    // Written beside the profile's folders and not into the screenshots folder, so the helper does
    // not add an entry to what is under test.
    write_file(root / "thumb.jpg", jpeg);
    auto image = profiles::decode_image_file(root / "thumb.jpg");
    EXPECT_TRUE(image.has_value()) << image.error();
    return {jpeg, image.value_or(RgbImage{})};
  }
};

TEST_F(Screenshots, UnknownProfileIsRefusedAndGetsNoFolder) {
  for (const char* cmd : {"list_screenshots", "get_screenshot_thumbnail", "get_screenshot_data_uri", "delete_screenshot",
                          "open_screenshot", "open_screenshots_folder"}) {
    const auto a = call(cmd, {{"profileId", "ghost"}, {"name", "x.png"}});
    EXPECT_EQ(a.text, "Папка сборки не найдена") << cmd;
  }
  // A refused command must not create a folder for the unknown id on its way to the error.
  EXPECT_FALSE(stdfs::exists(instances() / "ghost"));
}

TEST_F(Screenshots, ListingKeepsImageFilesNewestFirst) {
  // The first listing runs before the folder exists; it answers with an empty list and creates the
  // folder.
  EXPECT_EQ(call("list_screenshots", {{"profileId", "p1"}}).text, "[]");
  EXPECT_TRUE(stdfs::is_directory(shots));
  write_file(shots / "Screen.PNG", "12");
  write_file(shots / "b.webp", "1");
  // The next three entries must be left out: a wrong extension, a file named "png" that has no
  // extension at all, and a directory whose name looks like an image.
  write_file(shots / "notes.txt", "t");
  write_file(shots / "png", "p");
  stdfs::create_directories(shots / "a.png");
  const auto now = stdfs::file_time_type::clock::now();
  // Times are set by hand because files written one after the other can share a timestamp. The
  // order also runs against the order of creation, so b.webp comes first only if the listing sorts
  // by time.
  stdfs::last_write_time(shots / "Screen.PNG", now - std::chrono::hours(1));
  stdfs::last_write_time(shots / "b.webp", now);
  const json list = json::parse(call("list_screenshots", {{"profileId", "p1"}}).text);
  ASSERT_EQ(list.size(), 2u) << list.dump();
  EXPECT_EQ(list[0]["name"], "b.webp");
  EXPECT_EQ(list[1]["name"], "Screen.PNG");
  EXPECT_EQ(list[1]["size_bytes"], 2);
  EXPECT_EQ(list[1]["path"], (shots / "Screen.PNG").string());
}

TEST_F(Screenshots, NamesAddressOnlyFilesOfTheFolder) {
  // Two dots in a row are refused anywhere in the name, even in the harmless "shot..png". "sub/"
  // is refused because no file name is left after the slash.
  for (const char* bad : {"../x.png", "shot..png", "", "sub/"})
    EXPECT_EQ(call("get_screenshot_data_uri", {{"profileId", "p1"}, {"name", bad}}).text, "Недопустимое имя файла")
        << bad;
  write_file(shots / "x.png", "PNGDATA");
  // Only the last part of the name counts: "sub/x.png" serves x.png from the screenshots folder
  // itself, and no sub folder exists here.
  EXPECT_EQ(json::parse(call("get_screenshot_data_uri", {{"profileId", "p1"}, {"name", "sub/x.png"}}).text),
            data_uri::from_bytes("image/png", "PNGDATA"));
  write_file(shots / "y.JPG", "J");
  write_file(shots / "noext", "N");
  EXPECT_EQ(json::parse(call("get_screenshot_data_uri", {{"profileId", "p1"}, {"name", "y.JPG"}}).text),
            "data:image/jpeg;base64,Sg==");
  // A file without an extension is still served and announced as image/png.
  EXPECT_EQ(json::parse(call("get_screenshot_data_uri", {{"profileId", "p1"}, {"name", "noext"}}).text),
            "data:image/png;base64,Tg==");
  // An allowed name with no file behind it gives null, not an error, for both the full image and
  // the thumbnail.
  EXPECT_EQ(call("get_screenshot_data_uri", {{"profileId", "p1"}, {"name", "missing.png"}}).text, "null");
  EXPECT_EQ(call("get_screenshot_thumbnail", {{"profileId", "p1"}, {"name", "missing.png"}}).text, "null");
}

TEST_F(Screenshots, ThumbnailSizes) {
  struct Case {
    std::uint32_t w, h;
    json max_size;
    std::uint32_t want_w, want_h;
  };
  // The longer side is fitted to the limit, which is 256 by default and held between 64 and 2048:
  // asking for 10 gives 64x32, and asking for 100000 gives 2048x68. The other side is rounded to
  // the nearest pixel, as 100 * 1280 / 3000 = 42.67 becomes 43. Images that already fit are not
  // enlarged, so 63x40 stays as it is.
  const std::vector<Case> cases = {
      {1920, 1080, nullptr, 256, 144}, {200, 100, nullptr, 200, 100}, {640, 320, 10, 64, 32},
      {3000, 100, 100000, 2048, 68},   {100, 3000, 1280, 43, 1280},   {63, 40, 10, 63, 40},
  };
  for (const auto& c : cases) {
    write_file(shots / "s.png", png_bytes(gradient(c.w, c.h)));
    const auto [jpeg, image] = thumbnail("s.png", c.max_size);
    EXPECT_EQ(image.width, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(image.height, c.want_h) << c.w << "x" << c.h;
  }
  // A negative size is refused outright instead of being raised to the lower limit.
  EXPECT_FALSE(call("get_screenshot_thumbnail", {{"profileId", "p1"}, {"name", "s.png"}, {"maxSize", -1}}).ok);
}

TEST_F(Screenshots, ThumbnailOfEveryFormatIsAQuality75Jpeg) {
  const RgbImage img = gradient(200, 100);
  write_file(shots / "a.png", png_bytes(img, /*alpha=*/true));
  write_file(shots / "b.webp", webp_bytes(img));
  // The source JPEG uses quality 90, not 75, so passing its bytes through unchanged would not
  // satisfy the comparison below.
  auto jpeg = profiles::encode_jpeg(img, 90);
  ASSERT_TRUE(jpeg);
  write_file(shots / "c.jpeg", *jpeg);
  for (const char* name : {"a.png", "b.webp", "c.jpeg"}) {
    const auto [bytes, image] = thumbnail(name);
    EXPECT_EQ(image.width, 200u) << name;
    // The expected bytes start from the decoded file and not from img, because the JPEG source has
    // already lost some detail.
    auto decoded = profiles::decode_image_file(shots / name);
    ASSERT_TRUE(decoded) << decoded.error();
    // An image that fits is not scaled: the thumbnail is its pixels encoded at quality 75, the
    // alpha channel dropped.
    EXPECT_EQ(bytes, profiles::encode_jpeg(*decoded, 75).value()) << name;
    EXPECT_NE(bytes, profiles::encode_jpeg(*decoded, 90).value()) << name;
  }
  // The alpha channel is dropped, not composed: the colour under a transparent pixel stays.
  auto rgba = profiles::decode_image_file(shots / "a.png");
  // The first pixel has alpha 0, so blending against a background would have changed its colour.
  EXPECT_EQ(rgba->pixels, img.pixels);
}

TEST_F(Screenshots, DamagedFilesGiveTheDecodersText) {
  const RgbImage img = gradient(300, 200);
  const std::string png = png_bytes(img);
  const std::string jpeg = profiles::encode_jpeg(img, 80).value();
  const std::string webp = webp_bytes(img);
  // Half a file keeps a valid header but lacks pixel data, so these three must fail during
  // decoding and not yield a partly filled thumbnail.
  write_file(shots / "cut.png", png.substr(0, png.size() / 2));
  write_file(shots / "cut.jpg", jpeg.substr(0, jpeg.size() / 2));
  write_file(shots / "cut.webp", webp.substr(0, webp.size() / 2));
  write_file(shots / "junk.png", "not an image");
  write_file(shots / "x.gif", "GIF89a");
  for (const char* name : {"cut.png", "cut.jpg", "cut.webp", "junk.png", "x.gif"}) {
    const auto a = call("get_screenshot_thumbnail", {{"profileId", "p1"}, {"name", name}});
    EXPECT_FALSE(a.ok) << name;
    EXPECT_TRUE(a.text.starts_with("Не удалось открыть скриншот: ")) << a.text;
    // The prefix alone is not enough: more than two further bytes must follow, so that the
    // decoder's reason reaches the user.
    EXPECT_GT(a.text.size(), std::string("Не удалось открыть скриншот: ").size() + 2) << name;
  }
}

// A WebP whose header states 16383 x 16383 pixels (about 1 GiB as RGBA) is refused from its header,
// with the PNG decoder's limit and text, before anything is allocated.
TEST_F(Screenshots, HugeWebPIsRefusedByThePixelLimit) {
  // The VP8L header stores each side minus one in 14 bits, so 16382 stands for 16383 pixels. Width
  // takes the low 14 bits and height the next 14.
  const std::uint32_t side = 16383 - 1;
  const std::uint32_t bits = side | side << 14;  // width - 1, height - 1, no alpha, version 0
  std::string vp8l = "\x2f";
  for (int i = 0; i < 4; ++i) vp8l.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
  // Filler that brings the chunk to 1 + 4 + 11 = 16 bytes. An even length needs no RIFF padding
  // byte.
  vp8l += std::string(11, '\0');
  auto le32 = [](std::uint32_t v) {
    std::string o;
    for (int i = 0; i < 4; ++i) o.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return o;
  };
  const std::string chunk = "VP8L" + le32(static_cast<std::uint32_t>(vp8l.size())) + vp8l;
  // The RIFF size counts everything after itself: 4 bytes of "WEBP", the 8-byte chunk header and
  // the 16 bytes of data, 28 in all.
  write_file(shots / "huge.webp", "RIFF" + le32(static_cast<std::uint32_t>(4 + chunk.size())) + "WEBP" + chunk);
  const auto a = call("get_screenshot_thumbnail", {{"profileId", "p1"}, {"name", "huge.webp"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "Не удалось открыть скриншот: Image of 16383x16383 exceeds the memory limit of 512 MiB");
}

TEST_F(Screenshots, AreaAverageShrink) {
  // Three pixels into two: each new pixel covers one and a half source pixels.
  RgbImage row{3, 1, {0, 0, 0, 90, 90, 90, 180, 180, 180}};
  // The middle pixel is split evenly: (0 + 90 / 2) / 1.5 = 30 on the left and (90 / 2 + 180) / 1.5
  // = 150 on the right.
  EXPECT_EQ(profiles::shrink_area_average(row, 2, 1).pixels, (std::vector<std::uint8_t>{30, 30, 30, 150, 150, 150}));
  RgbImage square{2, 2, {0, 0, 0, 100, 100, 100, 200, 200, 200, 40, 40, 40}};
  // All four pixels merge into one: (0 + 100 + 200 + 40) / 4 = 85.
  EXPECT_EQ(profiles::shrink_area_average(square, 1, 1).pixels, (std::vector<std::uint8_t>{85, 85, 85}));
  // A JPEG decoded at a reduced scale ends at the size fitted from its full size.
  write_file(shots / "big.jpg", profiles::encode_jpeg(gradient(1921, 1081), 90).value());
  const auto [bytes, image] = thumbnail("big.jpg");
  // The odd sides 1921 and 1081 do not divide evenly by 2, 4 or 8, so a size fitted from the
  // reduced decode could be off by rounding.
  EXPECT_EQ(std::pair(image.width, image.height), profiles::fitted_size(1921, 1081, 256));
}

TEST_F(Screenshots, DeleteAndOpen) {
  EXPECT_EQ(call("delete_screenshot", {{"profileId", "p1"}, {"name", "x.png"}}).text, "Скриншот не найден");
  write_file(shots / "x.png", "x");
  // These calls go to the service directly because the dispatcher helper offers no way to pass the
  // fake opener, which records paths instead of starting a program.
  FakeOpener opener;
  ASSERT_TRUE(profiles::open_screenshot(folders, "p1", "x.png", opener));
  ASSERT_TRUE(profiles::open_screenshots_folder(folders, "p1", opener));
  EXPECT_EQ(opener.opened, (std::vector<stdfs::path>{shots / "x.png", shots}));
  opener.fail = "no program";
  EXPECT_EQ(profiles::open_screenshots_folder(folders, "p1", opener).error(), "Не удалось открыть проводник: no program");
  // The opener is still set to fail, yet the answer is about the missing file, so existence is
  // checked before anything is opened.
  EXPECT_EQ(profiles::open_screenshot(folders, "p1", "y.png", opener).error(), "Скриншот не найден");
  EXPECT_TRUE(call("delete_screenshot", {{"profileId", "p1"}, {"name", "x.png"}}).ok);
  EXPECT_FALSE(stdfs::exists(shots / "x.png"));
}

}  // namespace
}  // namespace tarnwick::testing
