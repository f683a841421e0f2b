// The monitor log reader: the log's name, its opening, its records and the
// times of day in them. A record whose bytes have the shape of one of the
// last few read is taken from the places of its fields (record_shapes.h);
// in a log whose records seldom have one, a simple record is read from the
// classes of its bytes (simple_record.h); any other is read by the field
// scanner (field_scanner.cpp) on the log's window (log_window.h), its reals
// converted as real_conversion.h says.
#include "monitor_log.h"

#include "read_record.h"
#include "simple_record.h"

#include "platform/files/dosfile.h"

#include <cstring>
#include <initializer_list>

namespace {

// A group of two characters (0 for a place past the end of the text),
// converted as the string-to-integer conversion converts them: white space,
// then a sign, then digits; no digit gives 0.
int hms_group(char first, char second) {
    auto digit = [](char c) { return static_cast<unsigned>(c - '0') < 10u; };
    if (first == ' ' || (first >= '\t' && first <= '\r'))
        return digit(second) ? second - '0' : 0;
    if (first == '-' || first == '+') {
        int value = digit(second) ? second - '0' : 0;
        return first == '-' ? -value : value;
    }
    if (!digit(first))
        return 0;
    return digit(second) ? (first - '0') * 10 + (second - '0') : first - '0';
}

} // namespace

void monitor_log_name(const char* date_text, char* name) {
    std::size_t length = std::strlen(date_text);
    char* p = name;
    for (const char* s = "a:mf"; *s; ++s)
        *p++ = *s;
    for (std::size_t place : {6, 7, 0, 1, 3, 4})
        if (place < length)
            *p++ = date_text[place];
    for (const char* s = ".lst"; *s; ++s)
        *p++ = *s;
    *p = '\0';
}

bool open_monitor_log(MonitorLog* log, const char* name) {
    // Binary: the reader applies the text mode's rules itself.
    log->file = dos_open(name, "rb");
    log->fields = monitor_log_all_fields;
    log->pos = log->len = 0;
    log->ended = false;
    log->reads = 0;
    log->block_offset = 0;
    // No shape kept (length 0); its ranges are loaded all the same.
    std::memset(log->shapes, 0, sizeof log->shapes);
    log->shape_order = 0x050403020100u;
    log->other_shape_next = ~std::size_t{0};
    log->other_shape = 0;
    log->records_unshaped = 0;
    log->shapes_seldom = false;
    log->shapes_kept = 0;
    log->unshaped_end = 0;
    log->simple_records = log_reader::simple_records_available();
    log->simple_runs_on = false;
    log->ahead_next = log->ahead_end = 0;
    log->left_at = no_record_left;
    log->left_held = 0;
    log->left_lost = false;
    // The bytes that the reader may load before the first read (the NUL at
    // the window's end, with the slack after it), and the slack after the
    // whole block: the scanner loads eight bytes at a time, the shapes'
    // compare sixteen. The reads leave every byte of the block set (read_on).
    std::memset(log->block, 0, monitor_log_block_slack + 1);
    std::memset(log->block + monitor_log_block_size, 0, monitor_log_block_slack);
    return log->file != nullptr;
}

void close_monitor_log(MonitorLog* log) {
    if (log->file)
        dos_close(log->file);
    log->file = nullptr;
}

void monitor_log_set_fields(MonitorLog* log, unsigned fields) {
    log->fields = fields & monitor_log_all_fields;
    log->ahead_next = log->ahead_end = 0;
    log->left_at = no_record_left;
    log->left_held = 0;
    log->left_lost = false;
}

bool monitor_log_convert_left(MonitorLog* log, MonitorRecord* record) {
    if (log->fields == monitor_log_all_fields)
        return true;
    log_reader::take_record_left(log);
    log_reader::copy_fields(log->left_record, record, log->left_held);
    log->left_held = 0;
    return !log->left_lost;
}

std::int16_t read_monitor_record(MonitorLog* log, MonitorRecord* record) {
    return read_monitor_record_here(log, record);
}

void parse_hms(const char* text, TimeOfDay* result) {
    // The first eight places, up to the end of the text.
    char c[8] = {};
    for (int i = 0; i < 8 && text[i]; ++i)
        c[i] = text[i];
    *result = hms_group(c[0], c[1]) * 3600 + hms_group(c[3], c[4]) * 60 + hms_group(c[6], c[7]);
}
