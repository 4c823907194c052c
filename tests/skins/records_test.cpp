// The texture records of the game services, read strictly, and the exact bytes of the skin and cape
// list writers.
#include "services/skins/records.hpp"

#include <gtest/gtest.h>

namespace tarnwick::skins {
namespace {

// Three tables check the same rule on three record types: absent lists are accepted, but an entry
// that lacks a required field spoils the whole document.
TEST(SkinRecords, DocumentsThatReadAndDocumentsThatAreRejected) {
  struct Case {
    std::string_view name;
    std::string_view json;
    bool ok;
  };
  // Each document is read as an McAuthProfile, an McSessionProfile or an McTexturesPayload by its prefix.
  const Case profile_cases[] = {
      {"no skins or capes", R"({"id":"x"})", true},
      {"skin with only id and url", R"({"skins":[{"id":"s","url":"u"}]})", true},
      {"one skin lacks its url", R"({"skins":[{"id":"a","url":"u"},{"id":"b"}]})", false},
      {"cape lacks its id", R"({"capes":[{"url":"u"}]})", false},
      {"null alias", R"({"skins":[{"id":"s","url":"u","alias":null}]})", false},
      {"null skins list", R"({"skins":null})", false},
      {"number as state", R"({"skins":[{"id":"s","url":"u","state":1}]})", false},
      {"duplicate key", R"({"skins":[],"skins":[]})", false},
      {"duplicate key in an entry", R"({"capes":[{"id":"a","id":"b","url":"u"}]})", false},
      {"trailing data", R"({"skins":[]} x)", false},
      {"trailing white space", "{\"skins\":[]}\n ", true},
  };
  // Absent and null differ here: a missing alias or skins list is fine, a null one is refused.
  // Repeated keys are refused at both levels, and after the document only white space may follow.
  for (const Case& c : profile_cases) EXPECT_EQ(json::from_text<McAuthProfile>(c.json).has_value(), c.ok) << c.name;

  // The signature is not needed by the reader but does no harm, whereas a property without its
  // value is rejected.
  const Case session_cases[] = {
      {"no properties", R"({"id":"x","name":"n"})", true},
      {"property without value", R"({"properties":[{"name":"textures"}]})", false},
      {"property with a signature", R"({"properties":[{"name":"t","value":"v","signature":"s"}]})", true},
  };
  for (const Case& c : session_cases)
    EXPECT_EQ(json::from_text<McSessionProfile>(c.json).has_value(), c.ok) << c.name;

  // Null is allowed for the model, though not for the textures object itself. A SKIN entry that is
  // present must have its url, even if it is otherwise empty.
  const Case textures_cases[] = {
      {"texture without url", R"({"textures":{"SKIN":{}}})", false},
      {"null model", R"({"textures":{"SKIN":{"url":"u","metadata":{"model":null}}}})", true},
      {"null textures", R"({"textures":null})", false},
  };
  for (const Case& c : textures_cases)
    EXPECT_EQ(json::from_text<McTexturesPayload>(c.json).has_value(), c.ok) << c.name;
}

TEST(SkinRecords, OnlyTheUpperCaseKeysFillTheTextures) {
  // Keys in another case are passed over like unknown ones, so the document reads without error
  // and both textures stay unset.
  auto lower = json::from_text<McTexturesPayload>(R"({"textures":{"skin":{"url":"a"},"Cape":{"url":"b"}}})");
  ASSERT_TRUE(lower);
  EXPECT_FALSE(lower->textures.SKIN);
  EXPECT_FALSE(lower->textures.CAPE);

  // A null SKIN means the same as no SKIN, and it does not stop the CAPE beside it from being
  // read.
  auto null_skin = json::from_text<McTexturesPayload>(R"({"textures":{"SKIN":null,"CAPE":{"url":"c"}}})");
  ASSERT_TRUE(null_skin);
  EXPECT_FALSE(null_skin->textures.SKIN);
  ASSERT_TRUE(null_skin->textures.CAPE);
  EXPECT_EQ(null_skin->textures.CAPE->url, "c");

  auto slim = json::from_text<McTexturesPayload>(R"({"textures":{"SKIN":{"url":"s","metadata":{"model":"slim"}}}})");
  // Skin and metadata are both optional, so each is checked before the next line reaches through
  // them to the model.
  ASSERT_TRUE(slim && slim->textures.SKIN && slim->textures.SKIN->metadata);
  EXPECT_EQ(slim->textures.SKIN->metadata->model, "slim");

  // A document without the textures key is valid and gives an empty set, unlike the null textures
  // rejected above.
  auto empty = json::from_text<McTexturesPayload>("{}");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->textures.SKIN || empty->textures.CAPE);
}

TEST(SkinRecords, WritersGiveCompactArraysInKeyOrderWithEmptyTextsForMissingFields) {
  // The input keys are deliberately out of order and some are missing, so the output below cannot
  // be a mere copy of the input text.
  auto profile = json::from_text<McAuthProfile>(
      R"({"skins":[{"url":"https://t/s","id":"s1"}],
          "capes":[{"id":"c1","alias":"Migrator","url":"u1","state":"ACTIVE"},{"state":"","url":"u\"2","id":"c2"}]})");
  ASSERT_TRUE(profile) << profile.error();
  // The writer uses its own fixed key order, and the alias, variant and state missing from the
  // input come out as empty strings instead of being left out.
  EXPECT_EQ(write_skin_list(profile->skins), R"([{"id":"s1","alias":"","url":"https://t/s","variant":"","state":""}])");
  // Capes have no variant key. The quote in the second url must be escaped again on writing, and a
  // missing alias looks the same as an empty one.
  EXPECT_EQ(write_cape_list(profile->capes),
            R"([{"id":"c1","alias":"Migrator","url":"u1","state":"ACTIVE"},{"id":"c2","alias":"","url":"u\"2","state":""}])");
  // Empty lists still give a valid JSON array rather than an empty text.
  EXPECT_EQ(write_skin_list({}), "[]");
  EXPECT_EQ(write_cape_list({}), "[]");
}

}  // namespace
}  // namespace tarnwick::skins
