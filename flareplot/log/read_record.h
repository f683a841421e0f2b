// read_monitor_record made where it is called, for a loop over the records
// of a log: a record of a kept shape is then read without a call, and the
// loop's values stay in registers over it.
#pragma once

#include "field_scanner.h"
#include "monitor_log.h"
#include "record_shapes.h"
#include "simple_record.h"

[[gnu::always_inline]] inline std::int16_t read_monitor_record_here(MonitorLog* log,
                                                                    MonitorRecord* record) {
    // The records read ahead first: while there are any, shapes are not in
    // use. (Asked only past the first sixteen records without a kept shape,
    // so that a regular log's reads ask nothing more than the shapes.)
    if (!log_reader::shapes_in_use_at_first(log->records_unshaped) &&
        log_reader::records_ahead(log)) [[likely]]
        return log_reader::take_record_ahead(log, record);
    const log_reader::Byte* p = log->block + log->pos;
    const RecordShape* shape =
        log_reader::shapes_in_use(log->records_unshaped) ? log_reader::shape_of(log, p) : nullptr;
    if (shape) [[likely]] {
        log->records_unshaped = 0;
        log_reader::fields_from_places(*shape, p, record, log->fields);
        log->left_at = log->pos;
        log->pos += shape->next_record;
        return 10;
    }
    // A log whose records seldom have a kept shape: a simple record is read
    // without the scanner (simple_record.h).
    if (log->simple_records)
        if (std::int16_t read = log_reader::read_simple_record(log, record)) [[likely]]
            return read;
    return log_reader::scan_record(log, record);
}

// What a record loop outside the reader reads with: read_monitor_record_here,
// or, with MONITOR_LOG_READ_CALLED (the build with the sanitizers' checks),
// read_monitor_record: the program's record loops, made in many versions,
// each with the reader within it, take minutes to compile with those checks.
[[gnu::always_inline]] inline std::int16_t read_monitor_record_in_loop(MonitorLog* log,
                                                                       MonitorRecord* record) {
#if defined(MONITOR_LOG_READ_CALLED)
    return read_monitor_record(log, record);
#else
    return read_monitor_record_here(log, record);
#endif
}
