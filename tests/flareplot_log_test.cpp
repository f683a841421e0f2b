// The monitor log (names, records, times of day), the running mean and the
// field sources, checked against the C library's own formatted read where
// the record reader must agree with it.
#include "flareplot/dialogue/fields.h"
#include "flareplot/log/field_scanner.h"
#include "flareplot/log/monitor_log.h"
#include "flareplot/plot/running_mean.h"
#include "support/device_settings.h"
#include "support/monitor_reference.h"

#include "platform/files/dosfile.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;
using log_reader::near_the_end;

// ---- parse_hms and monitor_log_name ----

struct HmsCase {
    const char* text;
    TimeOfDay seconds;
};

class ParseHms : public ::testing::TestWithParam<HmsCase> {};

TEST_P(ParseHms, GivesSecondsSinceMidnight) {
    TimeOfDay t = 12345678;
    parse_hms(GetParam().text, &t);
    EXPECT_EQ(t, GetParam().seconds) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ParseHms,
    ::testing::Values(HmsCase{"00:00:00", 0}, HmsCase{"12:00:00", 12 * 3600},
                      HmsCase{"10:23:45", 10 * 3600 + 23 * 60 + 45},
                      HmsCase{"23:59:59", 24 * 3600 - 1},
                      HmsCase{"25:61:99", 25 * 3600 + 61 * 60 + 99}, HmsCase{"-1:00:00", -3600},
                      HmsCase{"12-34-56", 12 * 3600 + 34 * 60 + 56}, HmsCase{"ab:cd:ef", 0},
                      // The groups sit at fixed places, so a time without its
                      // leading zero is misread; kept as the log's readers
                      // always read it.
                      HmsCase{"9:05:30", 9 * 3600 + 5 * 60}, HmsCase{"", 0}, HmsCase{"1", 3600},
                      HmsCase{"12:3", 12 * 3600 + 3 * 60}, HmsCase{" 1: 2: 3", 3600 + 120 + 3},
                      HmsCase{"+1:-2:+3", 3600 - 120 + 3}, HmsCase{"10:00:00extra", 36000}));

// Every text against the rule itself: each two-character group cut out at its
// fixed place (nothing past the end of the text) and given to std::atoi.
TEST(ParseHms, AgreesWithAtoiOfItsGroups) {
    auto reference = [](const char* text) {
        std::size_t length = std::strlen(text);
        auto group = [&](std::size_t place) {
            char g[3] = {};
            for (std::size_t i = 0; i < 2 && place + i < length; ++i)
                g[i] = text[place + i];
            return std::atoi(g);
        };
        return group(0) * 3600 + group(3) * 60 + group(6);
    };
    std::mt19937 random(715);
    const char alphabet[] = "0123456789:0123456789 \t\n\v\f\r-+/a\x80\xff\0";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::uniform_int_distribution<int> length(0, 12);
    for (int i = 0; i < 200000; ++i) {
        char text[13] = {};
        int n = length(random);
        for (int k = 0; k < n; ++k)
            text[k] = alphabet[pick(random)];
        TimeOfDay t = -7;
        parse_hms(text, &t);
        ASSERT_EQ(t, reference(text)) << std::string(text, 12);
    }
}

// The record loop's quick conversion of the usual "dd:dd:dd" time text must
// give what parse_hms gives for every text, the unusual ones included.
TEST(ParseRecordTime, AgreesWithParseHms) {
    const char* const table[] = {"10:23:45", "00:00:00",  "99:99:99", "9:05:30",  "12-34-56",
                                 "1a:00:00", "12:3",      "",         "12:00:0",  "-1:00:00",
                                 " 1: 2: 3", "12\0\0:00", "/0:00:00", ":0:00:00", "12:34:5:"};
    for (const char* text : table) {
        char time_text[9] = {};
        std::memcpy(time_text, text, std::strlen(text) < 8 ? std::strlen(text) : 8);
        TimeOfDay quick = -7, general = -7;
        parse_record_time(time_text, &quick);
        parse_hms(time_text, &general);
        EXPECT_EQ(quick, general) << text;
    }
    std::mt19937 random(1989);
    const char alphabet[] = "0123456789:0123456789 -+/;a\0";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    for (int i = 0; i < 200000; ++i) {
        char time_text[9] = {};
        for (int k = 0; k < 8; ++k)
            time_text[k] = alphabet[pick(random)];
        TimeOfDay quick = -7, general = -7;
        parse_record_time(time_text, &quick);
        parse_hms(time_text, &general);
        ASSERT_EQ(quick, general) << std::string(time_text, 8);
    }
}

struct NameCase {
    const char* date;
    const char* name;
};

class MonitorLogName : public ::testing::TestWithParam<NameCase> {};

TEST_P(MonitorLogName, TakesFixedPlaces) {
    char name[monitor_log_name_size];
    std::memset(name, 'X', sizeof name);
    monitor_log_name(GetParam().date, name);
    EXPECT_STREQ(name, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, MonitorLogName,
    ::testing::Values(NameCase{"07/15/89", "a:mf890715.lst"}, NameCase{"7/15/89", "a:mf97/5/.lst"},
                      NameCase{"07/15/1989", "a:mf190715.lst"}, NameCase{"", "a:mf.lst"},
                      NameCase{"0715", "a:mf075.lst"}, NameCase{"12345678901", "a:mf781245.lst"}));

// ---- the record reader against the C library ----

struct Outcome {
    int result;
    MonitorRecord record;
};

MonitorRecord starting_record() {
    MonitorRecord r;
    std::memset(&r, 0, sizeof r);
    r.field_1 = 11;
    std::strcpy(r.time_text, "old");
    r.pos_x = 33;
    r.pos_y = 44;
    r.field_5 = 55;
    r.field_6 = 6.5f;
    r.flare_area = 77;
    r.field_8 = 8.5f;
    r.field_9 = 9.5f;
    r.brightness_ratio = 10.5f;
    return r;
}

std::string bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    char s[16];
    std::snprintf(s, sizeof s, "%08x", u);
    return s;
}

std::string describe(const MonitorRecord& r) {
    char s[256];
    std::snprintf(s, sizeof s, "%d '%s' %d %d %d %s(%g) %d %s(%g) %s(%g) %s(%g)", r.field_1,
                  r.time_text, r.pos_x, r.pos_y, r.field_5, bits(r.field_6).c_str(), r.field_6,
                  r.flare_area, bits(r.field_8).c_str(), r.field_8, bits(r.field_9).c_str(),
                  r.field_9, bits(r.brightness_ratio).c_str(), r.brightness_ratio);
    return s;
}

// What text mode makes of a file's bytes.
std::string text_mode(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\x1a')
            break;
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        out += raw[i];
    }
    return out;
}

// The fields of read among fields (monitor_log_field bits), the others of
// kept.
MonitorRecord asked_fields(const MonitorRecord& read, const MonitorRecord& kept, unsigned fields) {
    MonitorRecord r = kept;
    auto take = [&](int n, auto member) {
        if (fields & monitor_log_field(n))
            std::memcpy(&(r.*member), &(read.*member), sizeof(r.*member));
    };
    take(1, &MonitorRecord::field_1);
    take(2, &MonitorRecord::time_text);
    take(3, &MonitorRecord::pos_x);
    take(4, &MonitorRecord::pos_y);
    take(5, &MonitorRecord::field_5);
    take(6, &MonitorRecord::field_6);
    take(7, &MonitorRecord::flare_area);
    take(8, &MonitorRecord::field_8);
    take(9, &MonitorRecord::field_9);
    take(10, &MonitorRecord::brightness_ratio);
    return r;
}

class RecordReader : public ::testing::Test {
  protected:
    void SetUp() override {
        SettingSource source;
        source.set("PC98_DRIVE_A", dir.path());
        SettingsOutcome drives = read_device_settings(files_device, source);
        ASSERT_TRUE(drives.ok) << drives.why;
    }

