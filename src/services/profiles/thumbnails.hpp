#pragma once
// Screenshot thumbnails: PNG, JPEG and WebP decoding, an area-averaging shrink and the JPEG encoder.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::profiles {

// 8-bit RGB pixels, rows top to bottom, no padding.
struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
  // The size of the image as stored; larger than width x height when it was decoded at a reduced
  // scale.
  std::uint32_t full_width = 0;
  std::uint32_t full_height = 0;
};

// Decodes the file by its extension (png; jpg or jpeg; webp; any letter case). An alpha channel is
// dropped. When `fit_side` is given, a JPEG may be decoded at a reduced scale that still covers
// the fitted size, which the shrink then finishes. The error is the decoder's own text (a damaged
// or cut-off file included).
std::expected<RgbImage, std::string> decode_image_file(const std::filesystem::path& file,
                                                       std::uint32_t fit_side = 0);

// The size that fits `side` x `side` with the aspect ratio kept: unchanged when it already fits;
// never enlarged; each side at least 1.
std::pair<std::uint32_t, std::uint32_t> fitted_size(std::uint32_t width, std::uint32_t height, std::uint32_t side);

// The image shrunk to width x height, each new pixel the mean of the source area it covers.
RgbImage shrink_area_average(const RgbImage& image, std::uint32_t width, std::uint32_t height);

// Baseline JPEG of the image at the given quality; the error is the encoder's text.
std::expected<std::string, std::string> encode_jpeg(const RgbImage& image, int quality);

// The JPEG bytes (quality 75) of the image file shrunk to fit `side` x `side`. Errors:
// "Не удалось открыть скриншот: {}" (decoding), "Не удалось сжать скриншот: {}" (encoding).
std::expected<std::string, std::string> thumbnail_jpeg(const std::filesystem::path& file, std::uint32_t side);

}  // namespace tarnwick::profiles
