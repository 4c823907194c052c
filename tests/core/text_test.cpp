/*
 * Tables of strings for trimming, lower-casing, comparing without ASCII case, repairing UTF-8 and
 * making addresses fit to send. Besides the expected results, most tests check a law that must
 * hold for every row: a text is blank exactly when it trims to nothing, two texts are equal
 * without case exactly when their lowered forms are, repaired text is valid UTF-8, and encoding an
 * address twice equals encoding it once. A new row is put to these checks without further code.
 */
#include "core/text.hpp"
#include "core/url_encode.hpp"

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
    // The ends are examined as code points, not bytes, and malformed bytes count as text. In the
    // last row "\xE2\x80" is the start of a three-byte character that never completes: the blank
    // after it goes, the two bytes stay.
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
    // The result can differ in length from the input, so lowering cannot be done in place: U+0130
    // takes two bytes and becomes three, U+1E9E takes three and becomes two. A sigma at the end of
    // a word gets a form of its own, which needs a look at its neighbours.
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
    // '@' and '`' differ only in bit 0x20, just as 'A' and 'a' do. Folding by that bit without
    // checking for a letter would make them equal.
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
        // ascii_lower has to agree with the comparison in both directions, so texts that differ
        // must also stay different once lowered.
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
    // One U+FFFD replaces the longest run that could still have begun a valid character. F0 9F 98
    // lacks only its last byte and gives one. In E0 80 80 the second byte may not follow E0, so E0
    // and both stray bytes are replaced singly, giving three.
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

TEST(Text, AddressesAreMadeFitToSendWithTheirEscapesKept) {
    struct Case {
        const char* name;
        std::string url;
        std::string sent;
    };
    // A percent sign is kept only before two hex digits. In "a%20b%2fc%zz%4%" the first two
    // escapes stay, with the case of their digits, while "%zz" becomes "%25zz" and "%4%" becomes
    // "%254%25". Text without a scheme and "://" comes back untouched, blanks included.
    const Case cases[] = {
        {"already fit", "https://edge.forgecdn.net/files/4615/177/jei-1.20.1.jar?a=1&b=2#top",
         "https://edge.forgecdn.net/files/4615/177/jei-1.20.1.jar?a=1&b=2#top"},
        {"blank in a pack name", "https://edge.forgecdn.net/files/1/2/Pack Name-1.2.zip",
         "https://edge.forgecdn.net/files/1/2/Pack%20Name-1.2.zip"},
        {"brackets and parentheses", "http://127.0.0.1:9/files/[1.20.1] Mod (Fabric).jar",
         "http://127.0.0.1:9/files/%5B1.20.1%5D%20Mod%20(Fabric).jar"},
        {"escapes stay, a lone percent does not", "https://h/a%20b%2fc%zz%4%", "https://h/a%20b%2fc%25zz%254%25"},
        {"reserved delimiters stay", "https://h/p;x=1/@:!$&'()*+,=?q=/?:@", "https://h/p;x=1/@:!$&'()*+,=?q=/?:@"},
        {"characters a URL may not hold", "https://h/a\"<>\\^`{|}", "https://h/a%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"controls and non-ASCII", "https://h/\t\x7f/мод.jar", "https://h/%09%7F/%D0%BC%D0%BE%D0%B4.jar"},
        {"a second hash is part of the fragment", "https://h/a#b#c", "https://h/a#b%23c"},
        {"blank in the query", "https://h/s?q=two words", "https://h/s?q=two%20words"},
        {"the authority stays, IPv6 brackets included", "http://[::1]:8080/x y", "http://[::1]:8080/x%20y"},
        {"no path", "https://h", "https://h"},
        {"not an address", "not a url", "not a url"},
        {"no scheme", "//h/a b", "//h/a b"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(percent_encode_url(c.url), c.sent);
        // This holds because each "%25" written by the first pass is itself a complete escape,
        // which the second pass leaves alone.
        EXPECT_EQ(percent_encode_url(percent_encode_url(c.url)), c.sent) << "encoding twice changes nothing";
    }
}

}  // namespace
}  // namespace tarnwick::text
