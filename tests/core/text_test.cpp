#include "core/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::text {
namespace {

struct TrimCase {
    const char* name;
    std::string input;
    std::string trimmed;
};

TEST(Text, TrimUsesUnicodeWhiteSpace) {
    const TrimCase cases[] = {
        {"empty", "", ""},
        {"ascii", " \t\r\n\v\fa b\n", "a b"},
        {"no-break space and ideographic space", "\u00A0\u3000x\u3000\u00A0", "x"},
        {"line and paragraph separators, NEL", "\u2028\u0085y\u2029", "y"},
        {"en quad to hair space", "\u2000\u200Az\u2009", "z"},
        {"zero width space is not white space", "\u200Bq\u200B", "\u200Bq\u200B"},
        {"byte order mark is not white space", "\uFEFFq", "\uFEFFq"},
        {"inner space kept", "  два  слова  ", "два  слова"},
        {"only white space", " \u00A0\n\u3000", ""},
        {"invalid bytes are kept", " \xFF a \xC3", "\xFF a \xC3"},
        {"white space after a truncated sequence", "\xE2\x80 ", "\xE2\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trim(c.input), c.trimmed);
        EXPECT_EQ(is_blank(c.input), c.trimmed.empty());
    }
}

TEST(Text, ToLowerIsFullAndLocaleIndependent) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"Fabric-1.20.1", "fabric-1.20.1"},
        {"ПРИВЕТ Мир", "привет мир"},
        {"\u0130stanbul", "i\u0307stanbul"},  // dotted capital I: two code points, not Turkish "i"
        {"I", "i"},                            // no Turkish dotless i
        {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},  // final sigma
        {"\u00C9T\u00C9", "\u00E9t\u00E9"},
        {"\u1E9E", "\u00DF"},
        {"ß", "ß"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(to_lower(in), out);
    }
}

TEST(Text, AsciiCaseFoldingLeavesEveryOtherByteAsItIs) {
    struct Row {
        const char* name;
        std::string a;
        std::string b;
        bool equal;
    };
    const Row rows[] = {
        {"letters", "Premain-Class", "premain-class", true},
        {"hex digests", "DA39A3EE5E6B4B0D", "da39a3ee5e6b4b0d", true},
        {"length differs", "abc", "abcd", false},
        {"one letter differs", "forge", "forgf", false},
        {"non-ASCII letters are not folded", "Ёлка", "ёлка", false},
        {"non-ASCII bytes equal as they are", "Ёлка.JAR", "Ёлка.jar", true},
        {"neighbours of the letters", "@[`{", "@[`{", true},
        {"'@' is not '`'", "@", "`", false},
        {"empty", "", "", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ascii_iequals(row.a, row.b), row.equal);
        EXPECT_EQ(ascii_iequals(row.b, row.a), row.equal);
        EXPECT_EQ(ascii_lower(row.a) == ascii_lower(row.b), row.equal);
    }
    EXPECT_EQ(ascii_lower("AZaz09-_.Ё\xFF"), "azaz09-_.Ё\xFF");
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
    std::string lossy;
};

TEST(Text, Utf8ValidationAndLossyDecoding) {
    const std::string R = "\uFFFD";
    const Utf8Case cases[] = {
        {"empty", "", true, ""},
        {"ascii", "settings.json", true, "settings.json"},
        {"two to four byte forms", "я€😀", true, "я€😀"},
        {"highest code point", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
        {"noncharacter is well-formed", "\xEF\xBF\xBF", true, "\xEF\xBF\xBF"},
        {"stray continuation", "a\x80z", false, "a" + R + "z"},
        {"lead that is never valid", "\xC0\x80", false, R + R},
        {"overlong three-byte form", "\xE0\x80\x80", false, R + R + R},
        {"surrogate", "\xED\xA0\x80", false, R + R + R},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, R + R + R + R},
        {"F5 lead", "\xF5\x80", false, R + R},
        {"truncated four-byte form is one subpart", "\xF0\x9F\x98", false, R},
        {"truncated then ascii", "\xE2\x82x", false, R + "x"},
        {"truncated at the end", "ok\xD0", false, "ok" + R},
        {"0xFF", "\xFF\xFE", false, R + R},
        {"valid around invalid", "ё\xFFё", false, "ё" + R + "ё"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
        EXPECT_EQ(decode_utf8_lossy(c.bytes), c.lossy);
        EXPECT_TRUE(is_valid_utf8(decode_utf8_lossy(c.bytes)));
    }
}

}  // namespace
}  // namespace tarnwick::text
