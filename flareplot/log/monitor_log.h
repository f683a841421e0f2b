// The day's flare-monitor log: its name, its records, and the "hh:mm:ss"
// times of day in them.
//
// A record is ten white-space separated fields, read as the formatted read
// "%d %8s %3d %3d %3d %4f %d %5f %5f %f" reads them: field widths (a sign
// counts toward the width), split fields, fields that were not converted
// keep their values. Integers outside the 16-bit range keep their low 16 bits
// (after the value has been limited to the 64-bit range); reals are rounded
// correctly to single precision.
//
// A log converts the fields asked of it (monitor_log_set_fields; all ten
// unless asked otherwise): every field is still scanned, and a read returns
// the same count, but the fields not asked for keep their values; when the
// reads are done, monitor_log_convert_left gives them the values that reads
// of all fields would have left.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct DosFile;

// Seconds since midnight; no range is enforced.
using TimeOfDay = std::int32_t;

struct MonitorRecord {
    std::int16_t field_1;
    char time_text[9];
    std::int16_t pos_x;
    std::int16_t pos_y;
    std::int16_t field_5;
    float field_6;
    std::int16_t flare_area;
    float field_8;
    float field_9;
    float brightness_ratio;
};

// The longest record whose shape is kept (see RecordShape).
constexpr std::size_t monitor_log_shape_size = 128;
// How many shapes of the records last read a log keeps: a log whose fields
// vary in length now and then (a %g real that drops its trailing zeros)
// has several usual shapes.
constexpr std::size_t monitor_log_shapes = 6;
static_assert(monitor_log_shapes <= 8, "shape_order holds eight places");

// An open log. The block holds the bytes read from the cursor (pos) on, up
// to len; a NUL byte stands after them, and some slack after it lets the
// reader load eight bytes at any place up to that NUL, and sixteen at a
// time the length of a kept shape from any place up to it. The fuzz build
// makes the block small, so that short inputs run into its end and outgrow
// it.
#ifndef MONITOR_LOG_BLOCK_SIZE
#define MONITOR_LOG_BLOCK_SIZE 32768
#endif
constexpr std::size_t monitor_log_block_size = MONITOR_LOG_BLOCK_SIZE;
constexpr std::size_t monitor_log_block_slack = monitor_log_shape_size + 16;
// The longest field that cannot be shortened ("-infinity", "%8s") and a
// shortened one both fit many times over.
static_assert(monitor_log_block_size >= 64);

// Where the scanner found a field of the last record, in bytes from the
// record's first byte.
struct FieldPlace {
    // A number of at most eight bytes: those of its first eight that stand
    // before the point (all of them when no point came).
    std::uint64_t before_point;
    unsigned char text;     // the number after its sign; the text
    unsigned char last;     // the byte that ended the field's scan
    unsigned char next;     // where the reading goes on after the field
    unsigned char digits;   // the number's, on both sides of the point; the text's length
    unsigned char top;      // how they are added up (see digits_top)
    unsigned char fraction; // of them after the point
    unsigned char exponent_digits;
    bool negative;
    bool point;
    bool in_eight;          // the number's digits and point lie in its first eight bytes
    bool exponent;          // a letter e or E came
    bool exponent_negative; // its sign
};

// A record as the scanner read it: its bytes, up to the first one of the
// next record, and its fields' places. A record with the same bytes, where
// only digits stand for its digits, reads the same way, so its fields are
// taken from their places without a scan. Each byte of such a record lies
// in its range: from low to low + span, the byte itself or '0' to '9' (and
// any byte beyond the length). length 0: no shape kept.
struct RecordShape {
    unsigned char length;
    unsigned char next_record; // where the next record starts: the last byte
    bool signs;                // a field has a minus sign
    bool exponents;            // a field has an exponent
    FieldPlace fields[10];
    alignas(16) unsigned char low[monitor_log_shape_size];
    alignas(16) unsigned char span[monitor_log_shape_size];
};
// A power of two, so that a shape is found by a shift.
static_assert(sizeof(RecordShape) == 512);

// The fields a read converts: field n (1 to 10) as bit n - 1.
constexpr unsigned monitor_log_field(int n) {
    return 1u << (n - 1);
}
constexpr unsigned monitor_log_all_fields = 0x3FF;

// A record read ahead by the simple records' reading (simple_record.h),
// which the read of it takes as it is: one read with kind 1's fields (the
// time and the seventh) and no kept shape, its time of eight bytes. Its
// time's bytes, its seventh field, its length up to the next record's first.
struct RecordAhead {
    std::uint64_t time;
    std::int16_t flare_area;
    std::uint16_t length;
};
constexpr unsigned monitor_log_ahead = 64;

