// The simple record: the scanner's quick path for a record of no kept shape.
//
// Most records of a log whose fields vary in length from record to record
// (values of every size, decimals that come and go) are simple: ten fields
// of digits, the reals with at most one point and not starting with it, the
// time a text, each within its width (the tenth of at most nineteen bytes),
// white space between them, and the whole record and the white space after
// it within 64 bytes of the window; or within 96, where the tenth field or
// the white space after it runs on beyond the first 64 and the rest of the
// field is digits.
// Such a record reads as the scanner would read it, and its fields are
// found at once from the classes of its bytes (white space, digits and
// points, other), 64 at a time: where each field starts and ends, whether
// one is too long for its width or has a point where none may stand. The
// fields asked for are then converted from their places as a record of a
// kept shape is (record_shapes.h), and while shapes are in use the record's
// shape is kept from those places. Any other record is left to the scanner.
// A record read with kind 1's fields and no kept shape has the simple
// records after it read ahead, while they are read that way too: the reads
// after it take them as they are (MonitorLog::ahead), with no call.
//
// This needs vector and bit instructions that not every machine has; the
// log asks once, when it is opened, whether this one has them.
#pragma once

#include "monitor_log.h"
#include "scan_bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace log_reader {

// Whether this machine can read simple records.
bool simple_records_available();

// The record at the log's cursor when it is simple, read as scan_record
// reads a record whose shape it does not keep (and counted as one of no
// kept shape), its shape kept while shapes are in use (shapes_in_use): 10.
// 0, and nothing read, when it is not simple: the scanner then reads it.
// (Small enough to be made where it is called: it asks the log which way to
// read the record first, and calls that way.)
std::int16_t read_simple_record(MonitorLog* log, MonitorRecord* record);

// The cursor moved on over a simple record of length bytes just read: the
// last of no kept shape; with masked (not all fields asked for), the one
// whose fields not asked for are taken when they are wanted.
inline void move_on_simple(MonitorLog* log, std::size_t length, bool masked) {
    if (masked)
        log->left_at = log->pos;
    log->pos += length;
    log->unshaped_end = log->pos;
}

// Whether records read ahead are left for the reads to take.
inline bool records_ahead(const MonitorLog* log) {
    return log->ahead_next != log->ahead_end;
}

// The next record read ahead, read as the reading of it one by one would
// have read it: its fields converted, counted as one of no kept shape, the
// cursor moved on. 10, its fields.
[[gnu::always_inline]] inline std::int16_t take_record_ahead(MonitorLog* log,
                                                             MonitorRecord* record) {
    const RecordAhead& a = log->ahead[log->ahead_next++];
    std::memcpy(record->time_text, &a.time, 8);
    record->time_text[8] = '\0';
    record->flare_area = a.flare_area;
    ++log->records_unshaped;
    move_on_simple(log, a.length, true);
    return 10;
}

} // namespace log_reader