    // Reads the raw file bytes with the reader and the C library side by
    // side, record after record, until both report the end (or reads runs
    // out); every result and every field must agree.
    // With fields, the reader converts only those: the others must keep the
    // values they started with, and the count must be the same.
    void compare(const std::string& raw, int reads = 6, unsigned fields = monitor_log_all_fields) {
        write_file(dir.file("case.lst"), raw);
        write_file(dir.file("reference"), text_mode(raw));
        MonitorLog log;
        ASSERT_TRUE(open_monitor_log(&log, "a:CASE.LST"));
        log.simple_records = log.simple_records && simple_records;
        if (fields != monitor_log_all_fields)
            monitor_log_set_fields(&log, fields);
        std::FILE* f = std::fopen(dir.file("reference").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        MonitorRecord mine = starting_record(), theirs = starting_record();
        for (int i = 0; i < reads; ++i) {
            int got = read_monitor_record(&log, &mine);
            int want = reference_read(f, &theirs);
            last_result = got;
            ASSERT_EQ(got, want) << "read " << i << " of '" << printable(raw) << "'";
            MonitorRecord want_record = asked_fields(theirs, starting_record(), fields);
            ASSERT_EQ(describe(mine), describe(want_record))
                << "read " << i << " of '" << printable(raw) << "', fields " << fields;
            ASSERT_EQ(std::memcmp(mine.time_text, want_record.time_text, sizeof mine.time_text), 0);
            if (got == -1)
                break;
        }
        std::fclose(f);
        close_monitor_log(&log);
    }

    static std::string printable(const std::string& s) {
        std::string out;
        for (unsigned char c : s) {
            if (c == '\n')
                out += "\\n";
            else if (c < 0x20 || c >= 0x7f) {
                char e[8];
                std::snprintf(e, sizeof e, "\\x%02x", c);
                out += e;
            } else
                out += static_cast<char>(c);
        }
        return out;
    }

    TempDir dir;
    int last_result = 0; // of the last read compare made
    // False: every record of no kept shape is read by the scanner, as on a
    // machine that cannot read simple records.
    bool simple_records = true;
};

// Records that try the reader's every rule.
const char* const tricky_records[] = {
    "1 10:00:00 1 2 3 1.5 4 1.25 2.5 3.75\n",
    "",
    "   \n\t \n",
    // Split fields: four digits, or three and a sign, shift the rest.
    "1 10:00:00 1234 5 6 7.5 8 9 10 11 12\n",
    "1 10:00:00 -123 45 6 7 8 9 10 11\n",
    "1 10:00:00 -12 +34 -5 -1.5 -8 -1.25 +2.5 -3.75\n",
    "1 10:00:00 1 2 3 12345 8 123456 1234567 9\n",
    // A time text of nine characters: the ninth starts field 3.
    "1 10:00:001 2 3 4 5 6 7 8 9\n",
    "1 123456789 2 3 4 5 6 7 8 9\n",
    // Reals that stop part-way.
    "1 t 1 2 3 1e 4 5 6 7\n",
    "1 t 1 2 3 1e+ 4 5 6 7\n",
    "1 t 1 2 3 1e+5 4 5 6 7\n",
    "1 t 1 2 3 - 4 5 6 7\n",
    "1 t 1 2 3 . 4 5 6 7\n",
    "1 t 1 2 3 -. 4 5 6 7\n",
    "1 t 1 2 3 +x 4 5 6 7\n",
    "1 t 1 2 3 1.2.3 4 5 6 7\n",
    "1 t 1 2 3 1e5e5 4 5 6 7\n",
    "1 t 1 2 3 4 5 6 7 .e5\n",
    "1 t 1 2 3 4 5 6 7 5.\n",
    "1 t 1 2 3 4 5 6 7 .5\n",
    "1 t 1 2 3 4 5 6 7 1.e-3\n",
    "1 t 1 2 3 4 5 6 7 1E+38\n",
    "1 t 1 2 3 4 5 6 7 1e39\n",
    "1 t 1 2 3 4 5 6 7 -1e999999999999999999999\n",
    "1 t 1 2 3 4 5 6 7 1e-40\n",
    "1 t 1 2 3 4 5 6 7 1e-46\n",
    "1 t 1 2 3 4 5 6 7 1e-45\n",
    "1 t 1 2 3 4 5 6 7 7e-46\n",
    "1 t 1 2 3 4 5 6 7 0.000000000000000000000000000000000000000000000700649232162408535\n",
    "1 t 1 2 3 4 5 6 7 16777217\n",
    "1 t 1 2 3 4 5 6 7 16777219\n",
    "1 t 1 2 3 4 5 6 7 3.4028235677973366e38\n",
    "1 t 1 2 3 4 5 6 7 0.1\n",
    "1 t 1 2 3 4 5 6 7 -0\n",
    "1 t 1 2 3 -0.0 5 -0 -.0 -0e9\n",
    // Hexadecimal, infinities and not-a-number, whole and cut short.
    "1 t 1 2 3 0x1p3 5 0x10 0x.8p1 0x1.fffffep127\n",
    "1 t 1 2 3 0x 5 0xg 0xp1 0x1p\n",
    "1 t 1 2 3 4 5 6 7 0x1.000001p0\n",
    "1 t 1 2 3 4 5 6 7 0x1.0000010000000000000000000000001p0\n",
    "1 t 1 2 3 inf 5 -inf +INF infinity\n",
    "1 t 1 2 3 4 5 6 7 Infinityx\n",
    "1 t 1 2 3 4 5 6 7 infinit 9\n",
    "1 t 1 2 3 4 5 6 7 infx 9\n",
    "1 t 1 2 3 4 5 6 7 in 9\n",
    "1 t 1 2 3 nan 5 -nan NaN nanx\n",
    "1 t 1 2 3 4 5 6 7 na 9\n",
    "1 t 1 2 3 4 5 infi 7 8 9\n",
    "1 t 1 2 3 4 5 6 inf 8 9\n",
    // Integers outside 16 bits, signs without digits.
    "40000 t 99999 -99 -32768 1 65537 1 1 1\n",
    "99999999999999999999999 t 1 2 3 4 -99999999999999999999999 6 7 8\n",
    "9223372036854775807 t 1 2 3 4 -9223372036854775808 6 7 8\n",
    "9223372036854775808 t 1 2 3 4 -9223372036854775809 6 7 8\n",
    "0000000000000000000000000000012 t 1 2 3 4 5 6 7 8\n",
    "- 10:00:00 1 2 3 4 5 6 7 8\n",
    "+ 10:00:00 1 2 3 4 5 6 7 8\n",
    "+-1 10:00:00 1 2 3 4 5 6 7 8\n",
    "1 t - 2 3 4 5 6 7 8\n",
    "1 t 1 2 3 4 x 6 7 8\n",
    "x 10:00:00 1 2 3 4 5 6 7 8\n",
    // A record over several lines, and records cut by the end.
    "1\n10:00:00\n1\n2\n3\n4\n5\n6\n7\n8\n",
    "1 10:00:00 1 2",
    "1 10:00:00 1 2 3 4 5 6 7 8",
    "1 10:00:00 1 2 3 4 5 6 7 -",
    "1 10:00:00 1 2 3 4 5 6 7 8 9",
    "-",
    "1 t 1 2 3 4 5 6 7 8 2 u 3 4 5 6 7 8 9 10\n3 v 1 2 3 4 5 6 7 8\n",
    // Text mode: CR LF, a lone CR, Ctrl-Z ending the file.
    "1 10:00:00 1 2 3 4 5 6 7 8\r\n2 10:00:05 1 2 3 4 5 6 7 9\r\n",
    "1 10:00:00\r1 2 3 4 5 6 7 8\r\n",
    "1 10:00:00 1 2 3 4 5 6 7 8\r\n\x1a"
    "2 10:00:05 1 2 3 4 5 6 7 9\r\n",
    "1 10:00:00 1 2 3 4\x1a 5 6 7 8\r\n",
    "1 10:00\x1a:00 1 2 3 4 5 6 7 8\r\n",
    "\x1a",
    // Bytes outside ASCII and NUL are not blanks.
    "1 \x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8 1 2 3 4 5 6 7 8\n",
};

TEST_F(RecordReader, AgreesOnTrickyRecords) {
    for (const char* c : tricky_records)
        compare(c);
    compare(std::string("1 ab\0cd 1 2 3 4 5 6 7 8\n", 24));
    compare("1 t 1 2 3 4 5 6 7 1." + std::string(300, '0') + "1\n");
    compare("1 t 1 2 3 4 5 6 7 0." + std::string(300, '0') + "1e300\n");
    compare("1 t 1 2 3 4 5 6 7 " + std::string(400, '9') + "e-400\n");
    compare("1 t 1 2 3 4 5 6 7 1" + std::string(200, '0') + "\n");
    compare(std::string(100, '1') + " t 1 2 3 4 5 6 7 8\n");
}

// Short random byte strings from the characters that matter to the
// conversions: every way a field can start, stop or split.
TEST_F(RecordReader, AgreesOnRandomBytes) {
    std::mt19937 random(1989);
    const char alphabet[] = "0123456789012345678901234567890123456789     \n\n\t--++..eeEx"
                            "pPinfatyNI:aAz\r\x1a";
    std::uniform_int_distribution<int> length(0, 60);
    std::uniform_int_distribution<int> pick(0, sizeof alphabet - 2);
    for (int i = 0; i < 2500; ++i) {
        std::string s;
        int n = length(random);
        for (int k = 0; k < n; ++k)
            s += alphabet[pick(random)];
        compare(s, 4);
        if (HasFatalFailure())
            return;
    }
}

// A field of the given kind in a random, mostly well-formed shape.
std::string random_number(std::mt19937& random, bool real) {
    std::uniform_int_distribution<int> die(0, 99);
    std::string s;
    int sign = die(random);
    if (sign < 15)
        s += '-';
    else if (sign < 20)
        s += '+';
    int digits = die(random) % (die(random) < 80 ? 5 : 25);
    for (int i = 0; i < digits; ++i)
        s += static_cast<char>('0' + die(random) % 10);
    if (real) {
        if (die(random) < 60) {
            s += '.';
            int fraction = die(random) % (die(random) < 80 ? 5 : 30);
            for (int i = 0; i < fraction; ++i)
                s += static_cast<char>('0' + die(random) % 10);
        }
        if (die(random) < 20) {
            s += die(random) < 50 ? 'e' : 'E';
            int es = die(random);
            if (es < 30)
                s += '-';
            else if (es < 40)
                s += '+';
            int ed = die(random) % 4;
            for (int i = 0; i < ed; ++i)
                s += static_cast<char>('0' + die(random) % 10);
        }
    }
    if (s.empty() || s == "-" || s == "+")
        s += '7';
    return s;
}

// well_formed: every field within its width, so that a log of them reads
// through to its end.
std::string random_record(std::mt19937& random, bool well_formed = false) {
    std::uniform_int_distribution<int> die(0, 99);
    auto blank = [&] {
        int b = die(random);
        return std::string(b < 70 ? " " : b < 85 ? "  " : b < 95 ? "\r\n" : "\n\t ");
    };
    std::string s = random_number(random, false) + blank();
    char t[16];
    std::snprintf(t, sizeof t, "%02d:%02d:%02d", die(random) % 24, die(random) % 60,
                  die(random) % 60);
    s += t;
    if (!well_formed && die(random) < 5)
        s += "9";
    const bool real[] = {false, false, false, true, false, true, true, true};
    const std::size_t width[] = {3, 3, 3, 4, 100, 5, 5, 100};
    for (int i = 0; i < 8; ++i) {
        std::string n = random_number(random, real[i]);
        while (well_formed && (n.size() > width[i] || !std::isdigit(static_cast<unsigned char>(
                                                          n[n[0] == '-' || n[0] == '+']))))
            n = random_number(random, real[i]);
        s += blank() + n;
    }
    return s + "\r\n";
}

// A long log of varied records, so that fields straddle the reader's blocks;
// read through to the end beside the C library.
TEST_F(RecordReader, AgreesOnALongLog) {
    std::mt19937 random(715);
    std::string raw;
    while (raw.size() < 100000)
        raw += random_record(random, true);
    compare(raw, 1000000);
    EXPECT_EQ(last_result, -1); // read through to the end
}

// Records in the form the monitor writes, over many blocks, with a few
// short fields among them: the reader's quick path for that form and its
// general path must read them as the C library does.
TEST_F(RecordReader, AgreesOnALongLogOfTheUsualForm) {
    std::mt19937 random(1507);
    std::uniform_int_distribution<int> die(0, 99);
    auto number = [&](int digits) {
        int n = die(random) < 10 ? 1 + die(random) % (digits > 1 ? digits - 1 : 1) : digits;
        std::string s;
        for (int k = 0; k < n; ++k)
            s +=
                static_cast<char>('0' + (k == 0 && n > 1 ? 1 + die(random) % 9 : die(random) % 10));
        return s;
    };
    std::string raw;
    while (raw.size() < 200000) {
        char time_text[16];
        std::snprintf(time_text, sizeof time_text, "%02d:%02d:%02d", die(random) % 24,
                      die(random) % 60, die(random) % 60);
        raw += number(5) + " " + time_text + " " + number(3) + " " + number(3) + " " + number(3) +
               " " + number(1) + "." + number(1) + " " + number(3) + " " + number(2) + "." +
               number(1) + " " + number(2) + "." + number(1) + " " + number(1) + "." + number(4) +
               "\r\n";
    }
    compare(raw, 1000000);
    EXPECT_EQ(last_result, -1);
}

TEST_F(RecordReader, AgreesOnRandomRecords) {
    std::mt19937 random(42);
    for (int i = 0; i < 1500; ++i) {
        compare(random_record(random) + random_record(random), 3);
        if (HasFatalFailure())
            return;
    }
}

// Rounding: random decimal texts of every length against the C library's
// correctly rounded conversion.
TEST_F(RecordReader, RoundsRealsCorrectly) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> digit(0, 9), length(1, 12), exponent(-50, 45);
    std::string raw;
    for (int i = 0; i < 20000; ++i) {
        std::string m;
        int n = length(random);
        for (int k = 0; k < n; ++k)
            m += static_cast<char>('0' + digit(random));
        int point = std::uniform_int_distribution<int>(0, n)(random);
        m.insert(static_cast<std::size_t>(point), ".");
        std::string e = digit(random) < 5 ? "e" + std::to_string(exponent(random)) : "";
        raw += "0 t 0 0 0 " + m.substr(0, 4) + " 0 " + m.substr(0, 5) + " " + m.substr(0, 5) + " " +
               m + e + "\n";
    }
    compare(raw, 1000000);
    EXPECT_EQ(last_result, -1);
}

// ---- a log that converts only some fields ----

class MaskedRead : public RecordReader, public ::testing::WithParamInterface<unsigned> {};

