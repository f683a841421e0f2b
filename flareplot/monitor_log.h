// The day's flare-monitor log: its name, its records, and the "hh:mm:ss"
// times of day in them.
//
// A record is ten white-space separated fields, read as the formatted read
// "%d %8s %3d %3d %3d %4f %d %5f %5f %f" reads them: field widths (a sign
// counts toward the width), split fields, fields that were not converted
// keep their values. Integers outside the 16-bit range keep their low 16 bits
// (after the value has been limited to the 64-bit range); reals are rounded
// correctly to single precision.
#pragma once

#include <cstddef>
#include <cstdint>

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

// An open log, read in blocks; a NUL byte stands after the bytes of a block.
constexpr std::size_t monitor_log_block_size = 8192;

struct MonitorLog {
    DosFile* file;
    std::size_t pos;
    std::size_t len;
    bool ended;
    unsigned char block[monitor_log_block_size + 1];
};

constexpr std::size_t monitor_log_name_size = 20;

// "a:mf" + yy + mm + dd + ".lst" from a date text "mm/dd/yy"; name has room
// for monitor_log_name_size bytes.
void monitor_log_name(const char* date_text, char* name);

// Opens the log read-only in text mode. False when it cannot be opened.
bool open_monitor_log(MonitorLog* log, const char* name);
void close_monitor_log(MonitorLog* log);

// One record: the number of fields converted, or -1 when the log ends before
// the first field.
std::int16_t read_monitor_record(MonitorLog* log, MonitorRecord* record);

void parse_hms(const char* text, TimeOfDay* result);
