// The log reader's general path: a record read by the field scanner.
#pragma once

#include "monitor_log.h"

#include <cstddef>
#include <cstdint>

namespace log_reader {

// Within this many bytes of the window's end a record may be read across
// it, which moves its first bytes out of the block.
constexpr std::size_t near_the_end =
    monitor_log_block_size / 4 < 1024 ? monitor_log_block_size / 4 : 1024;

// A record read by the scanner from the log's cursor on, its shape kept
// while shapes are in use: what read_monitor_record gives.
[[gnu::noinline]] std::int16_t scan_record(MonitorLog* log, MonitorRecord* record);

// The fields of a record that the log's mask leaves out, from one record to
// another (monitor_log_field bits).
void copy_fields(const MonitorRecord& from, MonitorRecord* to, unsigned fields);

// The fields not asked for of the record at left_at (if any) converted into
// the log's left_record.
void take_record_left(MonitorLog* log);

} // namespace log_reader