// The fields asked for as the formatted read gives them, the others kept,
// the count the same: on every tricky record, and on runs of records of one
// shape (with and without signs and exponents) that the reader takes from
// the places of their fields.
TEST_P(MaskedRead, ConvertsOnlyTheFieldsAskedFor) {
    for (const char* c : tricky_records) {
        compare(c, 6, GetParam());
        if (HasFatalFailure())
            return;
    }
    std::string raw;
    for (int i = 0; i < 300; ++i) {
        char record[128];
        const char* const forms[] = {
            "%d 06:00:%02d 321 199 221 266 %d 98.%02d 75.43 1.0%03d\r\n",
            "%d 06:00:%02d -21 199 -1 -2.6 %d -8.%02d 75.43 -1.0%03d\n",
            "%d 06:00:%02d 321 199 221 2e6 %d 98.%02d 75.43 1.0%03de-05\n",
            "%d\t06:00:%02d\t3\t1\t2\t2.6\t%d\t8.%02d\t7.4\t1.0%03d1234567\n",
        };
        std::snprintf(record, sizeof record, forms[i / 75], 240 + i % 9, i % 60, i % 3, i % 97,
                      i % 1000);
        raw += record;
    }
    compare(raw, 400, GetParam());
    EXPECT_EQ(last_result, -1);
}

INSTANTIATE_TEST_SUITE_P(Fields, MaskedRead,
                         ::testing::Values(0u,
                                           monitor_log_field(2) | monitor_log_field(7),  // kind 1
                                           monitor_log_field(2) | monitor_log_field(10), // kind 2
                                           monitor_log_field(2) | monitor_log_field(3) |
                                               monitor_log_field(4) | monitor_log_field(8) |
                                               monitor_log_field(10), // kind 6
                                           monitor_log_all_fields & ~monitor_log_field(2), 0x155u,
                                           0x2AAu, monitor_log_all_fields));

TEST_F(RecordReader, ReadsTheFieldsAskedForFromTheNextReadOn) {
    write_file(dir.file("mask.lst"), "1 10:00:00 1 2 3 4 5 6 7 8\n"
                                     "2 10:00:05 2 3 4 5 6 7 8 9\n"
                                     "3 10:00:10 3 4 5 6 7 8 9 10\n");
    MonitorLog log;
    ASSERT_TRUE(open_monitor_log(&log, "a:mask.lst"));
    MonitorRecord r = starting_record();
    EXPECT_EQ(read_monitor_record(&log, &r), 10);
    EXPECT_EQ(r.flare_area, 5);
    monitor_log_set_fields(&log, monitor_log_field(1) | monitor_log_field(10) | 0xFC00u);
    EXPECT_EQ(read_monitor_record(&log, &r), 10);
    EXPECT_EQ(r.field_1, 2);
    EXPECT_EQ(r.brightness_ratio, 9.0f);
    EXPECT_STREQ(r.time_text, "10:00:00");
    EXPECT_EQ(r.flare_area, 5);
    monitor_log_set_fields(&log, monitor_log_all_fields);
    EXPECT_EQ(read_monitor_record(&log, &r), 10);
    EXPECT_EQ(describe(r), "3 '10:00:10' 3 4 5 40c00000(6) 7 41000000(8) 41100000(9) 41200000(10)");
    close_monitor_log(&log);
}

// ---- long fractions ----

// Reals of 9 to 17 decimals and exponent forms of many digits, near the
// midpoints between floats (where a double rounding would go wrong) and on
// them: each written twice in a row (the second record read from the
// places of the first's fields), read as strtof and the formatted read read
// them.
class LongFractionRead : public RecordReader, public ::testing::WithParamInterface<const char*> {};

TEST_P(LongFractionRead, RoundsAsStrtof) {
    std::mt19937 random(1989);
    std::uniform_real_distribution<float> ratio(0.5f, 2.0f);
    std::uniform_int_distribution<int> offset(-3, 3);
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) {
        float f = ratio(random);
        if (i % 3 == 0)
            f *= std::ldexp(1.0f, offset(random) * 9);
        double next = std::nextafter(f, 10.0f);
        double midpoint = (static_cast<double>(f) + next) / 2;
        // On the midpoint, or a few units of the seventeenth digit off it.
        double value = midpoint * (1 + (i % 7 == 0 ? 0 : offset(random) * 1e-16));
        char text[64];
        std::snprintf(text, sizeof text, GetParam(), value);
        texts.push_back(text);
    }
    std::string raw;
    for (const std::string& t : texts)
        for (int twice = 0; twice < 2; ++twice)
            raw += "248 06:00:00 321 199 221 266 0 98.31 75.43 " + t + "\r\n";
    compare(raw, 10000);
    EXPECT_EQ(last_result, -1);
    write_file(dir.file("long.lst"), raw);
    MonitorLog log;
    ASSERT_TRUE(open_monitor_log(&log, "a:long.lst"));
    MonitorRecord r = starting_record();
    for (const std::string& t : texts)
        for (int twice = 0; twice < 2; ++twice) {
            ASSERT_EQ(read_monitor_record(&log, &r), 10);
            ASSERT_EQ(bits(r.brightness_ratio), bits(std::strtof(t.c_str(), nullptr))) << t;
        }
    close_monitor_log(&log);
}

INSTANTIATE_TEST_SUITE_P(Formats, LongFractionRead,
                         ::testing::Values("%.9f", "%.10f", "%.12f", "%.15f", "%.16f", "%.17f",
                                           "%.17g", "%.16g", "%e", "%.12e", "%.16e", "%.18e",
                                           "%.9g"));

TEST_F(RecordReader, ReportsTheEndOnlyBeforeTheFirstField) {
    write_file(dir.file("end.lst"), "1 10:00:00 1 2 3 4 5 6 7 8\r\n2 10:00:05 1\r\n\x1a junk");
    MonitorLog log;
    ASSERT_TRUE(open_monitor_log(&log, "a:end.lst"));
    MonitorRecord r = starting_record();
    EXPECT_EQ(read_monitor_record(&log, &r), 10);
    EXPECT_EQ(read_monitor_record(&log, &r), 3);
    EXPECT_EQ(r.field_1, 2);
    EXPECT_STREQ(r.time_text, "10:00:05");
    EXPECT_EQ(r.pos_x, 1);
    EXPECT_EQ(r.pos_y, 2); // kept from the record before
    EXPECT_EQ(read_monitor_record(&log, &r), -1);
    EXPECT_EQ(read_monitor_record(&log, &r), -1);
    close_monitor_log(&log);
    EXPECT_FALSE(open_monitor_log(&log, "a:missing.lst"));
}

TEST_F(RecordReader, FindsTheLogWhateverTheCase) {
    write_file(dir.file("MF890715.LST"), "1 10:00:00 1 2 3 4 5 6 7 8\r\n");
    char name[monitor_log_name_size];
    monitor_log_name("07/15/89", name);
    MonitorLog log;
    ASSERT_TRUE(open_monitor_log(&log, name));
    MonitorRecord r = starting_record();
    EXPECT_EQ(read_monitor_record(&log, &r), 10);
    EXPECT_EQ(r.brightness_ratio, 8.0f);
    close_monitor_log(&log);
}

// ---- the record reader on every form a log can take ----

struct FormCase {
    const char* name;
    std::string bytes;
};

class RecordForm : public RecordReader, public ::testing::WithParamInterface<FormCase> {};

TEST_P(RecordForm, AgreesWithTheFormattedRead) {
    compare(GetParam().bytes, 1000);
}

std::string repeated(const std::string& record, int times) {
    std::string s;
    for (int i = 0; i < times; ++i)
        s += record;
    return s;
}

// The last field with 1 to 9 decimals, as printf's %.Nf writes it.
std::string decimals(int n) {
    std::string s;
    for (double v : {1.0147, 39.61713, 0.000125, 2.5, 16.777217, 99999.5}) {
        char text[128];
        std::snprintf(text, sizeof text, "248 06:00:00 321 199 221 266 0 98.31 75.43 %.*f\r\n", n,
                      v);
        s += text;
    }
    return s;
}

const std::string usual = "248 06:00:00 321 199 221 266 0 98.31 75.43 1.0147\r\n";

const char nul_text[] =
    "1 10:00:00 1 2 3 4 5 6 7 8\n1 1\0:00 1 2 3 4 5 6 7 8\n1 t 1 2 3 4\0 5 6 7 8\n";
const std::string nul_bytes(nul_text, sizeof nul_text - 1);

