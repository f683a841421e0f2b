// The character generator's table, built from unifont_jp.hex at build time.
#include "platform/cgrom/cgrom.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// Rows of a glyph as the font file writes them: two hex digits a row for an
// 8-wide glyph, four for a 16-wide one.
std::string hex_rows(const Glyph& glyph) {
    // The digits are upper case because the result is compared letter by letter with the strings
    // in glyph_cases.
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // A 16-wide glyph takes two bytes for each of its 16 rows, 32 bytes or 64 digits. Any other
    // width is read as one byte a row, so a wrong width also changes the length of the string.
    int bytes = glyph.width == 16 ? 32 : 16;
    for (int i = 0; i < bytes; ++i) {
        // The high half comes first: a row byte of 0x42 gives '4', then '2'.
        out += digits[glyph.rows[i] >> 4];
        out += digits[glyph.rows[i] & 15];
    }
    return out;
}

// One expected bitmap. The text in what is printed only when a check fails.
struct GlyphCase {
    std::uint16_t code;
    int width;
    const char* rows;
    const char* what;
};

class CgromGlyphTest : public ::testing::TestWithParam<GlyphCase> {};

} // namespace

// Codes below 0x100 are single bytes with 8-wide glyphs; the others carry a JIS row in the high
// byte and a cell in the low byte and are 16 wide. The entries for 0x80 and 0x2F21 expect a blank
// glyph, which is not the same as a refused code.
const GlyphCase glyph_cases[] = {
    GlyphCase{'A', 8, "0000000018242442427E424242420000", "capital A"},
    GlyphCase{' ', 8, "00000000000000000000000000000000", "space"},
    GlyphCase{0x5C, 8, "00000000412214087F087F0808080000", "yen sign in JIS X 0201"},
    GlyphCase{0x7E, 8, "7E000000000000000000000000000000", "overline in JIS X 0201"},
    GlyphCase{0xB1, 8, "00007F01090A0A080808081010202000", "half-width katakana a"},
    GlyphCase{0x80, 8, "00000000000000000000000000000000", "block graphics left out"},
    GlyphCase{0x2121, 16, "0000000000000000000000000000000000000000000000000000000000000000",
              "ideographic space"},
    GlyphCase{0x3021, 16, "00003FFE0220022002201FFC12241224122412241FFC0220022002207FFF0000",
              "first level-1 kanji"},
    GlyphCase{0x2D21, 16, "07C0183020084104430485028102810281028102410447C42008183007C00000",
              "circled one, row 13"},
    // An 8-wide font glyph is centred in the 16-wide cell.
    GlyphCase{0x2D36, 16, "000000000000000007E00240024002400240024002400240024007E000000000",
              "Roman numeral two, Shift-JIS 0x87 0x55"},
    // Box drawing reaches both edges with a one-pixel centre line.
    GlyphCase{0x2C24, 16, "0000000000000000000000000000FFFF00000000000000000000000000000000",
              "ruled-line horizontal, Shift-JIS 0x86 0xA2"},
    GlyphCase{0x2C26, 16, "0080008000800080008000800080008000800080008000800080008000800080",
              "ruled-line vertical, Shift-JIS 0x86 0xA4"},
    GlyphCase{0x2F21, 16, "0000000000000000000000000000000000000000000000000000000000000000",
              "unassigned JIS row"},
};

// Test names within a suite must be unique, so a code may stand in glyph_cases only once. The yen
// sign, 0x5C, becomes "code005C".
std::string glyph_case_name(const ::testing::TestParamInfo<GlyphCase>& info) {
    char name[16];
    std::snprintf(name, sizeof name, "code%04X", info.param.code);
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, CgromGlyphTest, ::testing::ValuesIn(glyph_cases), glyph_case_name);

TEST_P(CgromGlyphTest, GlyphRows) {
    const GlyphCase& c = GetParam();
    Glyph glyph;
    // This check is fatal because the width and rows below mean nothing when the lookup fails.
    ASSERT_TRUE(cgrom_glyph(c.code, &glyph)) << c.what;
    EXPECT_EQ(glyph.width, c.width) << c.what;
    EXPECT_EQ(hex_rows(glyph), c.rows) << c.what;
}

// The list probes the edges of the 0x21 to 0x7E range: 0x2120 and 0x217F are one cell outside a
// row, 0x7F21 is one row too far.
TEST(Cgrom, CodesThatAreNeitherHaveNoGlyph) {
    for (std::uint16_t code : {0x0100, 0x2000, 0x2120, 0x217F, 0x7F21, 0x7E7F, 0x8080, 0xFFFF}) {
        Glyph glyph;
        // No glyph is 99 wide, so a width of 0 afterwards shows that the failed call wrote it.
        glyph.width = 99;
        EXPECT_FALSE(cgrom_glyph(code, &glyph)) << code;
        EXPECT_EQ(glyph.width, 0) << code;
    }
}

TEST(Cgrom, EveryPrintableAsciiAndKatakanaHasPixels) {
    // The loop starts after the space, which is rightly blank, and jumps over 0x7F to 0xA0. That
    // leaves 94 ASCII codes and 63 katakana codes.
    for (int code = 0x21; code <= 0xDF; ++code) {
        if (code >= 0x7F && code <= 0xA0)
            continue;
        Glyph glyph;
        ASSERT_TRUE(cgrom_glyph(static_cast<std::uint16_t>(code), &glyph));
        int set = 0;
        // Counts the rows that have a pixel. One is enough: the overline at 0x7E has only its top
        // row set.
        for (int i = 0; i < 16; ++i)
            set += glyph.rows[i] != 0;
        EXPECT_GT(set, 0) << code;
    }
}

