/*
 * Turns a screenshot file into the bytes of a small JPEG. thumbnail_jpeg drives the path:
 * decode_image_file picks a decoder by extension and yields packed RGB rows, fitted_size works out
 * the target from the stored size, shrink_area_average resamples to it and encode_jpeg compresses
 * the result. Failures travel up as text in std::expected. Those raised inside libjpeg first jump
 * back into run_jpeg_decode or run_jpeg_encode, whose callers then destroy the library's state on
 * success and failure alike. Calls share no state, since each one builds its own decoder or
 * encoder object.
 */
#include "services/profiles/thumbnails.hpp"

#include <algorithm>
#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>
#include <webp/decode.h>

#include "core/data_uri.hpp"
#include "core/image.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"

namespace tarnwick::profiles {
namespace stdfs = std::filesystem;

namespace {

// "shot.PNG" gives "png": extension() keeps the dot, so the first character is erased. A name
// without an extension gives an empty string.
std::string lower_extension(const stdfs::path& file) {
  std::string ext = file.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  return text::ascii_lower(ext);
}

// Copies three of every four bytes, so a transparent pixel keeps its stored colour and is not
// blended with a background. full_width and full_height stay 0 here; decode_image_file fills them.
std::expected<RgbImage, std::string> decode_png(const std::string& bytes) {
  auto rgba = image::decode_png(bytes);
  if (!rgba) return std::unexpected(rgba.error());
  RgbImage out{rgba->width, rgba->height, {}};
  out.pixels.resize(std::size_t(out.width) * out.height * 3);
  for (std::size_t i = 0, n = std::size_t(out.width) * out.height; i < n; ++i) {
    out.pixels[i * 3] = rgba->pixels[i * 4];
    out.pixels[i * 3 + 1] = rgba->pixels[i * 4 + 1];
    out.pixels[i * 3 + 2] = rgba->pixels[i * 4 + 2];
  }
  return out;
}

// libjpeg reports through callbacks: a fault jumps back out with its text. A warning (damaged or
// cut-off data, which the library would fill with grey) counts as a fault too.
struct JpegError {
  // Has to stay the first member: libjpeg holds only a pointer to this manager, and jpeg_fail
  // casts that pointer back to the whole JpegError.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that its error exit does not return. The text is formatted before the jump,
// while cinfo still describes the fault, and the function that called setjmp must still be
// running.
[[noreturn]] void jpeg_fail(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Negative levels are warnings and end the decode; trace messages, at level 0 and above, are
// dropped.
void jpeg_message(j_common_ptr cinfo, int level) {
  if (level < 0) jpeg_fail(cinfo);
}

// Everything the jump out of libjpeg may pass over lives here, outside the function that sets
// the jump, so nothing of it is left in an undefined state.
struct JpegDecode {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  RgbImage out;
};

// Returns false after a fault, with the text in d.err.message. The caller destroys d.cinfo either
// way, so no path in here does it.
bool run_jpeg_decode(JpegDecode& d, const std::string& bytes, std::uint32_t fit_side) {
  d.cinfo.err = jpeg_std_error(&d.err.mgr);
  // Replaces the handlers that jpeg_std_error has just filled in, so these lines must follow that
  // call. The default error exit would end the process.
  d.err.mgr.error_exit = jpeg_fail;
  d.err.mgr.emit_message = jpeg_message;
  jpeg_create_decompress(&d.cinfo);
  // Passed twice when something fails: setjmp gives 0 on the direct call, and a nonzero value when
  // jpeg_fail jumps back here.
  if (setjmp(d.err.jump)) return false;
  jpeg_decompress_struct& cinfo = d.cinfo;
  // The source reads straight from `bytes` without a copy, so the string must stay alive and
  // unchanged until decoding ends.
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Set after the header is read, which resets the output parameters, and before decompression
  // starts. A grey image then also yields three bytes per pixel, as the buffer below expects.
  cinfo.out_color_space = JCS_RGB;
  if (fit_side > 0) {
    // The largest DCT scale that still leaves twice the fitted size for the shrink to average.
    const auto [fw, fh] = fitted_size(cinfo.image_width, cinfo.image_height, fit_side);
    // Tries the strongest reduction first. For 1920x1080 and a side of 320 the fitted size is
    // 320x180, so 640x360 is needed: 1/8 gives 240x135 and 1/4 gives 480x270, both too small,
    // while 1/2 gives 960x540 and is taken. When none qualifies, the image is decoded at full
    // scale. Sizes round up, as libjpeg's own do.
    for (unsigned denom : {8u, 4u, 2u}) {
      if ((cinfo.image_width + denom - 1) / denom >= 2 * fw && (cinfo.image_height + denom - 1) / denom >= 2 * fh) {
        cinfo.scale_num = 1;
        cinfo.scale_denom = denom;
        break;
      }
    }
  }
  jpeg_start_decompress(&cinfo);
  // image_width and image_height stay the stored size whatever the scale; output_width and
  // output_height are the reduced size, known once decompression has started.
  d.out.full_width = cinfo.image_width;
  d.out.full_height = cinfo.image_height;
  d.out.width = cinfo.output_width;
  d.out.height = cinfo.output_height;
  d.out.pixels.resize(std::size_t(d.out.width) * d.out.height * 3);
  // jpeg_read_scanlines advances output_scanline itself, so the row pointer is worked out anew
  // from it each time.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = d.out.pixels.data() + std::size_t(cinfo.output_scanline) * d.out.width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

std::expected<RgbImage, std::string> decode_jpeg(const std::string& bytes, std::uint32_t fit_side) {
  auto d = std::make_unique<JpegDecode>();
  const bool ok = run_jpeg_decode(*d, bytes, fit_side);
  jpeg_destroy_decompress(&d->cinfo);
  // The message lives in JpegError and not in libjpeg's memory, so it is still readable after the
  // destroy call.
  if (!ok) return std::unexpected(std::string(d->err.message));
  return std::move(d->out);
}

std::string_view webp_status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_SUSPENDED: return "suspended";
    case VP8_STATUS_USER_ABORT: return "user abort";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "not enough data";
    default: return "decoding failed";
  }
}

std::expected<RgbImage, std::string> decode_webp(const std::string& bytes) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return std::unexpected(std::string("WebP decoder version mismatch"));
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (VP8StatusCode s = WebPGetFeatures(data, bytes.size(), &config.input); s != VP8_STATUS_OK)
    return std::unexpected(str_cat("WebP: ", webp_status_text(s)));
  // The size comes from the header alone, so an image that check_decoded_size refuses is turned
  // down before its pixel buffer is allocated.
  if (auto fits = image::check_decoded_size(static_cast<std::uint32_t>(config.input.width),
                                            static_cast<std::uint32_t>(config.input.height));
      !fits)
    return std::unexpected(std::move(fits.error()));
  RgbImage out{static_cast<std::uint32_t>(config.input.width), static_cast<std::uint32_t>(config.input.height), {}};
  out.pixels.resize(std::size_t(out.width) * out.height * 3);
  config.output.colorspace = MODE_RGB;
  // The decoder writes directly into out.pixels, with a stride of exactly three bytes per pixel.
  // The vector must not be resized until WebPDecode returns, and WebPFreeDecBuffer leaves external
  // memory alone.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = out.pixels.data();
  config.output.u.RGBA.stride = static_cast<int>(out.width * 3);
  config.output.u.RGBA.size = out.pixels.size();
  const VP8StatusCode s = WebPDecode(data, bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (s != VP8_STATUS_OK) return std::unexpected(str_cat("WebP: ", webp_status_text(s)));
  return out;
}

// For each output position along one axis: the first source index and the weights of the source
// pixels the output pixel covers (summing to 1).
struct AxisWeights {
  std::vector<std::uint32_t> first;
  // Output position i reads source pixels first[i] up to, but not including, first[i] + count[i];
  // their weights are the count[i] entries starting at offset[i].
  std::vector<std::uint32_t> count;
  std::vector<float> weights;
  std::vector<std::uint32_t> offset;  // into weights
};

// Shrinking 5 pixels to 2 gives a scale of 2.5. Position 0 covers 0 to 2.5, so pixels 0, 1, 2
// weigh 0.4, 0.4, 0.2; position 1 covers 2.5 to 5, so pixels 2, 3, 4 weigh 0.2, 0.4, 0.4. Pixel 2
// is split between both. `target` must not be 0.
AxisWeights axis_weights(std::uint32_t source, std::uint32_t target) {
  AxisWeights a;
  const double scale = double(source) / double(target);
  for (std::uint32_t i = 0; i < target; ++i) {
    const double lo = i * scale, hi = std::min(double(source), (i + 1) * scale);
    const auto first = static_cast<std::uint32_t>(lo);
    auto last = static_cast<std::uint32_t>(std::ceil(hi));
    if (last > source) last = source;
    // Keeps at least one source pixel per output position, even if rounding makes the span empty.
    if (last <= first) last = first + 1;
    a.first.push_back(first);
    a.count.push_back(last - first);
    a.offset.push_back(static_cast<std::uint32_t>(a.weights.size()));
    for (std::uint32_t s = first; s < last; ++s) {
      // The length of source pixel s that lies inside the span from lo to hi; dividing by the
      // span's length turns it into a share.
      const double cover = std::min(hi, double(s + 1)) - std::max(lo, double(s));
      a.weights.push_back(static_cast<float>(std::max(0.0, cover) / (hi - lo)));
    }
  }
  return a;
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> fitted_size(std::uint32_t width, std::uint32_t height, std::uint32_t side) {
  if (width <= side && height <= side) return {width, height};
  // The tighter side decides: 1920x1080 into 320 takes 1/6, not 320/1080, and gives 320x180.
  const double ratio = std::min(double(side) / width, double(side) / height);
  const auto w = static_cast<std::uint32_t>(std::llround(width * ratio));
  const auto h = static_cast<std::uint32_t>(std::llround(height * ratio));
  // A very flat image would otherwise round to nothing: 3000x2 into 300 has a ratio of 0.1, so its
  // height of 0.2 becomes 0 and is raised to 1.
  return {std::max<std::uint32_t>(w, 1), std::max<std::uint32_t>(h, 1)};
}

// Works in two passes, which gives the same mean as weighing whole rectangles because an area
// weight is the product of its horizontal and vertical weights. The intermediate buffer has the
// new width but still the source height, and stays in float so that rounding happens only once.
RgbImage shrink_area_average(const RgbImage& image, std::uint32_t width, std::uint32_t height) {
  if (width == image.width && height == image.height) return image;
  const AxisWeights xs = axis_weights(image.width, width);
  const AxisWeights ys = axis_weights(image.height, height);
  // Rows are shrunk across first, then combined down.
  std::vector<float> across(std::size_t(image.height) * width * 3);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* src = image.pixels.data() + std::size_t(y) * image.width * 3;
    float* dst = across.data() + std::size_t(y) * width * 3;
    for (std::uint32_t x = 0; x < width; ++x) {
      float r = 0, g = 0, b = 0;
      const std::uint8_t* p = src + std::size_t(xs.first[x]) * 3;
      const float* w = xs.weights.data() + xs.offset[x];
      for (std::uint32_t k = 0; k < xs.count[x]; ++k, p += 3) {
        r += w[k] * p[0];
        g += w[k] * p[1];
        b += w[k] * p[2];
      }
      dst[x * 3] = r;
      dst[x * 3 + 1] = g;
      dst[x * 3 + 2] = b;
    }
  }
  RgbImage out{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
  std::vector<float> acc(std::size_t(width) * 3);
  // Each output row is a weighted sum of the already narrowed source rows it covers, so the
  // accumulator is cleared before every row.
  for (std::uint32_t y = 0; y < height; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    const float* w = ys.weights.data() + ys.offset[y];
    for (std::uint32_t k = 0; k < ys.count[y]; ++k) {
      const float* row = across.data() + std::size_t(ys.first[y] + k) * width * 3;
      for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += w[k] * row[i];
    }
    std::uint8_t* dst = out.pixels.data() + std::size_t(y) * width * 3;
    // Float weights may sum to slightly more or less than 1, so the value is rounded and held
    // within a byte before the cast.
    for (std::size_t i = 0; i < acc.size(); ++i)
      dst[i] = static_cast<std::uint8_t>(std::clamp(std::lround(acc[i]), 0L, 255L));
  }
  return out;
}

namespace {

struct JpegEncode {
  jpeg_compress_struct cinfo{};
  JpegError err{};
  // Starts null so that libjpeg allocates the output itself with malloc; encode_jpeg releases it
  // with free.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

// Same jump scheme as run_jpeg_decode, but jpeg_message is not installed, so a warning does not
// stop the encode.
bool run_jpeg_encode(JpegEncode& e, const RgbImage& image, int quality) {
  e.cinfo.err = jpeg_std_error(&e.err.mgr);
  e.err.mgr.error_exit = jpeg_fail;
  jpeg_create_compress(&e.cinfo);
  if (setjmp(e.err.jump)) return false;
  jpeg_compress_struct& cinfo = e.cinfo;
  jpeg_mem_dest(&cinfo, &e.buffer, &e.size);
  cinfo.image_width = image.width;
  cinfo.image_height = image.height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // Needs in_color_space to be set already, and resets the quantization tables, so the quality has
  // to come after it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // The cast only satisfies libjpeg's non-const row type; the encoder reads the row and does not
    // write to it.
    JSAMPROW row = const_cast<JSAMPROW>(image.pixels.data() + std::size_t(cinfo.next_scanline) * image.width * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // Writes out what is still pending and stores the final buffer address and length in e.buffer
  // and e.size, which are not complete before this.
  jpeg_finish_compress(&cinfo);
  return true;
}

}  // namespace

std::expected<std::string, std::string> encode_jpeg(const RgbImage& image, int quality) {
  auto e = std::make_unique<JpegEncode>();
  const bool ok = run_jpeg_encode(*e, image, quality);
  jpeg_destroy_compress(&e->cinfo);
  // The bytes are copied while the buffer is alive. Destroying the compressor does not release
  // that buffer, hence the separate free, which does nothing for a null pointer.
  std::string out = ok ? std::string(reinterpret_cast<const char*>(e->buffer), e->size) : std::string();
  std::free(e->buffer);
  if (!ok) return std::unexpected(std::string(e->err.message));
  return out;
}

std::expected<RgbImage, std::string> decode_image_file(const stdfs::path& file, std::uint32_t fit_side) {
  const std::string ext = lower_extension(file);
  if (ext != "png" && ext != "jpg" && ext != "jpeg" && ext != "webp")
    return std::unexpected(str_cat("формат изображения не поддерживается: ", ext.empty() ? "(нет)" : ext));
  auto bytes = data_uri::read_file_bytes(file);
  if (!bytes) return std::unexpected(bytes.error());
  auto image = ext == "png" ? decode_png(*bytes) : ext == "webp" ? decode_webp(*bytes) : decode_jpeg(*bytes, fit_side);
  // Only the JPEG decoder sets the stored size. The others decode at full scale, so their width
  // and height serve for both.
  if (image && image->full_width == 0) {
    image->full_width = image->width;
    image->full_height = image->height;
  }
  return image;
}

std::expected<std::string, std::string> thumbnail_jpeg(const stdfs::path& file, std::uint32_t side) {
  auto image = decode_image_file(file, side);
  if (!image) return std::unexpected("Не удалось открыть скриншот: " + image.error());
  // Stops an empty image before fitted_size and axis_weights, which could otherwise divide by zero
  // or produce pixels with no source.
  if (image->width == 0 || image->height == 0) return std::unexpected(std::string("Не удалось открыть скриншот: пустое изображение"));
  // A JPEG decoded at a reduced scale is fitted from its full size, as any other image.
  const auto [w, h] = fitted_size(image->full_width, image->full_height, side);
  auto jpeg = encode_jpeg(shrink_area_average(*image, w, h), 75);
  if (!jpeg) return std::unexpected("Не удалось сжать скриншот: " + jpeg.error());
  return jpeg;
}

}  // namespace tarnwick::profiles