INSTANTIATE_TEST_SUITE_P(
    Forms, RecordForm,
    ::testing::Values(
        FormCase{"usual", repeated(usual, 3)},
        FormCase{"lf", "248 06:00:00 321 199 221 266 0 98.31 75.43 1.0147\n"
                       "249 06:00:02 325 201 220 266 0 99.01 74.94 1.0276\n"},
        FormCase{"no_line_end", "248 06:00:00 321 199 221 266 0 98.31 75.43 1.0147"},
        FormCase{"padding", repeated("   248    06:00:00   321   199   221   266     0  98.31  "
                                     "75.43      1.0147      \r\n",
                                     3)},
        FormCase{"tabs",
                 repeated("248\t06:00:00\t321\t199\t221\t266\t0\t98.31\t75.43\t1.0147\t\r\n", 3)},
        FormCase{"every_blank", "248 \t\n\v\f\r06:00:00\v321\f199\r221\r\n266\n\n0 98.31\t\t75.43 "
                                "1.0147\r\r\n"},
        FormCase{"several_lines", repeated("248\r\n06:00:00\r\n\r\n321\r\n199\r\n221\r\n266\r\n"
                                           "0\r\n98.31\r\n75.43\r\n1.0147\r\n",
                                           2)},
        FormCase{"two_on_a_line", "1 10:00:00 1 2 3 4 5 6 7 8 2 10:00:02 1 2 3 4 5 6 7 8\n"},
        FormCase{"signs", "+248 06:00:00 -32 +19 -5 -2.5 +7 -1.25 +2.5 -3.75\r\n"
                          "-248 06:00:02 +1 -1 +0 +.5 -0 -0.0 +0.0 -0.00001\r\n"},
        FormCase{"signs_and_padding", repeated(" +248 06:00:00   321   199   221 +266 +0     +98.3 "
                                               "+75.4   +1.0147\r\n",
                                               3)},
        FormCase{"decimals_1", decimals(1)}, FormCase{"decimals_2", decimals(2)},
        FormCase{"decimals_3", decimals(3)}, FormCase{"decimals_4", decimals(4)},
        FormCase{"decimals_5", decimals(5)}, FormCase{"decimals_6", decimals(6)},
        FormCase{"decimals_7", decimals(7)}, FormCase{"decimals_8", decimals(8)},
        FormCase{"decimals_9", decimals(9)},
        FormCase{"exponents", "248 06:00:00 321 199 221 3e2 0 1e+02 8e+01 1.014712e+00\r\n"
                              "248 06:00:02 321 199 221 3E-2 0 1E+2 8E-1 -1.5E-38\r\n"
                              "248 06:00:04 321 199 221 1e9 0 1e-9 2e45 7.006492e-46\r\n"},
        FormCase{"infinity_and_nan", "1 t 1 2 3 inf 5 -inf +INF infinity\n"
                                     "1 t 1 2 3 nan 5 -nan NaN -INFINITY\n"},
        FormCase{"hexadecimal", "1 t 1 2 3 0x1p3 5 0x1.8 0XAP-2 0x1.fffffep127\n"
                                "1 t 1 2 3 0x. 5 -0x.8 0x1P+1 -0x1p-149\n"
                                "1 t 1 2 3 0x10 5 0x1e1 0xe+1 0x1.000001p0\n"},
        FormCase{"longer_than_the_width",
                 "248 06:00:00 3210 1990 2210 2660 0 98.310 75.430 1.0147\r\n"
                 "248 06:00:00 -321 +199 221 -2.66 0 +98.31 75.43e1 1.0147\r\n"},
        FormCase{"nine_character_time", "248 06:00:001 321 199 221 266 0 98.31 75.43 1.0147\r\n"},
        FormCase{"odd_time_texts",
                 "1 9:05:30 1 2 3 4 5 6 7 8\n1 \x82\xa0\x82\xa2 1 2 3 4 5 6 7 8\n"},
        FormCase{"nul_bytes", nul_bytes},
        FormCase{"sixteen_bit_wrap",
                 "70000 t 1 2 3 4 -70000 6 7 8\n"
                 "99999999999999999999 t 1 2 3 4 -99999999999999999999 6 7 8\n"},
        FormCase{"ctrl_z_mid_field", "248 06:00:00 321 199 221 266 0 98.3\x1a"
                                     "1 75.43 1.0147\r\n"},
        FormCase{"ctrl_z_after_a_record", usual + "\x1a" + usual},
        FormCase{"cut_mid_field", "248 06:00:00 321 199 221 266 0 98.31 75.43 1.01"},
        FormCase{"cut_after_a_sign", "248 06:00:00 321 199 221 266 0 98.31 75.43 -"}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// The end of the file, or a Ctrl-Z, at every place of a few records of
// varied forms.
TEST_F(RecordReader, AgreesWhereverTheLogIsCut) {
    const std::string sample = " +248\t06:00:00 -12 +199 2210 2.5e1 0 0x1.8 inf 39.617130\r\n"
                               "249 06:00:02 321 199 221 266 0 98.31 75.43 1.0147\r\n"
                               "250 06:00:04 1 2 3 nan 5 1e+ -.5 -1.5e-3\r\n";
    for (std::size_t cut = 0; cut <= sample.size(); ++cut) {
        compare(sample.substr(0, cut), 8);
        compare(sample.substr(0, cut) + "\x1a" + sample, 8);
        if (HasFatalFailure())
            return;
    }
}

// A field of each kind put across the end of the reader's block, at every
// place near it.
TEST_F(RecordReader, AgreesOnFieldsAcrossTheBlockEnd) {
    const std::string fields[] = {
        "12345678901 t 1 2 3 4 5 6 7 -0.000000000000001234e-2\n",
        "1 10:00:00 123 -45 +6 7.5 8 9.25 10.5 11.75\n", "1 t 1 2 3 4 5 6 7 infinity\n",
        "1 t 1 2 3 4 5 6 7 0x1.fffffep127\n", "1 t 1 2 3 4 5 6 7 39.617130e+00\n"};
    for (const std::string& record : fields)
        for (std::size_t at = monitor_log_block_size - 40; at < monitor_log_block_size + 8; ++at) {
            std::string raw(at, ' ');
            raw += record + record;
            compare(raw, 4);
            if (HasFatalFailure())
                return;
        }
}

// Records of one shape over the end of the reader's block, the block ending
// at each of their bytes in turn: one with a NUL in its text (where the
// window's end puts a NUL too), and the usual one.
TEST_F(RecordReader, AgreesOnRecordsOfOneShapeAcrossTheBlockEnd) {
    const std::string records[] = {std::string("1 ab\0cdefg 1 2 3 4.5 6 7.25 8.5 9.75\n", 38),
                                   usual,
                                   " +248 06:00:00   321   199 +266 +0  +98.3 +75.4   +1.0147\r\n"};
    for (const std::string& record : records) {
        int times = static_cast<int>(monitor_log_block_size / record.size()) + 2;
        for (std::size_t pad = 0; pad < record.size(); ++pad) {
            compare(std::string(pad, ' ') + repeated(record, times), times + 2);
            if (HasFatalFailure())
                return;
        }
    }
}

// A NUL in a record's text is no byte a record of its shape can be known
// by: the window's end puts a NUL after the bytes, and the bytes after that
// are those of an earlier window. Here the log ends where a record's NUL
// would stand, after the bytes of a whole record in the window before.
TEST_F(RecordReader, KnowsANulInATextFromTheWindowsEnd) {
    const std::string record("1 ab\0cdefg 10 20 3 4 5 6 7 8.25\n", 32);
    static_assert(monitor_log_block_size % 32 == 0);
    int first = static_cast<int>(monitor_log_block_size / record.size());
    compare(repeated(record, first + 10) + "1 ab", first + 13);
    EXPECT_EQ(last_result, -1);
}

// Fields longer than the reader's whole block: a real's digits, its
// leading zeros, its exponent, an integer, white space.
TEST_F(RecordReader, AgreesOnFieldsLongerThanTheBlock) {
    const std::size_t n = 3 * monitor_log_block_size;
    const std::string after = " 2 t 1 2 3 4 5 6 7 8\n";
    compare("1 t 1 2 3 4 5 6 7 1." + std::string(n, '0') + "1" + after);
    compare("1 t 1 2 3 4 5 6 7 0." + std::string(n, '0') + "1e" + std::to_string(n) + after);
    compare("1 t 1 2 3 4 5 6 7 " + std::string(n, '3') + "e-" + std::to_string(n) + after);
    compare("1 t 1 2 3 4 5 6 7 1e" + std::string(n, '0') + "5" + after);
    compare("1 t 1 2 3 4 5 6 7 1.00000005960464477539062" + std::string(n, '0') + "1" + after);
    compare("1 t 1 2 3 4 5 6 7 0x1." + std::string(n, '0') + "1p0" + after);
    compare(std::string(n, '7') + " t 1 2 3 4 5 6 7 8" + after);
    compare("1" + std::string(n, ' ') + "t 1 2 3 4 5 6 7 8" + after);
}

// A field longer than the block is shortened where it meets the block's end
// the second time: its point, exponent letter or sign, hexadecimal "p", or a
// digit of its exponent at every place near there. The record starts the log,
// so that place is the tenth field's start (18) plus the block's size.
TEST_F(RecordReader, AgreesOnLongFieldsWhereverTheirPartsMeetTheBlockEnd) {
    struct LongField {
        const char* before; // the text before the long run
        char run;           // the long run's digit
        const char* after;  // the text after it, its first byte the part that matters
    };
    const LongField fields[] = {
        {"", '1', ".25"},
        {"", '3', "e-32760"},
        {"", '3', "e+9"},
        {"1.", '0', "e+2"},
        {"0.", '0', "1e32770"},
        {"0x", '1', "p-131000"},
        {"0x", 'f', ".8p+1"},
        {"1e", '0', "7"},
        {"-", '9', "E-32768 "},
        // A second point or exponent letter ends the field, as before it
        // was shortened.
        {"1.", '0', ".5"},
        {"1e", '0', "5e5"},
        {"0x1.", '0', ".8"},
        {"0x1p", '0', "3p3"},
    };
    const std::size_t first = 18 + monitor_log_block_size;
    const std::string next = " 2 t 1 2 3 4 5 6 7 8\n";
    for (const LongField& f : fields)
        for (std::size_t at = first - 3; at <= first + 3; ++at) {
            std::size_t run = at - 18 - std::strlen(f.before);
            compare("1 t 1 2 3 4 5 6 7 " + std::string(f.before) + std::string(run, f.run) +
                        f.after + next,
                    3);
            if (HasFatalFailure())
                return;
        }
}

// The log is read as binary and the text mode's rules applied by the reader:
// a CR LF split by the end of a block read, a lone CR there, a Ctrl-Z just
// before or after it, in the first block and in a later one.
TEST_F(RecordReader, AppliesTheTextModeRulesAcrossTheBlockEnd) {
    const std::string record = "1 10:00:00 1 2 3 4 5 6 7 8\r\n";
    const std::string lone_cr = "2 10:00:02 1 2 3 4\r5 6 7 8\n";
    for (std::size_t block : {std::size_t{1}, std::size_t{3}})
        for (std::size_t d = 0; d <= 6; ++d) {
            std::size_t at = block * monitor_log_block_size + d - 3;
            int records = static_cast<int>(at / record.size()) - 1;
            std::string filler = repeated(record, records);
            std::size_t pad = at - filler.size(); // 28 to 55 blanks before the record
            // The CR of a record, then of a lone CR, at the place.
            compare(filler + std::string(pad - record.find('\r'), ' ') + record + record,
                    records + 4);
            compare(filler + std::string(pad - lone_cr.find('\r'), ' ') + lone_cr + record,
                    records + 4);
            // A Ctrl-Z at the place, inside a record.
            std::string raw = filler + std::string(pad - 12, ' ') + record + record;
            raw[at] = '\x1a';
            compare(raw, records + 4);
            if (HasFatalFailure())
                return;
        }
}

// Records written with printf's forms, each field in one picked at random,
// the values of every size, separated by any white space, cut or ended by
// Ctrl-Z at random.
std::string printf_record(std::mt19937& random) {
    std::uniform_int_distribution<int> die(0, 999);
    auto pick = [&](std::initializer_list<const char*> list) {
        return list.begin()[static_cast<std::size_t>(die(random)) % list.size()];
    };
    auto integer = [&] {
        long magnitudes[] = {9, 999, 65535, 99999, 2147483647L};
        long v = die(random) * 7919L % (magnitudes[die(random) % 5] + 1);
        if (die(random) < 300)
            v = -v;
        char text[64];
        std::snprintf(text, sizeof text,
                      pick({"%d", "%+d", "%5d", "%-6d", "%03d", "% d", "%+04d", "%ld", "%3d"}), v);
        // %ld gets its long; the others the int it fits.
        if (std::strstr(text, "l") == nullptr && v != static_cast<int>(v))
            std::snprintf(text, sizeof text, "%ld", v);
        return std::string(text);
    };
    auto real = [&] {
        double v = std::ldexp(die(random) + die(random) / 1000.0, die(random) % 40 - 25);
        if (die(random) < 300)
            v = -v;
        const char* format =
            pick({"%g",      "%e",   "%E",   "%+8.3f", "%09.6f", "%.1f", "%.2f", "%.3f",
                  "%.4f",    "%.5f", "%.6f", "%.7f",   "%.8f",   "%.9f", "%a",   "%.3e",
                  "%-10.2f", "%G",   "%f",   "%.0f",   "%#.0f",  "%.12g"});
        char text[128];
        std::snprintf(text, sizeof text, format, v);
        return std::string(text);
    };
    auto blank = [&] {
        return std::string(pick({" ", " ", " ", "  ", "\t", "\n", "\r\n", " \r\n\t"}));
    };
    char time_text[32];
    std::snprintf(time_text, sizeof time_text, pick({"%02d:%02d:%02d", "%d:%d:%d"}),
                  die(random) % 24, die(random) % 60, die(random) % 60);
    std::string s = integer() + blank() + time_text;
    for (int i = 0; i < 8; ++i)
        s += blank() + (i == 3 || i >= 5 ? real() : integer());
    return s + pick({"\r\n", "\n", "\r\n", " \r\n"});
}

TEST_F(RecordReader, AgreesOnRandomPrintfForms) {
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> die(0, 99);
    for (int i = 0; i < 400; ++i) {
        std::string raw;
        int records = 1 + die(random) % 6;
        for (int k = 0; k < records; ++k)
            raw += printf_record(random);
        int end = die(random);
        std::size_t place = static_cast<std::size_t>(die(random)) * raw.size() / 100;
        if (end < 10)
            raw.resize(place); // the file ends anywhere
        else if (end < 20)
            raw.insert(place, "\x1a"); // so does a Ctrl-Z
        compare(raw, 3 * records + 2);
        if (HasFatalFailure())
            return;
    }
    // And a long log of them, over many blocks (a field that fails stops
    // both reads for good, so the reads are bounded).
    std::string raw;
    int records = 0;
    for (; raw.size() < 300000; ++records)
        raw += printf_record(random);
    compare(raw, 2 * records + 2);
}

// Logs of one printf form: each field's form and the white space between
// fields picked once for the log, the values close to one of each field's
// own, so that most records have the bytes of the last one where they have
// no digits, and some do not (a value gains or loses a digit, its sign, a
// decimal). Some records then have one byte changed to another that may
// read otherwise (a digit, a point, a sign, an exponent letter, an x after
// a 0, white space, a NUL), and the log is cut or ended by a Ctrl-Z
// anywhere.
std::string one_form_log(std::mt19937& random, int records) {
    std::uniform_int_distribution<int> die(0, 999);
    auto pick = [&](std::initializer_list<const char*> list) {
        return list.begin()[static_cast<std::size_t>(die(random)) % list.size()];
    };
    const char* formats[10];
    double values[10];
    const char* blanks[11];
    for (int f = 0; f < 10; ++f) {
        bool real = f == 5 || f >= 7;
        formats[f] = f == 1 ? pick({"%02d:%02d:%02d", "%d:%02d:%02d"})
                     : real ? pick({"%g", "%e", "%+8.3f", "%09.6f", "%.1f", "%.2f", "%.4f", "%.6f",
                                    "%.9f", "%.3e", "%-10.2f", "%f", "%.0f", "%a"})
                            : pick({"%d", "%+d", "%5d", "%-6d", "%03d", "% d", "%3d"});
        values[f] = std::ldexp(die(random) + 1, die(random) % 24 - 12);
        if (die(random) < 100)
            values[f] = -values[f];
        blanks[f] = pick({" ", " ", "  ", "\t", "\n", "   "});
    }
    blanks[10] = pick({"\r\n", "\n", " \r\n"});
    std::string raw;
    for (int r = 0; r < records; ++r) {
        std::string record;
        for (int f = 0; f < 10; ++f) {
            char text[128];
            // Most values move by a hundredth; some by half of themselves.
            double v =
                values[f] * (1 + (die(random) - 500) / (die(random) < 50 ? 1000.0 : 50000.0));
            if (f == 1)
                std::snprintf(text, sizeof text, formats[f], (r / 3600) % 24, (r / 60) % 60,
                              r % 60);
            else if (f == 5 || f >= 7)
                std::snprintf(text, sizeof text, formats[f], v);
            else
                std::snprintf(text, sizeof text, formats[f], static_cast<int>(v));
            record += (f == 0 ? "" : blanks[f]) + std::string(text);
        }
        record += blanks[10];
        if (die(random) < 30) {
            const char changes[] = {'0', '7', '.', '+', '-', 'e', 'x', ' ', '\t', ':', '\0', 'i'};
            record[static_cast<std::size_t>(die(random)) % record.size()] =
                changes[static_cast<std::size_t>(die(random)) % sizeof changes];
        }
        raw += record;
    }
    int end = die(random);
    std::size_t place = static_cast<std::size_t>(die(random)) * raw.size() / 1000;
    if (end < 100)
        raw.resize(place);
    else if (end < 200)
        raw.insert(place, "\x1a");
    return raw;
}

TEST_F(RecordReader, AgreesOnLogsOfOneForm) {
    std::mt19937 random(1989);
    for (int i = 0; i < 300; ++i) {
        compare(one_form_log(random, 40), 3 * 40 + 2);
        if (HasFatalFailure())
            return;
    }
    // And long ones, over many blocks.
    for (int i = 0; i < 4; ++i) {
        compare(one_form_log(random, 5000), 3 * 5000 + 2);
        if (HasFatalFailure())
            return;
    }
}

// A log whose records seldom have the shape of one before (values of every
// size, within the fields' widths) becomes regular, and then varied again:
// the reader keeps fewer shapes for a while, then more.
TEST_F(RecordReader, AgreesOnALogThatBecomesRegular) {
    std::mt19937 random(1215);
    std::uniform_int_distribution<int> die(0, 99999);
    std::string raw;
    int records = 0;
    for (int part = 0; part < 4; ++part) {
        for (int i = 0; i < 300; ++i, ++records) {
            char text[160];
            std::snprintf(text, sizeof text, "%d %02d:%02d:%02d %d %d %d %d %d %.*f %.*f %.*f\r\n",
                          die(random), i / 3600, i / 60 % 60, i % 60, die(random) % 1000,
                          die(random) % 1000, die(random) % 1000, die(random) % 1000, die(random),
                          die(random) % 3, die(random) % 99000 / 1000.0, die(random) % 3,
                          die(random) % 99000 / 1000.0, 1 + die(random) % 6, die(random) / 10000.0);
            raw += text;
        }
        for (int i = 0; i < 400; ++i, ++records)
            raw += usual;
    }
    compare(raw, records + 2);
    EXPECT_EQ(last_result, -1);
}

// A log of several usual shapes (a %g real that drops its trailing zeros,
// a record of signs and one of padded fields longer than 64 bytes): more
// shapes than are kept, in runs and alternating, so that shapes are found
// after the first tried, tried first in turn, and replaced.
TEST_F(RecordReader, AgreesOnALogOfSeveralUsualShapes) {
    const char* const lasts[] = {"1.01074", "1.0016", "1.001", "1.1", "1.00447", "1"};
    const char* const forms[] = {
        "%d %02d:%02d:%02d 321 199 221 266 %d 98.31 75.43 %s\r\n",
        " +%d %02d:%02d:%02d   321   199   221 +266 +%d     +98.3 +75.4   +%s\r\n",
        "%5d %02d:%02d:%02d   321   199   221  266 %5d   99.0   76.0 %10s\r\n"};
    std::mt19937 random(1907);
    std::uniform_int_distribution<int> die(0, 99);
    std::string raw;
    int records = 0, last = 0, form = 0;
    for (; records < 6000; ++records) {
        int roll = die(random);
        if (roll < 8)
            last = die(random) % 6;
        else if (roll < 30)
            last = 0;
        if (roll == 99)
            form = die(random) % 3;
        char text[160];
        int t = 2 * records;
        std::snprintf(text, sizeof text, forms[form], 240 + die(random) % 10, t / 3600 % 24,
                      t / 60 % 60, t % 60, die(random) % 3, lasts[last]);
        raw += text;
    }
    compare(raw, records + 2);
    EXPECT_EQ(last_result, -1);
    compare(raw, records + 2, monitor_log_field(2) | monitor_log_field(7));
    EXPECT_EQ(last_result, -1);
}

// The forms the log generator writes for the benchmarks, read through.
class GeneratorForm : public RecordReader, public ::testing::WithParamInterface<const char*> {};

TEST_P(GeneratorForm, ReadsThroughAsTheFormattedReadDoes) {
    ProgramOptions options;
    options.args = {"--records", "4000", "--form", GetParam(), dir.file("form.lst")};
    ProgramRun run = run_program("make_monitor_log", options);
    ASSERT_EQ(run.status, 0) << run.err;
    std::FILE* f = std::fopen(dir.file("form.lst").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string raw;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        raw.append(buffer, n);
    std::fclose(f);
    compare(raw, 1000000);
    EXPECT_EQ(last_result, -1);
}

INSTANTIATE_TEST_SUITE_P(Forms, GeneratorForm,
                         ::testing::Values("plain", "decimals", "percent", "exponents", "signs",
                                           "tabs"));

// ---- a log whose records seldom have a kept shape ----
//
// After many records in a row of no kept shape, the reader reads a record
// without its scanner when it is simple (ten fields of digits and points
// within their widths, the time any text), and leaves any other to the
// scanner. Each record of the table below stands at or just beyond one of
// those limits, after enough varied records that it is read so; it must
// read as the formatted read reads it wherever it stands in the file, with
// all fields or some asked for.

// The i-th to the (i + count - 1)-th records of a varied log: values of
// every size and decimals within the fields' widths. No two of the first
// ninety have their first and third fields of the same lengths and as many
// decimals in their last, so none of them has the shape of another.
// (long_tenths: in every other run of seven records, a first field of five
// digits, tenth fields of 12 to 17 decimals, and some white space after
// them, so that about half of those records run on beyond 64 bytes.)
std::string varied_records(std::mt19937& random, int first, int count, bool long_tenths = false) {
    std::uniform_int_distribution<int> die(0, 9);
    auto digits = [&](int n) {
        std::string s;
        for (int k = 0; k < n; ++k)
            s += static_cast<char>('0' + (k == 0 && n > 1 ? 1 + die(random) % 9 : die(random)));
        return s;
    };
    auto fraction = [&](int n) {
        std::string s;
        for (int k = 0; k < n; ++k)
            s += static_cast<char>('0' + die(random));
        return s;
    };
    // A real of 1 to width bytes, with a point inside in some.
    auto real = [&](int width) {
        int n = 1 + die(random) % width;
        if (n < 3 || die(random) < 4)
            return digits(n);
        int before = 1 + die(random) % (n - 2);
        return digits(before) + "." + fraction(n - before - 1);
    };
    std::string raw;
    for (int i = first; i < first + count; ++i) {
        char time_text[16];
        int t = 21600 + 2 * i;
        std::snprintf(time_text, sizeof time_text, "%02d:%02d:%02d", t / 3600 % 24, t / 60 % 60,
                      t % 60);
        bool running_on = long_tenths && i / 7 % 2;
        raw += digits(running_on ? 5 : 1 + i % 5) + " " + time_text + " " + digits(1 + i / 5 % 3) +
               " " + digits(1 + die(random) % 3) + " " + digits(1 + die(random) % 3) + " " +
               real(4) + " " + digits(1 + die(random) % 8) + " " + real(5) + " " + real(5) + " " +
               digits(1 + die(random) % 2) + "." +
               fraction(running_on ? 12 + die(random) % 6 : 1 + i / 15 % 6) +
               std::string(running_on ? die(random) % 8 : 0, ' ') +
               (die(random) < 7 ? "\r\n" : "\n");
    }
    return raw;
}

struct SimpleCase {
    const char* name;
    std::string bytes;
};

// The usual record with the given text for the field n (1 to 10); with
// split, the text reads as two fields (it is a byte longer than its width,
// or has a point that ends an integer or a second point) and the last field
// is left out, so that the formatted read still reads ten fields up to the
// record's end.
std::string usual_but(int n, const std::string& text, bool split = false) {
    const char* const fields[] = {"248", "06:00:00", "321",   "199",   "221",
                                  "266", "0",        "98.31", "75.43", "1.0147"};
    std::string s;
    for (int i = 1; i <= (split ? 9 : 10); ++i)
        s += (i > 1 ? " " : "") + (i == n ? text : std::string(fields[i - 1]));
    return s + "\r\n";
}

// The usual record's fields, then white space up to the length (the next
// record's first byte the length-th byte).
std::string usual_of_length(std::size_t length) {
    std::string s = "248 06:00:00 321 199 221 266 0 98.31 75.43 1.0147";
    return s + std::string(length - 2 - s.size(), ' ') + "\n";
}

// A record of long fields, its last as long as makes the record (with its
// line end and the next record's first byte) the length.
std::string long_of_length(std::size_t length) {
    std::string s = "12345678 06:00:00 321 199 221 26.6 12345678 98.31 75.43 1.";
    return s + std::string(length - 2 - s.size(), '7') + "\n";
}

// A record whose tenth field (first at its 57th byte) runs on beyond its
// first 64 bytes, followed by after and then the next record.
std::string tenth_across(const std::string& tenth, const std::string& after = "\r\n") {
    return "12345678 06:00:00 321 199 221 26.6 12345678 98.31 75.43 " + tenth + after;
}

const SimpleCase simple_cases[] = {
    {"usual", usual_but(0, "")},
    // Each field of a width at it, and one byte beyond it.
    {"first_of_8", usual_but(1, "12345678")},
    {"first_of_9", usual_but(1, "123456789")},
    {"third_of_3", usual_but(3, "999")},
    {"third_of_4", usual_but(3, "3210", true)},
    {"fourth_of_4", usual_but(4, "1990", true)},
    {"fifth_of_4", usual_but(5, "2210", true)},
    {"sixth_of_4", usual_but(6, "2661")},
    {"sixth_of_4_pointed", usual_but(6, "26.6")},
    {"sixth_of_5", usual_but(6, "26612", true)},
    {"sixth_of_5_pointed", usual_but(6, "266.1", true)},
    {"sixth_of_5_point_last", usual_but(6, "2661.", true)},
    {"seventh_of_8", usual_but(7, "87654321")},
    {"seventh_of_9", usual_but(7, "987654321")},
    {"eighth_of_5", usual_but(8, "98314")},
    {"eighth_of_6", usual_but(8, "98.314", true)},
    {"eighth_of_6_unpointed", usual_but(8, "983145", true)},
    {"ninth_of_5", usual_but(9, "7.543")},
    {"ninth_of_6", usual_but(9, "75.431", true)},
    {"tenth_of_16", usual_but(10, "1.01470000000001")},
    {"tenth_of_16_unpointed", usual_but(10, "1014700000000001")},
    {"tenth_of_17", usual_but(10, "1.014700000000001")},
    {"tenth_of_17_unpointed", usual_but(10, "10147000000000001")},
    // Points where none may stand, or two.
    {"point_in_first", usual_but(1, "24.8")},
    {"point_after_first", usual_but(1, "248.")},
    {"point_in_third", usual_but(3, "3.1")},
    {"point_in_fourth", usual_but(4, "1.9")},
    {"point_in_fifth", usual_but(5, "2.1", true)},
    {"point_in_seventh", usual_but(7, "0.5", true)},
    {"two_points_in_sixth", usual_but(6, "1.2.")},
    {"two_points_in_eighth", usual_but(8, "9.8.3", true)},
    {"two_points_in_ninth", usual_but(9, "7.5.4", true)},
    {"two_points_in_tenth", usual_but(10, "1.0.47")},
    {"points_side_by_side", usual_but(8, "9..83", true)},
    {"lone_point_in_sixth", usual_but(6, ".")},
    {"lone_point_in_tenth", usual_but(10, ".")},
    {"lone_point_first", usual_but(1, ".")},
    {"sixth_starting_with_a_point", usual_but(6, ".5")},
    {"eighth_starting_with_a_point", usual_but(8, ".5")},
    {"tenth_starting_with_a_point", usual_but(10, ".5")},
    {"sixth_ending_with_a_point", usual_but(6, "5.")},
    {"eighth_ending_with_a_point", usual_but(8, "98.")},
    {"tenth_ending_with_a_point", usual_but(10, "5.")},
    // Values: zeros, leading zeros, the point at each place of the first
    // eight bytes and beyond them, a tie between two floats and just above.
    {"zeros", "0 0 0 0 0 0 0 0 0 0\n"},
    {"leading_zeros", "00000248 06:00:00 007 000 099 0.05 0000 00.01 000.0 00001.5\n"},
    {"tenth_pointed_after_7", usual_but(10, "1234567.12345678")},
    {"tenth_pointed_after_8", usual_but(10, "12345678.1234567")},
    {"tenth_pointed_after_9", usual_but(10, "123456789.123456")},
    {"tenth_pointed_after_15", usual_but(10, "123456789012345.")},
    {"tenth_small", usual_but(10, "0.00000000000001")},
    {"tenth_on_a_tie", usual_but(10, "16777217")},
    {"tenth_above_a_tie", usual_but(10, "16777217.0000001")},
    // Time texts: of 7, 8 and 9 bytes, and of any bytes but white space.
    {"time_of_7", usual_but(2, "6:00:00")},
    {"time_of_1", usual_but(2, "t")},
    {"time_of_9", usual_but(2, "06:00:001", true)},
    {"time_with_a_nul", usual_but(2, "06:\0:00"s)},
    {"time_of_nuls", usual_but(2, "\0\0\0\0\0\0\0\0"s)},
    {"time_above_ascii", usual_but(2, "\x82\xa0\x82\xa2\x80\xff\x7f\x85")},
    {"time_with_control_bytes", usual_but(2, "06\x01\x1b\x08\x0e\x1f\x30")},
    {"time_with_a_point", usual_but(2, "06:00.00")},
    {"time_with_two_points", usual_but(2, "06.00.00")},
    {"time_starting_with_a_point", usual_but(2, ".6:00:00")},
    {"time_of_digits", usual_but(2, "06000000")},
    {"time_with_letters_and_signs", usual_but(2, "-6:0e+x.")},
    // Other bytes in the numbers.
    {"nul_in_fifth", usual_but(5, "22\0"s)},
    {"letter_in_third", usual_but(3, "3a1")},
    {"colon_in_seventh", usual_but(7, "0:5")},
    // White space between the fields and after the record.
    {"tabs", "248\t06:00:00\t321\t199\t221\t266\t0\t98.31\t75.43\t1.0147\t\r\n"},
    {"several_spaces", "248   06:00:00  321 199    221 266 0 98.31 75.43  1.0147   \r\n"},
    {"lf", "248 06:00:00 321 199 221 266 0 98.31 75.43 1.0147\n"},
    {"cr_lf_between_fields", "248\r\n06:00:00 321\r\n199 221 266 0 98.31 75.43 1.0147\r\n"},
    {"lone_cr", "248 06:00:00 321 199\r221 266 0 98.31 75.43 1.0147\r"},
    {"every_blank", "248\v06:00:00\f321 \t\n\v\f\r199\t221 266 0 98.31\f75.43\v1.0147\v\f\n"},
    {"on_two_lines", "248 06:00:00 321 199 221\n266 0 98.31 75.43 1.0147\n\n\n"},
    // What only the scanner reads: signs, exponents, hexadecimal, words.
    {"minus_first", usual_but(1, "-248")},
    {"plus_first", usual_but(1, "+248")},
    {"minus_third", usual_but(3, "-32")},
    {"minus_sixth", usual_but(6, "-2.6")},
    {"plus_tenth", usual_but(10, "+1.0147")},
    {"sign_alone", usual_but(9, "-")},
    {"exponent_sixth", usual_but(6, "3e2")},
    {"exponent_eighth", usual_but(8, "1E+5")},
    {"exponent_tenth", usual_but(10, "1.0147e-03")},
    {"exponent_cut", usual_but(10, "1.0147e")},
    {"hexadecimal_seventh", usual_but(7, "0x10")},
    {"hexadecimal_tenth", usual_but(10, "0x1.8p3")},
    {"hexadecimal_cut", usual_but(8, "0x")},
    {"infinity_tenth", usual_but(10, "inf")},
    {"infinity_sixth", usual_but(6, "-INF")},
    {"not_a_number_ninth", usual_but(9, "nan")},
    // The record with the next record's first byte of 63, 64 and 65 bytes
    // (the 64th the last that is looked at), and longer.
    {"length_63", usual_of_length(63)},
    {"length_64", usual_of_length(64)},
    {"length_65", usual_of_length(65)},
    {"length_100", usual_of_length(100)},
    {"long_fields_63", long_of_length(63)},
    {"long_fields_64", long_of_length(64)},
    {"long_fields_65", long_of_length(65)},
    {"length_96", usual_of_length(96)},
    {"length_97", usual_of_length(97)},
    // The tenth field up to its nineteen bytes (nineteen digits), and beyond.
    {"tenth_of_18", usual_but(10, "1.0147000000000001")},
    {"tenth_of_19", usual_but(10, "1.01470000000000001")},
    {"tenth_of_19_unpointed", usual_but(10, "9999999999999999999")},
    {"tenth_of_20", usual_but(10, "1.014700000000000001")},
    {"tenth_of_20_unpointed", usual_but(10, "18446744073709551617")},
    // The tenth field across the 64th byte: ending at it, a byte and more
    // beyond it, up to its nineteen bytes and one more; what the part beyond
    // may not hold; white space after it that runs on far.
    {"tenth_to_the_64th", tenth_across("1.777777")},
    {"tenth_a_byte_beyond", tenth_across("1.7777777")},
    {"tenth_of_19_across", tenth_across("1.77777777777777777")},
    {"tenth_of_20_across", tenth_across("1.777777777777777777")},
    {"tenth_of_19_digits_across", tenth_across("9223372036854775809")},
    {"tenth_pointed_beyond", tenth_across("12345678.5")},
    {"tenth_with_a_letter_beyond", tenth_across("1.777777x7")},
    {"tenth_with_a_nul_beyond", tenth_across("1.7777777\0"s)},
    {"tenth_across_then_a_tab", tenth_across("1.77777777", "\t\n")},
    {"tenth_across_then_far", tenth_across("1.77777777", std::string(25, ' ') + "\n")},
    {"tenth_across_then_too_far", tenth_across("1.77777777", std::string(30, ' ') + "\n")},
    {"tenth_across_exponent", tenth_across("1.7777777e5")},
    {"tenth_ending_at_the_63rd_then_far", tenth_across("1.77777", std::string(20, ' ') + "\n")},
};

// The masks of the usual graphs, kind 1's first.
const unsigned some_masks[] = {monitor_log_field(2) | monitor_log_field(7),
                               monitor_log_field(2) | monitor_log_field(10),
                               monitor_log_field(2) | monitor_log_field(3) | monitor_log_field(4) |
                                   monitor_log_field(8) | monitor_log_field(10)};

class VariedLog : public RecordReader {
  protected:
    VariedLog() {
        std::mt19937 random(1117);
        before = varied_records(random, 0, records_before);
        after = varied_records(random, records_before + 3, records_after);
        bridge = varied_records(random, records_before, 3);
    }

    // The record after the varied ones and before more of them; at a place of
    // the file (from 0: right after them), after white space and three more
    // varied records.
    std::string log_of(const std::string& record, std::size_t at = 0) const {
        if (at == 0)
            return before + record + after;
        std::size_t blanks = at - before.size() - bridge.size();
        return before + std::string(blanks, ' ') + bridge + record + after;
    }

    // The reads up to the record's in log_of(record, at).
    static int reads_to(std::size_t at) { return records_before + (at == 0 ? 1 : 4); }

    // Reads the log with only fields converted, reads times, beside the
    // formatted read of all of them; then after(log, reference, mine,
    // theirs).
    template <class After>
    void read_with_fields(const std::string& raw, int reads, unsigned fields, After after) {
        write_file(dir.file("left.lst"), raw);
        write_file(dir.file("reference"), text_mode(raw));
        MonitorLog log;
        ASSERT_TRUE(open_monitor_log(&log, "a:LEFT.LST"));
        monitor_log_set_fields(&log, fields);
        std::FILE* f = std::fopen(dir.file("reference").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        MonitorRecord mine = starting_record(), theirs = starting_record();
        for (int i = 0; i < reads; ++i)
            ASSERT_EQ(read_monitor_record(&log, &mine), reference_read(f, &theirs)) << "read " << i;
        after(&log, f, &mine, &theirs);
        std::fclose(f);
        close_monitor_log(&log);
    }

    // Reads the log with only fields converted, reads times, then the
    // fields left: the record must be what reads of all fields leave.
    void converts_left(const std::string& raw, int reads, unsigned fields) {
        read_with_fields(
            raw, reads, fields,
            [&](MonitorLog* log, std::FILE*, MonitorRecord* mine, const MonitorRecord* theirs) {
                EXPECT_TRUE(monitor_log_convert_left(log, mine));
                EXPECT_EQ(describe(*mine), describe(*theirs))
                    << "after " << reads << ", fields " << fields;
                EXPECT_EQ(std::memcmp(mine->time_text, theirs->time_text, sizeof mine->time_text),
                          0);
            });
    }

    // Enough that the records after them are read as those of a log whose
    // records seldom have a kept shape.
    static constexpr int records_before = 40;
    // Enough that the file goes on for more than near_the_end bytes after
    // a record that stands that far from the block's end.
    static constexpr int records_after = 30;
    static constexpr int all_reads = 100; // up to the end of every log
    std::string before, bridge, after;
};

// The record amid the varied ones, and where the file ends: after its line
// end, at its last field, before a Ctrl-Z.
TEST_F(VariedLog, AgreesOnRecordsAfterThemWhereverTheFileEnds) {
    for (const SimpleCase& c : simple_cases) {
        std::string bare = c.bytes.substr(0, c.bytes.find_last_not_of(" \t\n\v\f\r") + 1);
        const std::pair<const char*, std::string> logs[] = {
            {"amid", log_of(c.bytes)},
            {"last", before + c.bytes},
            {"last_without_line_end", before + bare},
            {"before_ctrl_z", before + c.bytes + "\x1a" + after},
            {"ctrl_z_after_the_last_field", before + bare + "\x1a" + after},
        };
        for (const auto& [where, raw] : logs) {
            SCOPED_TRACE(std::string(c.name) + ", " + where);
            compare(raw, all_reads);
            for (unsigned fields : some_masks)
                compare(raw, all_reads, fields);
            if (HasFatalFailure())
                return;
        }
    }
}

// The record with the block's end before it, after its first byte, amid
// it, about its last field's last byte, and after its white space before
// and after the next record's first byte; and, with fields asked for, where
// the record's first byte is just as far from the block's end as a record
// may be for a read that does not read on, and one byte farther. A few
// records with the block's end at each of their bytes.
TEST_F(VariedLog, AgreesOnRecordsAfterThemAcrossTheBlockEnd) {
    const std::size_t block = monitor_log_block_size;
    for (const SimpleCase& c : simple_cases) {
        std::size_t size = c.bytes.size();
        std::size_t bare = c.bytes.find_last_not_of(" \t\n\v\f\r") + 1;
        for (std::size_t in :
             {std::size_t{0}, std::size_t{1}, size / 2, bare - 1, bare, bare + 1, size, size + 1}) {
            SCOPED_TRACE(std::string(c.name) + ", the block's end after " + std::to_string(in));
            compare(log_of(c.bytes, block - in), all_reads);
            if (in == size / 2 || in == bare)
                compare(log_of(c.bytes, block - in), all_reads, some_masks[0]);
            if (HasFatalFailure())
                return;
        }
        for (std::size_t at : {block - near_the_end, block - near_the_end + 1}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(at));
            for (unsigned fields : some_masks)
                compare(log_of(c.bytes, at), all_reads, fields);
            if (HasFatalFailure())
                return;
        }
    }
    const std::string swept[] = {
        usual_but(0, ""), usual_of_length(64), long_of_length(64),
        usual_but(2, "\0\0\0\0\0\0\0\0"s),
        "248\v06:00:00\f321 \t\n\v\f\r199\t221 266 0 98.31 75.43\v1.0147\n"};
    for (const std::string& record : swept)
        for (std::size_t at = block - record.size() - 2; at <= block + 1; ++at) {
            SCOPED_TRACE(printable(record) + " at " + std::to_string(at));
            compare(log_of(record, at), all_reads);
            if (HasFatalFailure())
                return;
        }
}

// The fields not asked for, converted after the reads, are those that
// reads of all fields give: after the record (read without the scanner, or
// left to it) and after the whole log, wherever in the block the record
// stands.
TEST_F(VariedLog, ConvertsTheFieldsLeftOfRecordsAfterThem) {
    const std::size_t block = monitor_log_block_size;
    for (const SimpleCase& c : simple_cases)
        for (std::size_t at : {std::size_t{0}, block - near_the_end - 1, block - near_the_end + 1,
                               block - c.bytes.size() / 2}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(at));
            std::string raw = log_of(c.bytes, at);
            for (unsigned fields : some_masks)
                for (int stop : {reads_to(at), all_reads})
                    converts_left(raw, stop, fields);
            if (HasFatalFailure())
                return;
        }
}

// A long varied log, over several blocks, reads the same with simple
// records and with the scanner alone; and one of runs of records that run
// on beyond their first 64 bytes and of records that do not, each read
// first the way the one before was.
TEST_F(VariedLog, AgreesOnALongOneWithOrWithoutSimpleRecords) {
    std::mt19937 random(2718);
    for (bool long_tenths : {false, true}) {
        std::string raw = varied_records(random, 0, 2500, long_tenths);
        for (bool simple : {true, false}) {
            simple_records = simple;
            SCOPED_TRACE(std::string(long_tenths ? "long tenth fields, " : "") +
                         (simple ? "simple records" : "the scanner alone"));
            compare(raw, 2502);
            for (unsigned fields : some_masks)
                compare(raw, 2502, fields);
            if (HasFatalFailure())
                return;
        }
    }
}

// A varied log whose usual records are read ahead, in runs of them, some
// records among them with time texts of other lengths (which end a run): a
// graph's reads that stop at any record of a run leave the fields left as
// reads of all fields would; fields asked for anew after any record are
// converted from the next read on.
TEST_F(VariedLog, StopsOrAsksAnewAnywhereInRecordsReadAhead) {
    std::mt19937 random(4099);
    for (bool long_tenths : {false, true}) {
        std::string raw = varied_records(random, 0, 260, long_tenths);
        // Every 23rd record's time without its first digit, and every 37th
        // one's a single character.
        int line = 0;
        for (std::size_t at = 0; at < raw.size(); at = raw.find('\n', at) + 1, ++line) {
            std::size_t time = raw.find(' ', at) + 1;
            if (line % 23 == 5)
                raw.erase(time, 1);
            else if (line % 37 == 7)
                raw.replace(time, 8, "t");
        }
        SCOPED_TRACE(long_tenths ? "long tenth fields" : "short tenth fields");
        const unsigned usual = monitor_log_field(2) | monitor_log_field(7);
        for (int stop = records_before; stop < 200; ++stop)
            converts_left(raw, stop, usual);
        for (int stop = records_before; stop < 200; stop += 3)
            read_with_fields(
                raw, stop, usual,
                [&](MonitorLog* log, std::FILE* f, MonitorRecord* mine, MonitorRecord* theirs) {
                    monitor_log_set_fields(log, monitor_log_all_fields);
                    for (int i = stop; i < stop + 40; ++i) {
                        ASSERT_EQ(read_monitor_record(log, mine), reference_read(f, theirs));
                        ASSERT_EQ(describe(*mine), describe(*theirs))
                            << "read " << i << " after " << stop;
                    }
                });
        if (HasFatalFailure())
            return;
    }
}

// ---- the running mean ----

struct MeanCase {
    TimeOfDay times[5];
    float values[5];
    float mean;
};

class WeightedWindowMean : public ::testing::TestWithParam<MeanCase> {};

TEST_P(WeightedWindowMean, WeighsByDistanceFromTheMiddle) {
    MeanWindow w;
    for (int i = 0; i < 5; ++i) {
        w.times[i] = GetParam().times[i];
        w.values[i] = GetParam().values[i];
    }
    MeanWindow before = w;
    float mean = -1.0f;
    weighted_window_mean(&w, &mean);
    EXPECT_FLOAT_EQ(mean, GetParam().mean);
    EXPECT_EQ(std::memcmp(&w, &before, sizeof w), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, WeightedWindowMean,
    ::testing::Values(MeanCase{{0, 10, 20, 30, 40}, {0, 0, 10, 0, 0}, 4.857142f},
                      MeanCase{{0, 10, 20, 30, 40}, {1, 2, 3, 4, 5}, 3.0f},
                      MeanCase{{0, 10, 20, 30, 100}, {1, 2, 3, 4, 5}, 3.1208055f},
                      MeanCase{{7, 7, 7, 7, 7}, {1, 2, 3, 4, 5}, 3.0f},
                      MeanCase{{0, 3, 50, 51, 400}, {2.5f, 2.5f, 2.5f, 2.5f, 2.5f}, 2.5f},
                      MeanCase{{9, 0, 10, 20, 11}, {1, 2, 3, 4, 5}, 3.0f}));

TEST(WeightedWindowMeanDetail, ComputesInSinglePrecision) {
    // Evenly spaced: W is the sum of the coefficients over 20, 10, 10, 10, 20.
    MeanWindow w{{0, 10, 20, 30, 40}, {0, 0, 10, 0, 0}};
    float mean;
    weighted_window_mean(&w, &mean);
    float c0 = -6.0f / 17.0f, c1 = 12.0f / 17.0f;
    float weights[5] = {c0 / 20.0f, c1 / 10.0f, 1.0f / 10.0f, c1 / 10.0f, c0 / 20.0f};
    float sum = 0.0f;
    for (float x : weights)
        sum += x;
    EXPECT_EQ(sum, 0.20588237f);
    EXPECT_EQ(mean, (10.0f * weights[2]) / sum);
    EXPECT_EQ(mean_coefficients[0], -0.3529411852359772f);
    EXPECT_EQ(mean_coefficients[1], 0.7058823704719543f);
}

TEST(WeightedWindowMeanDetail, WeightSumZeroIsNotFinite) {
    // Records out of time order at distances 12, 41, 41, 41, 12 from the
    // middle cancel the weights exactly in single precision.
    MeanWindow w{{88, 141, 100, 59, 112}, {1, 2, 3, 4, 5}};
    float mean = 0.0f;
    weighted_window_mean(&w, &mean);
    EXPECT_FALSE(std::isfinite(mean));
}

// Windows one after another, each the same as weighted_window_mean's to the
// bit: weights kept for windows at the same offsets from the middle, with
// other values and other middle times, and worked out again when the offset
// of any one place changes, also where the distances stay (the mirror image).
TEST(WeightedWindowMeanKept, GivesTheMeanOfEveryWindow) {
    constexpr TimeOfDay top = std::numeric_limits<TimeOfDay>::max();
    constexpr TimeOfDay bottom = std::numeric_limits<TimeOfDay>::min();
    const MeanWindow windows[] = {
        // At the offsets of a zeroed MeanWeights, which holds no weights.
        {{5, 5, 5, 5, 5}, {1, 2, 3, 4, 5}},
        {{0, 2, 4, 6, 8}, {1, 2, 3, 4, 5}},
        {{2, 4, 6, 8, 10}, {5, 1, 4, 1, 5}},
        {{100, 102, 104, 106, 108}, {-3, 0.5f, 9, 2, 1e30f}},
        {{1, 4, 6, 8, 10}, {1, 2, 3, 4, 5}},
        {{2, 4, 6, 8, 10}, {1, 2, 3, 4, 5}},
        {{2, 3, 6, 8, 10}, {1, 2, 3, 4, 5}},
        {{2, 4, 6, 8, 10}, {1, 2, 3, 4, 5}},
        {{2, 4, 6, 7, 10}, {1, 2, 3, 4, 5}},
        {{2, 4, 6, 8, 10}, {1, 2, 3, 4, 5}},
        {{2, 4, 6, 8, 11}, {1, 2, 3, 4, 5}},
        {{10, 8, 6, 4, 2}, {1, 2, 3, 4, 5}},
        {{7, 7, 7, 7, 7}, {1, 2, 3, 4, 5}},
        {{8, 8, 8, 8, 8}, {2, 2, 2, 2, 2}},
        {{88, 141, 100, 59, 112}, {1, 2, 3, 4, 5}},
        {{top - 3, top - 1, top, bottom, bottom + 2}, {1, 2, 3, 4, 5}},
        {{top - 2, top, bottom, bottom + 2, bottom + 4}, {1, 2, 3, 4, 5}},
        {{bottom, 0, top, -1, 1}, {1, 2, 3, 4, 5}},
        {{0, 2, 4, 6, 8}, {std::numeric_limits<float>::quiet_NaN(), 2, 3, 4, 5}},
        {{0, 2, 4, 6, 8}, {1, 2, 3, 4, 5}},
    };
    MeanWeights kept{};
    for (const MeanWindow& w : windows) {
        float want, got;
        weighted_window_mean(&w, &want);
        weighted_window_mean_kept(&w, &kept, &got);
        EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0)
            << w.times[0] << " " << w.times[1] << " " << w.times[2] << " " << w.times[3] << " "
            << w.times[4] << ": " << want << ", not " << got;
    }
}

// Records one after another, as the record loop takes them: each window the
// one before shifted with a new time, its mean the same as
// weighted_window_mean's to the bit: evenly spaced runs, a step that changes,
// an uneven gap, equal times, and a run across the wrap of the times.
TEST(NextWindowMeanKept, GivesTheMeanOfEveryShiftedWindow) {
    constexpr TimeOfDay top = std::numeric_limits<TimeOfDay>::max();
    constexpr TimeOfDay bottom = std::numeric_limits<TimeOfDay>::min();
    const TimeOfDay times[] = {
        0,       2,       4,       6,      8,          10,         12,         14,        17, 20,
        23,      26,      29,      30,     32,         34,         36,         36,        36, 36,
        36,      36,      38,      40,     39,         41,         43,         45,        47, 49,
        top - 5, top - 3, top - 1, bottom, bottom + 2, bottom + 4, bottom + 6, bottom + 8};
    MeanWindow window{};
    MeanWeights kept{};
    int taken = 0;
    for (TimeOfDay t : times) {
        float value = static_cast<float>(taken * 7 % 11) - 2.5f;
        if (taken < 4) {
            window.times[taken] = t;
            window.values[taken] = value;
            ++taken;
            continue;
        }
        window.times[4] = t;
        window.values[4] = value;
        float want, got;
        weighted_window_mean(&window, &want);
        next_window_mean_kept(&window, &kept, &got);
        EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0)
            << window.times[0] << " " << window.times[1] << " " << window.times[2] << " "
            << window.times[3] << " " << window.times[4] << ": " << want << ", not " << got;
        shift_mean_window(&window);
        ++taken;
    }
}

TEST(ShiftMeanWindow, MovesPlacesOneToFourDown) {
    MeanWindow w{{1, 2, 3, 4, 5}, {10, 20, 30, 40, 50}};
    shift_mean_window(&w);
    TimeOfDay times[5] = {2, 3, 4, 5, 5};
    float values[5] = {20, 30, 40, 50, 50};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(w.times[i], times[i]);
        EXPECT_EQ(w.values[i], values[i]);
    }
}

