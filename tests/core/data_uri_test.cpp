// Standard base64 both ways: the encoder's padding, and the strict decoder that takes only the
// canonical form.
#include "core/data_uri.hpp"

#include <gtest/gtest.h>

namespace tarnwick::data_uri {
namespace {

TEST(Base64, RoundTripsEveryTailLength) {
  for (std::string_view bytes : {"", "a", "ab", "abc", "abcd", "\xff\x00\xfe"}) {
    const std::string text = base64_encode(bytes);
    EXPECT_EQ(text.size() % 4, 0u);
    auto back = base64_decode(text);
    ASSERT_TRUE(back) << text << ": " << back.error();
    EXPECT_EQ(*back, bytes);
  }
  EXPECT_EQ(base64_encode("\xfb\xff"), "+/8=");
  EXPECT_EQ(*base64_decode("+/8="), "\xfb\xff");
}

TEST(Base64, TheDecoderTakesOnlyTheCanonicalForm) {
  for (std::string_view bad : {
           "YQ",          // padding left off
           "YWI",         // padding left off
           "YR==",        // spare bits of the last character set
           "YWJ=",        // the same with one "="
           "YW\nJj",      // a line break
           "YW Jj",       // a space
           "YQ==YQ==",    // padding before the end
           "Y===",        // too much padding
           "YQ=a",        // a character after the padding
           "YW-j",        // the URL-safe alphabet
       }) {
    EXPECT_FALSE(base64_decode(bad)) << bad;
  }
}

TEST(DataUri, NoBytesGiveTheBarePrefix) { EXPECT_EQ(from_bytes("image/png", ""), "data:image/png;base64,"); }

}  // namespace
}  // namespace tarnwick::data_uri
