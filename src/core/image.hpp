#pragma once
// PNG images as 8-bit RGBA: decoding any PNG (palette, grey, 16-bit, with or without alpha or
// tRNS), the few pixel operations the launcher needs, and encoding.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::image {

// Decoding refuses images whose pixels would take more than this, judged from the header before
// anything is allocated.
inline constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{512} << 20;

// The limit for an image of the given size, counted as 8-bit RGBA whatever the decoder produces:
// "Image of {w}x{h} exceeds the memory limit of 512 MiB" above it.
std::expected<void, std::string> check_decoded_size(std::uint64_t width, std::uint64_t height);

// 8-bit RGBA pixels, rows top to bottom, no padding, alpha not premultiplied.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;

  std::uint8_t* at(std::uint32_t x, std::uint32_t y) { return &pixels[(std::size_t(y) * width + x) * 4]; }
  const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const { return &pixels[(std::size_t(y) * width + x) * 4]; }
};

// The media type the first bytes of a file show ("image/png", "image/jpeg", "image/gif",
// "image/webp"), or none when they are no picture of those kinds (a text file, say).
std::optional<std::string_view> image_media_type_of(std::string_view head);

// Only PNG is taken (other formats fail); the error is libpng's text or the size limit's.
std::expected<RgbaImage, std::string> decode_png(std::string_view bytes);

// The rectangle at (x, y) of the given size; the caller keeps it inside the image.
RgbaImage crop(const RgbaImage& image, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);

// Draws `top` over `bottom` at (x, y), source over destination (clipped to `bottom`).
void draw_over(RgbaImage& bottom, const RgbaImage& top, std::uint32_t x, std::uint32_t y);

// Nearest-neighbour resize.
RgbaImage resize_nearest(const RgbaImage& image, std::uint32_t width, std::uint32_t height);

// Shrinks by a whole factor: each pixel is the mean of its factor x factor block, colours weighted
// by their alpha (a transparent pixel's colour counts for nothing). Edge pixels left over when a
// side is not a multiple of the factor are dropped.
RgbaImage shrink_average(const RgbaImage& image, std::uint32_t factor);

std::expected<std::string, std::string> encode_png(const RgbaImage& image);

}  // namespace tarnwick::image