// ---- field sources ----

TEST(FieldSources, DefaultTakesFieldsEightAndNine) {
    FieldSources s;
    std::string message;
    ASSERT_TRUE(parse_field_sources(fields_default, &s, message));
    EXPECT_EQ(s.of[CENTRAL_INTENSITY].field, 8);
    EXPECT_EQ(s.of[LOCAL_INTENSITY].field, 9);
    EXPECT_EQ(s.of[RADIUS].kind, NO_SOURCE);
    EXPECT_EQ(s.of[CENTRE_X].kind, NO_SOURCE);
    EXPECT_EQ(s.of[CENTRE_Y].kind, NO_SOURCE);
}

TEST(FieldSources, ReadsPairsAndConstants) {
    FieldSources s;
    std::string message;
    ASSERT_TRUE(parse_field_sources(
        " radius=f10,centre_x=200 , centre_y=-2.5e1  local_intensity=f1", &s, message));
    EXPECT_EQ(s.of[RADIUS].field, 10);
    EXPECT_EQ(s.of[CENTRE_X].kind, CONSTANT);
    EXPECT_EQ(s.of[CENTRE_X].constant, 200.0f);
    EXPECT_EQ(s.of[CENTRE_Y].constant, -25.0f);
    EXPECT_EQ(s.of[LOCAL_INTENSITY].field, 1);
    EXPECT_EQ(s.of[CENTRAL_INTENSITY].kind, NO_SOURCE);
    ASSERT_TRUE(parse_field_sources("", &s, message));
    for (const QuantitySource& q : s.of)
        EXPECT_EQ(q.kind, NO_SOURCE);
}

