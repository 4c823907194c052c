#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/image.hpp"

using namespace tarnwick;

namespace {

image::RgbaImage two_by_two(std::vector<std::uint8_t> pixels) { return {2, 2, std::move(pixels)}; }

}  // namespace

// Each output pixel is its block's mean, with a transparent texel's colour counting for nothing.
TEST(ImageShrink, BlockMeanWeightedByAlpha) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> block;
    std::vector<std::uint8_t> expected;
  };
  const Case cases[] = {
      {"opaque", {0, 0, 0, 255, 100, 100, 100, 255, 200, 0, 0, 255, 100, 0, 200, 255}, {100, 25, 75, 255}},
      {"half transparent", {255, 0, 0, 255, 0, 255, 0, 0, 255, 0, 0, 255, 0, 255, 0, 0}, {255, 0, 0, 128}},
      {"all transparent", {9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const image::RgbaImage out = image::shrink_average(two_by_two(c.block), 2);
    EXPECT_EQ(out.width, 1u) << c.name;
    EXPECT_EQ(out.height, 1u) << c.name;
    EXPECT_EQ(out.pixels, c.expected) << c.name;
  }
}

TEST(ImageShrink, DropsTheRemainderAndKeepsBlocksApart) {
  // 5 x 3 at factor 2: two columns and one row of blocks; the fifth column and third row drop.
  image::RgbaImage in{5, 3, std::vector<std::uint8_t>(5 * 3 * 4, 0)};
  for (std::uint32_t y = 0; y < 3; ++y)
    for (std::uint32_t x = 0; x < 5; ++x) {
      std::uint8_t* p = in.at(x, y);
      p[0] = x < 2 ? 10 : x < 4 ? 200 : 77;
      p[3] = 255;
    }
  const image::RgbaImage out = image::shrink_average(in, 2);
  ASSERT_EQ(out.width, 2u);
  ASSERT_EQ(out.height, 1u);
  EXPECT_EQ(out.at(0, 0)[0], 10);
  EXPECT_EQ(out.at(1, 0)[0], 200);
}
