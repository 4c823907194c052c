// Screenshot thumbnails at 256 px of a 1080p and a 4K screenshot, each as PNG and as JPEG. The
// inputs are generated here (a sky gradient, textured terrain and a flat interface strip, so both
// codecs see screenshot-like content). Prints the median of several runs for all four.
//   build/bench/bench_thumbnail
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "services/profiles/thumbnails.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace stdfs = std::filesystem;
using namespace tarnwick;

profiles::RgbImage screenshot(std::uint32_t w, std::uint32_t h) {
  profiles::RgbImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 3), w, h};
  std::uint32_t x = 12345;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t c = 0; c < w; ++c) {
      std::uint8_t* p = &img.pixels[(std::size_t{y} * w + c) * 3];
      x = x * 1103515245u + 12345u;
      const int noise = static_cast<int>((x >> 16) & 31) - 16;
      if (y < h / 2) {  // sky
        p[0] = static_cast<std::uint8_t>(90 + y * 60 / h);
        p[1] = static_cast<std::uint8_t>(140 + y * 60 / h);
        p[2] = 230;
      } else if (y < h * 9 / 10) {  // blocks of grass and stone, 16-pixel texture cells
        const bool grass = ((c / 64) + (y / 64)) % 3 != 0;
        const int base = grass ? 110 : 128;
        p[0] = static_cast<std::uint8_t>(std::clamp((grass ? 70 : base) + noise, 0, 255));
        p[1] = static_cast<std::uint8_t>(std::clamp(base + noise, 0, 255));
        p[2] = static_cast<std::uint8_t>(std::clamp((grass ? 50 : base) + noise, 0, 255));
      } else {  // the hotbar
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>((c / 40) % 2 ? 60 : 90);
      }
    }
  return img;
}

bool write_png(const stdfs::path& file, const profiles::RgbImage& img) {
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = img.width;
  out.height = img.height;
  out.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&out, file.c_str(), 0, img.pixels.data(), 0, nullptr) != 0;
}

bool write_jpeg(const stdfs::path& file, const profiles::RgbImage& img) {
  auto bytes = profiles::encode_jpeg(img, 92);
  if (!bytes) return false;
  std::ofstream(file, std::ios::binary) << *bytes;
  return true;
}

// The median of `runs` thumbnails of `file`, in milliseconds; negative on failure.
double median_ms(const stdfs::path& file, int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    auto thumb = profiles::thumbnail_jpeg(file, 256);
    const double t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!thumb) {
      std::fprintf(stderr, "%s: %s\n", file.c_str(), thumb.error().c_str());
      return -1;
    }
    ms.push_back(t);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main() {
  testing::TempDir dir("bench-thumbnail");
  struct Input {
    const char* label;
    std::uint32_t w, h;
  } inputs[] = {{"1080p", 1920, 1080}, {"4K", 3840, 2160}};
  for (const auto& in : inputs) {
    const auto img = screenshot(in.w, in.h);
    const stdfs::path png = dir / (std::string(in.label) + ".png");
    const stdfs::path jpg = dir / (std::string(in.label) + ".jpg");
    if (!write_png(png, img) || !write_jpeg(jpg, img)) {
      std::fprintf(stderr, "could not write the %s inputs\n", in.label);
      return 1;
    }
    const double t_png = median_ms(png, 15);
    const double t_jpg = median_ms(jpg, 15);
    if (t_png < 0 || t_jpg < 0) return 1;
    std::printf("%-5s PNG  (%4.1f MB) -> 256 px: %7.2f ms\n", in.label, stdfs::file_size(png) / 1e6, t_png);
    std::printf("%-5s JPEG (%4.1f MB) -> 256 px: %7.2f ms%s\n", in.label, stdfs::file_size(jpg) / 1e6, t_jpg,
                in.w == 1920 ? "  (goal < 20 ms)" : "");
  }
  return 0;
}