TEST(Cgrom, RuledLineCodesAreTheBoxDrawingCharactersOfRowEight) {
    // Row 8 of JIS X 0208 holds the same shapes: horizontal, vertical,
    // top-left corner.
    const std::uint16_t pairs[][2] = {{0x2C24, 0x2821}, {0x2C26, 0x2822}, {0x2C30, 0x2823}};
    for (const auto& pair : pairs) {
        Glyph ruled, box;
        ASSERT_TRUE(cgrom_glyph(pair[0], &ruled));
        ASSERT_TRUE(cgrom_glyph(pair[1], &box));
        EXPECT_EQ(hex_rows(ruled), hex_rows(box)) << pair[0];
    }
}

TEST(Cgrom, AllFirstLevelKanjiHaveGlyphs) {
    // Thirty-one full rows of 94 cells and a last row that stops at 0x53, 51 cells, make 2965
    // kanji.
    for (int row = 0x30; row <= 0x4F; ++row)
        for (int cell = 0x21; cell <= (row == 0x4F ? 0x53 : 0x7E); ++cell) {
            Glyph glyph;
            auto code = static_cast<std::uint16_t>(row << 8 | cell);
            ASSERT_TRUE(cgrom_glyph(code, &glyph));
            bool any = false;
            for (std::uint8_t b : glyph.rows)
                any = any || b;
            // A fatal check, so a broken table stops at the first blank kanji instead of reporting
            // thousands.
            ASSERT_TRUE(any) << std::hex << code;
        }
}

// A jis of 0 means that the two bytes form no pair; no real code is 0, since rows and cells start
// at 0x21.
struct SjisCase {
    std::uint8_t lead, trail;
    std::uint16_t jis;
};

class CgromSjisTest : public ::testing::TestWithParam<SjisCase> {};

// clang-format off
const SjisCase sjis_cases[] = {
    {0x81, 0x40, 0x2121}, // ideographic space
    {0x81, 0x7E, 0x215F}, // last trail byte before 0x7F
    {0x81, 0x80, 0x2160}, // first after it
    {0x81, 0x9E, 0x217E}, // end of the odd row
    {0x81, 0x9F, 0x2221}, // start of the even row
    {0x81, 0xFC, 0x227E},
    {0x86, 0xA2, 0x2C24}, // ruled line, horizontal
    {0x87, 0x40, 0x2D21}, // circled one
    {0x87, 0x55, 0x2D36}, // Roman numeral two
    {0x88, 0x9F, 0x3021}, // first kanji
    {0x9F, 0xFC, 0x5E7E},
    {0xE0, 0x40, 0x5F21},
    {0xEA, 0xA4, 0x7426}, // last kanji
    {0xEF, 0xFC, 0x7E7E},
    {0x80, 0x40, 0},      // not lead bytes
    {0xA0, 0x40, 0},
    {0xB1, 0x40, 0},      // half-width katakana
    {0xDF, 0x9F, 0},
    {0xF0, 0x40, 0},      // beyond row 94
    {0xFC, 0xFC, 0},
    {0x81, 0x3F, 0},      // not trail bytes
    {0x81, 0x7F, 0},
    {0x81, 0xFD, 0},
    {0x81, 0x00, 0},
};
// clang-format on

std::string sjis_case_name(const ::testing::TestParamInfo<SjisCase>& info) {
    char name[16];
    std::snprintf(name, sizeof name, "sjis%02X%02X", info.param.lead, info.param.trail);
    return name;
}

INSTANTIATE_TEST_SUITE_P(Pairs, CgromSjisTest, ::testing::ValuesIn(sjis_cases), sjis_case_name);

TEST_P(CgromSjisTest, ToJis) {
    const SjisCase& c = GetParam();
    // The bytes are widened to int for the message, as a stream would print a std::uint8_t as a
    // character.
    EXPECT_EQ(cgrom_sjis_to_jis(c.lead, c.trail), c.jis)
        << std::hex << int{c.lead} << " " << int{c.trail};
}

TEST(Cgrom, ShiftJisCoversEveryJisCodeOnce) {
    std::set<std::uint16_t> seen;
    // The counters are int because an 8-bit one would wrap from 255 to 0 and the loop would never
    // end.
    for (int lead = 0; lead < 256; ++lead)
        for (int trail = 0; trail < 256; ++trail) {
            std::uint16_t jis = cgrom_sjis_to_jis(static_cast<std::uint8_t>(lead),
                                                  static_cast<std::uint8_t>(trail));
            if (jis == 0)
                continue;
            ASSERT_GE(jis >> 8, 0x21);
            ASSERT_LE(jis >> 8, 0x7E);
            ASSERT_GE(jis & 0xFF, 0x21);
            ASSERT_LE(jis & 0xFF, 0x7E);
            // insert gives false in second when the code is already there, which means that two
            // byte pairs lead to the same JIS code.
            ASSERT_TRUE(seen.insert(jis).second) << std::hex << jis;
        }
    // The codes are distinct and inside a 94 by 94 square, so a count of 8836 proves that none is
    // left out.
    EXPECT_EQ(seen.size(), 94u * 94u);
}
