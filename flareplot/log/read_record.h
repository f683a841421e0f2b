// read_monitor_record made where it is called, for a loop over the records
// of a log: a record of a kept shape is then read without a call, and the
// loop's values stay in registers over it.
#pragma once

#include "field_scanner.h"
#include "monitor_log.h"
#include "record_shapes.h"

[[gnu::always_inline]] inline std::int16_t read_monitor_record_here(MonitorLog* log,
                                                                    MonitorRecord* record) {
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
    return log_reader::scan_record(log, record);
}
