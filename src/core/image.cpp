/*
 * Turns PNG bytes into plain RGBA buffers and back through libpng's simplified API, and crops,
 * blends and scales those buffers in between. The PNG functions hand libpng's message back as the
 * error, while the pixel functions report nothing and leave valid coordinates to their callers.
 * Apart from draw_over, which changes its lower image in place, the pixel functions return a new
 * image.
 */
#include "core/image.hpp"

#include <png.h>

#include <cmath>

namespace tarnwick::image {

std::expected<void, std::string> check_decoded_size(std::uint64_t width, std::uint64_t height) {
  // An image exactly at the limit passes: 8192 x 16384 x 4 is 512 MiB.
  if (width * height * 4 > kMaxDecodedBytes)
    return std::unexpected("Image of " + std::to_string(width) + "x" + std::to_string(height) +
                           " exceeds the memory limit of 512 MiB");
  return {};
}

std::expected<RgbaImage, std::string> decode_png(std::string_view bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  // Only the header is read here; it fills in width and height, which the size check needs before
  // any pixel memory is taken.
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    std::string message = png.message;
    png_image_free(&png);
    return std::unexpected(message);
  }
  const std::uint64_t needed = std::uint64_t{png.width} * png.height * 4;
  if (auto fits = check_decoded_size(png.width, png.height); !fits) {
    // The finishing read is not reached on this path, so libpng's read state has to be released by
    // hand.
    png_image_free(&png);
    return std::unexpected(std::move(fits.error()));
  }
  // Makes libpng convert every colour type and bit depth to the four bytes per pixel that
  // RgbaImage expects.
  png.format = PNG_FORMAT_RGBA;
  RgbaImage out{png.width, png.height, {}};
  out.pixels.resize(static_cast<std::size_t>(needed));
  // A row stride of 0 means rows without padding, and no background is needed because the alpha
  // channel is kept.
  if (!png_image_finish_read(&png, nullptr, out.pixels.data(), 0, nullptr)) {
    std::string message = png.message;
    png_image_free(&png);
    return std::unexpected(message);
  }
  return out;
}

RgbaImage crop(const RgbaImage& image, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  RgbaImage out{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  for (std::uint32_t row = 0; row < height; ++row) {
    const std::uint8_t* src = image.at(x, y + row);
    std::copy(src, src + std::size_t(width) * 4, out.at(0, row));
  }
  return out;
}

void draw_over(RgbaImage& bottom, const RgbaImage& top, std::uint32_t x, std::uint32_t y) {
  for (std::uint32_t row = 0; row < top.height && y + row < bottom.height; ++row) {
    for (std::uint32_t col = 0; col < top.width && x + col < bottom.width; ++col) {
      const std::uint8_t* s = top.at(col, row);
      std::uint8_t* d = bottom.at(x + col, y + row);
      const double sa = s[3] / 255.0;
      const double da = d[3] / 255.0;
      const double oa = sa + da * (1 - sa);
      // Both pixels are fully transparent; leaving here also keeps the division below from
      // dividing by zero.
      if (oa <= 0) {
        d[0] = d[1] = d[2] = d[3] = 0;
        continue;
      }
      for (int c = 0; c < 3; ++c) {
        // The weighted colour is divided by the result's alpha because pixels are stored
        // unpremultiplied. Example: 200 at alpha 128 over an opaque 100 gives about 150.2, stored
        // as 150.
        const double v = (s[c] * sa + d[c] * da * (1 - sa)) / oa;
        d[c] = static_cast<std::uint8_t>(std::lround(v));
      }
      d[3] = static_cast<std::uint8_t>(std::lround(oa * 255));
    }
  }
}

RgbaImage resize_nearest(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
  RgbaImage out{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  // With no source pixel to pick from, the result stays transparent black.
  if (image.width == 0 || image.height == 0) return out;
  for (std::uint32_t y = 0; y < height; ++y) {
    // The product is taken in 64 bits so it cannot overflow, and rounding down keeps it below the
    // source height. From 4 rows to 2, rows 0 and 1 take source rows 0 and 2.
    const auto sy = static_cast<std::uint32_t>(std::uint64_t{y} * image.height / height);
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto sx = static_cast<std::uint32_t>(std::uint64_t{x} * image.width / width);
      const std::uint8_t* s = image.at(sx, sy);
      std::copy(s, s + 4, out.at(x, y));
    }
  }
  return out;
}

RgbaImage shrink_average(const RgbaImage& image, std::uint32_t factor) {
  if (factor <= 1) return image;
  const std::uint32_t width = image.width / factor;
  const std::uint32_t height = image.height / factor;
  RgbaImage out{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  const std::uint64_t n = std::uint64_t{factor} * factor;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (std::uint32_t dy = 0; dy < factor; ++dy) {
        for (std::uint32_t dx = 0; dx < factor; ++dx) {
          const std::uint8_t* s = image.at(x * factor + dx, y * factor + dy);
          for (int c = 0; c < 3; ++c) sum[c] += std::uint64_t{s[c]} * s[3];
          sum[3] += s[3];
        }
      }
      std::uint8_t* d = out.at(x, y);
      // Adding half the divisor rounds to nearest. One opaque pixel of red 255 among three
      // transparent ones gives red 255 and alpha (255 + 2) / 4 = 64.
      for (int c = 0; c < 3; ++c) d[c] = sum[3] == 0 ? 0 : static_cast<std::uint8_t>((sum[c] + sum[3] / 2) / sum[3]);
      d[3] = static_cast<std::uint8_t>((sum[3] + n / 2) / n);
    }
  }
  return out;
}

std::expected<std::string, std::string> encode_png(const RgbaImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // A null buffer makes libpng only compute the size needed; the second call then writes into a
  // buffer of that size.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) {
    std::string message = png.message;
    png_image_free(&png);
    return std::unexpected(message);
  }
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
    std::string message = png.message;
    png_image_free(&png);
    return std::unexpected(message);
  }
  // The second call sets size to the bytes really written.
  out.resize(size);
  return out;
}

std::optional<std::string_view> image_media_type_of(std::string_view head) {
  if (head.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (head.starts_with("\xff\xd8\xff")) return "image/jpeg";
  if (head.starts_with("GIF87a") || head.starts_with("GIF89a")) return "image/gif";
  // Bytes 4 to 7 hold the RIFF chunk's length, so they are passed over between the two marks.
  if (head.size() >= 12 && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP") return "image/webp";
  return std::nullopt;
}

}  // namespace tarnwick::image
