// The log reader's general path: a record read by the field scanner.
#pragma once

#include "monitor_log.h"

#include <cstdint>

namespace log_reader {

// A record read by the scanner from the log's cursor on, its shape kept
// while shapes are in use: what read_monitor_record gives.
[[gnu::noinline]] std::int16_t scan_record(MonitorLog* log, MonitorRecord* record);

} // namespace log_reader