// Each program's record keeps what its own read of FLAREPLOT_FIELDS gave:
// the setting reads into the record it is handed, not into the device.
TEST(FieldSources, EachProgramRecordKeepsWhatItsReadGave) {
    SettingSource first, second;
    first.set("FLAREPLOT_FIELDS", "radius=f5");
    second.set("FLAREPLOT_FIELDS", "radius=2.5 centre_x=f3");
    SettingsOutcome a = read_device_settings(field_sources_device, first);
    SettingsOutcome b = read_device_settings(field_sources_device, second);
    ASSERT_TRUE(a.ok) << a.why;
    ASSERT_TRUE(b.ok) << b.why;
    EXPECT_EQ(a.program.fields.of[RADIUS].kind, RECORD_FIELD);
    EXPECT_EQ(a.program.fields.of[RADIUS].field, 5);
    EXPECT_EQ(a.program.fields.of[CENTRE_X].kind, NO_SOURCE);
    EXPECT_EQ(b.program.fields.of[RADIUS].kind, CONSTANT);
    EXPECT_EQ(b.program.fields.of[RADIUS].constant, 2.5f);
    EXPECT_EQ(b.program.fields.of[CENTRE_X].field, 3);
    SettingsOutcome refused = read_device_settings(field_sources_device, [] {
        SettingSource s;
        s.set("FLAREPLOT_FIELDS", "radius=f11");
        return s;
    }());
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.failed, "FLAREPLOT_FIELDS");
}