struct MonitorLog {
    DosFile* file;
    unsigned fields; // converted by a read (monitor_log_field bits)
    std::size_t pos;
    std::size_t len;
    bool ended;     // no bytes after the block's: the end of the file, a Ctrl-Z or an error
    unsigned reads; // of the file, so far: a record read across one keeps no shape
    // The bytes of the file before the block's first: where a record lies in
    // the file (its line, for a note about it).
    std::uint64_t block_offset;
    // The shapes of the last records of different shapes, tried in the order
    // that the bytes of shape_order give, from its lowest: the places of the
    // shape tried first, ..., of the one kept longest ago and not tried first
    // since (the next replaced).
    RecordShape shapes[monitor_log_shapes];
    std::uint64_t shape_order;
    // The last record of a shape found after the first tried: where the
    // record after it starts, and the shape's place in shapes.
    std::size_t other_shape_next;
    std::size_t other_shape;
    unsigned records_unshaped; // read in a row without a kept shape
    // Whether sixteen shapes have been kept since the log was last regular
    // (a long run of records of kept shapes), how many, and the block place
    // where the last record of no kept shape ended (count_unshaped; moved
    // with the block's bytes, modulo 2^64 where they are gone).
    bool shapes_seldom;
    unsigned shapes_kept;
    std::size_t unshaped_end;
    bool simple_records; // read without the scanner where they can be (simple_record.h)
    // The last simple record ran on beyond its first 64 bytes: the next is
    // read as one that does first.
    bool simple_runs_on;
    // The records read ahead, from ahead_next up to ahead_end: the next
    // reads take them first. None once other fields are asked for.
    unsigned char ahead_next;
    unsigned char ahead_end;
    RecordAhead ahead[monitor_log_ahead];
    // The fields not asked for, as reads of all fields would have left them
    // (for monitor_log_convert_left): those of left_record that left_held
    // says, and over them those of the record at left_at in the block, read
    // whole and of all ten fields (no_record_left: none). left_lost: a
    // record was read across the block's end before they were taken.
    std::size_t left_at;
    unsigned left_held;
    bool left_lost;
    MonitorRecord left_record;
    unsigned char block[monitor_log_block_size + monitor_log_block_slack];
};

constexpr std::size_t no_record_left = ~std::size_t{0};

constexpr std::size_t monitor_log_name_size = 20;

// "a:mf" + yy + mm + dd + ".lst" from a date text "mm/dd/yy"; name has room
// for monitor_log_name_size bytes.
void monitor_log_name(const char* date_text, char* name);

// Opens the log for reading as text (a Ctrl-Z ends it; CR LF and LF line
// ends read the same). False when it cannot be opened.
bool open_monitor_log(MonitorLog* log, const char* name);
void close_monitor_log(MonitorLog* log);

// The fields that the reads from now on convert (monitor_log_field bits;
// other bits are ignored). The others are scanned as before, the count of
// converted fields that a read returns counts them as before, but their
// members of the record are left as they were. open_monitor_log asks for
// all of them.
void monitor_log_set_fields(MonitorLog* log, unsigned fields);

// The fields not asked for since monitor_log_set_fields, converted into
// record as the reads since then would have converted them with all fields
// asked for (record: the one those reads read into). False when that cannot
// be done (a record of many bytes read across the end of the log's block):
// the log must then be read again with all fields.
bool monitor_log_convert_left(MonitorLog* log, MonitorRecord* record);

// One record: the number of fields converted, or -1 when the log ends before
// the first field.
std::int16_t read_monitor_record(MonitorLog* log, MonitorRecord* record);

void parse_hms(const char* text, TimeOfDay* result);

// parse_hms of a record's time text. The common "dd:dd:dd" form is checked
// and converted eight bytes at once (the array has them all); any other text
// goes through parse_hms.
inline void parse_record_time(const char (&text)[9], TimeOfDay* result) {
    if constexpr (std::endian::native != std::endian::little) {
        parse_hms(text, result);
        return;
    }
    std::uint64_t x;
    std::memcpy(&x, text, 8);
    // Digits less '0': 0..9 where they are digits. The lowest digit place
    // that is not gets its top bit set, by the subtraction or by the
    // addition after it; a borrow or carry only runs from there upward.
    std::uint64_t v = x - 0x3030003030003030ull;
    bool digits = ((v | (v + 0x7676007676007676ull)) & 0x8080008080008080ull) == 0;
    // The separators: any byte but NUL.
    if (!digits || (x & 0x0000000000FF0000ull) == 0 || (x & 0x0000FF0000000000ull) == 0) {
        parse_hms(text, result);
        return;
    }
    x = v & 0xFFFF00FFFF00FFFFull;
    // Each pair's tens times ten added to its units, in the units' byte.
    std::uint64_t pairs = x * 0xA01u;
    auto hours = static_cast<TimeOfDay>((pairs >> 8) & 0xFF);
    auto minutes = static_cast<TimeOfDay>((pairs >> 32) & 0xFF);
    auto seconds = static_cast<TimeOfDay>(pairs >> 56);
    *result = hours * 3600 + minutes * 60 + seconds;
}
