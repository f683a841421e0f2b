// The checks of numbers, dates and times in text: what each form takes and
// what it refuses, each case with the value it gives.
#include "platform/util/numbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

namespace {

// One row shared by the three whole-number suites below, each of which puts it to a different
// reader. A refused row carries 0 as its value, which no test compares.
struct WholeCase {
    const char* text;
    bool good;
    long value; // when good
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WholeCase. The quotes make an empty text and the blank in "7 " visible in a failure message.
void PrintTo(const WholeCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

// Decimal as strtol reads it, from 0 to 32767 (make_frames' frames).
class WholeNumber : public ::testing::TestWithParam<WholeCase> {};

TEST_P(WholeNumber, TakesAllOfTheTextWithinItsRange) {
    // Starts outside the accepted range, so a reader that returned true without storing anything
    // would fail even the row that expects 0.
    long value = -1;
    EXPECT_EQ(whole_number(GetParam().text, 0, 32767, &value), GetParam().good);
    if (GetParam().good) {
        EXPECT_EQ(value, GetParam().value);
    }
}

// As with strtol, a leading blank or plus is accepted, but anything left after the digits is
// refused, even one blank. 32768 is one past the limit, and the twenty-digit text overflows even a
// 64-bit long.
INSTANTIATE_TEST_SUITE_P(Cases, WholeNumber,
                         ::testing::Values(WholeCase{"0", true, 0}, WholeCase{"32767", true, 32767},
                                           WholeCase{"+5", true, 5}, WholeCase{" 7", true, 7},
                                           WholeCase{"32768", false, 0}, WholeCase{"-1", false, 0},
                                           WholeCase{"", false, 0}, WholeCase{"12x", false, 0},
                                           WholeCase{"7 ", false, 0},
                                           WholeCase{"99999999999999999999", false, 0}));

// C notation without a sign, up to 0xFFFF (make_memory's segment).
class CNumber : public ::testing::TestWithParam<WholeCase> {};

TEST_P(CNumber, TakesHexOctalAndDecimalWithoutASign) {
    unsigned long value = 0;
    EXPECT_EQ(c_number(GetParam().text, 0xFFFF, &value), GetParam().good);
    if (GetParam().good) {
        // The table holds signed values. Good rows are never negative, so the cast changes none of
        // them.
        EXPECT_EQ(value, static_cast<unsigned long>(GetParam().value));
    }
}

// The prefix picks the base: 0377 is 3*64 + 7*8 + 7 = 255, while 08 fails because 8 is no octal
// digit, and 0x has no digit after its prefix. 0x10000 is one past the limit. The -5 row matters
// because strtoul alone would take the sign and wrap the value.
INSTANTIATE_TEST_SUITE_P(
    Cases, CNumber,
    ::testing::Values(WholeCase{"0x1F00", true, 0x1F00}, WholeCase{"0377", true, 0377},
                      WholeCase{"255", true, 255}, WholeCase{"0xFFFF", true, 0xFFFF},
                      WholeCase{"0x10000", false, 0}, WholeCase{"+5", false, 0},
                      WholeCase{"-5", false, 0}, WholeCase{"", false, 0}, WholeCase{"0x", false, 0},
                      WholeCase{"08", false, 0}));

// Digits only, from 1 to 3279 (flareplot's axis in a batch run).
class DigitsNumber : public ::testing::TestWithParam<WholeCase> {};

TEST_P(DigitsNumber, TakesNothingButDigits) {
    long value = 0;
    EXPECT_EQ(digits_number(GetParam().text, 1, 3279, &value), GetParam().good);
    if (GetParam().good) {
        EXPECT_EQ(value, GetParam().value);
    }
}

// "+5" and " 5" have the forms that WholeNumber accepts and must fail here. 0 and 3280 lie one
// step outside each end of the range.
INSTANTIATE_TEST_SUITE_P(Cases, DigitsNumber,
                         ::testing::Values(WholeCase{"1", true, 1}, WholeCase{"3279", true, 3279},
                                           WholeCase{"007", true, 7}, WholeCase{"0", false, 0},
                                           WholeCase{"3280", false, 0}, WholeCase{"+5", false, 0},
                                           WholeCase{" 5", false, 0}, WholeCase{"5m", false, 0},
                                           WholeCase{"", false, 0}));

TEST(RealNumber, TakesAllOfTheTextAndNothingOutOfRange) {
    double value = 0;
    EXPECT_TRUE(real_number("8.5", &value));
    // 8.5 and 100 are exact in binary, so plain equality is enough without a tolerance.
    EXPECT_EQ(value, 8.5);
    EXPECT_TRUE(real_number("1e2", &value));
    EXPECT_EQ(value, 100);
    // 1e999 is well formed but beyond the largest double.
    for (const char* bad : {"", "ten", "8.5in", "1e999"})
        EXPECT_FALSE(real_number(bad, &value)) << bad;
}

// The flags say which of the three forms takes the text; no row sets more than one.
struct FormCase {
    const char* text;
    bool mm_dd_yy, yymmdd, hh_mm_ss;
};

void PrintTo(const FormCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class DateAndTime : public ::testing::TestWithParam<FormCase> {};

// Every text goes to all three checks, so a row good for one form also proves that the other two
// refuse it.
TEST_P(DateAndTime, EachFormTakesItsFieldsInTheirRanges) {
    EXPECT_EQ(date_mm_dd_yy(GetParam().text), GetParam().mm_dd_yy);
    EXPECT_EQ(date_yymmdd(GetParam().text), GetParam().yymmdd);
    EXPECT_EQ(time_hh_mm_ss(GetParam().text), GetParam().hh_mm_ss);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DateAndTime,
    ::testing::Values(
        FormCase{"07/15/89", true, false, false}, FormCase{"12/31/00", true, false, false},
        FormCase{"13/01/89", false, false, false}, FormCase{"07/00/89", false, false, false},
        FormCase{"07-15-89", false, false, false}, FormCase{"7/15/89", false, false, false},
        FormCase{"890715", false, true, false}, FormCase{"001231", false, true, false},
        FormCase{"891315", false, false, false}, FormCase{"890700", false, false, false},
        FormCase{"89071", false, false, false}, FormCase{"8907155", false, false, false},
        FormCase{"09:30:00", false, false, true}, FormCase{"23:59:59", false, false, true},
        FormCase{"24:00:00", false, false, false}, FormCase{"09:60:00", false, false, false},
        FormCase{"9:05:30", false, false, false}, FormCase{"", false, false, false}));

TEST(TwoDigitField, IsTwoDigitsInTheirRange) {
    EXPECT_TRUE(two_digit_field("07", 1, 12));
    // Only the first two characters are judged, so a caller must check whatever follows the field
    // itself.
    EXPECT_TRUE(two_digit_field("12x", 1, 12));
    EXPECT_FALSE(two_digit_field("13", 1, 12));
    EXPECT_FALSE(two_digit_field("00", 1, 12));
    // 7 is within 1 to 12; the missing second digit is what refuses it.
    EXPECT_FALSE(two_digit_field("7", 1, 12));
    EXPECT_FALSE(two_digit_field("", 0, 99));
}

} // namespace