TEST(FieldSources, RefusesMalformedValues) {
    const char* const bad[] = {
        "radius",     "radius=",   "radius=f0", "radius=f11",          "radius=f01",
        "radius=g1",  "radius=1x", "size=f1",   "radius=f1 radius=f2", "radius=inf",
        "radius=nan", "=f1",       "Radius=f1", "radius==f1"};
    for (const char* value : bad) {
        FieldSources s;
        s.of[RADIUS].field = 99;
        std::string message;
        EXPECT_FALSE(parse_field_sources(value, &s, message)) << value;
        EXPECT_FALSE(message.empty()) << value;
        EXPECT_EQ(s.of[RADIUS].field, 99) << value;
    }
}

// A constant is any decimal number that strtod reads whole, at any length;
// the value it gives is rounded to single precision.
TEST(FieldSources, TakesNumbersOfAnyLength) {
    struct Case {
        std::string text;
        float value;
    };
    const Case cases[] = {
        {std::string(400, '0') + "12.5", 12.5f},
        {"0." + std::string(300, '0') + "125e302", 12.5f},
        {"-" + std::string(70, '3') + "e-69", -3.3333333f},
        {"+.5", 0.5f},
        {"1e-60", 0.0f},
        {"3.4e38", 3.4e38f},
    };
    for (const Case& c : cases) {
        FieldSources s;
        std::string message;
        ASSERT_TRUE(parse_field_sources(("centre_y=" + c.text).c_str(), &s, message))
            << c.text << ": " << message;
        EXPECT_EQ(s.of[CENTRE_Y].kind, CONSTANT) << c.text;
        EXPECT_FLOAT_EQ(s.of[CENTRE_Y].constant, c.value) << c.text;
    }
}

// Each refusal names what it refused, whole, however long.
TEST(FieldSources, RefusalsQuoteWhatTheyRefuseWhole) {
    const std::string long_name(200, 'r');
    const std::string long_source = "1" + std::string(200, '0') + "x";
    const std::pair<std::string, std::string> cases[] = {
        {"radius=f5 " + long_name, "'" + long_name + "' is not name=source"},
        {long_name + "=f1", "'" + long_name +
                                "' is not central_intensity, local_intensity, radius, centre_x or "
                                "centre_y"},
        {"radius=" + long_source, "radius: '" + long_source + "' is not f1 to f10 or a number"},
        {"radius=1e39", "radius: '1e39' is too large for a constant (at most about 3.4e38)"},
        {"radius=-1e400", "radius: '-1e400' is too large for a constant (at most about 3.4e38)"},
        {"radius=f5,radius=f6", "radius is given twice"},
        {"radius= 5", "radius: '' is not f1 to f10 or a number"},
        {"radius=0x10", "radius: '0x10' is not f1 to f10 or a number"},
        {"radius=\n5", "radius: '\n5' is not f1 to f10 or a number"},
    };
    for (const auto& [value, expected] : cases) {
        FieldSources s;
        std::string message;
        EXPECT_FALSE(parse_field_sources(value.c_str(), &s, message)) << value;
        EXPECT_EQ(message, expected);
    }
}

TEST(FieldSources, GivesTheQuantityOfARecord) {
    FieldSources sources;
    std::string message;
    ASSERT_TRUE(parse_field_sources("central_intensity=f2 local_intensity=f7 radius=f6 "
                                    "centre_x=f3 centre_y=12.5",
                                    &sources, message));
    MonitorRecord r = starting_record();
    std::strcpy(r.time_text, "01:00:10");
    EXPECT_EQ(quantity_value(&sources, CENTRAL_INTENSITY, &r), 3610.0f);
    EXPECT_EQ(quantity_value(&sources, LOCAL_INTENSITY, &r), 77.0f);
    EXPECT_EQ(quantity_value(&sources, RADIUS, &r), 6.5f);
    EXPECT_EQ(quantity_value(&sources, CENTRE_X, &r), 33.0f);
    EXPECT_EQ(quantity_value(&sources, CENTRE_Y, &r), 12.5f);
    EXPECT_TRUE(has_source(&sources, CENTRE_Y));
    ASSERT_TRUE(parse_field_sources(fields_default, &sources, message));
    EXPECT_FALSE(has_source(&sources, RADIUS));
}

// Every field read through the reader of its source, at its own place in the
// record, and a quantity without a source as the reader was asked to read it.
TEST(FieldSources, EachFieldIsReadFromItsPlace) {
    MonitorRecord r = starting_record();
    r.field_1 = -32768;
    std::strcpy(r.time_text, "23:59:58");
    r.pos_x = 32767;
    r.pos_y = -4;
    r.field_5 = 1000;
    r.field_6 = -0.25f;
    r.flare_area = -77;
    r.field_8 = 3.0e38f;
    r.field_9 = -1.5e-40f;
    r.brightness_ratio = std::numeric_limits<float>::infinity();
    const float want[10] = {
        -32768.0f, 86398.0f, 32767.0f, -4.0f,     1000.0f,
        -0.25f,    -77.0f,   3.0e38f,  -1.5e-40f, std::numeric_limits<float>::infinity()};
    FieldSources sources;
    std::string message;
    for (int field = 1; field <= 10; ++field) {
        std::string setting = "radius=f" + std::to_string(field);
        ASSERT_TRUE(parse_field_sources(setting.c_str(), &sources, message));
        EXPECT_EQ(read_quantity(quantity_reader(&sources, RADIUS, -1.0f), &r), want[field - 1])
            << setting;
        EXPECT_EQ(quantity_value(&sources, RADIUS, &r), want[field - 1]) << setting;
        EXPECT_EQ(read_quantity(quantity_reader(&sources, CENTRE_X, -1.0f), &r), -1.0f) << setting;
        EXPECT_EQ(quantity_value(&sources, CENTRE_X, &r), 0.0f) << setting;
    }
    ASSERT_TRUE(parse_field_sources("centre_x=-2.5", &sources, message));
    EXPECT_EQ(read_quantity(quantity_reader(&sources, CENTRE_X, -1.0f), &r), -2.5f);
}

} // namespace
