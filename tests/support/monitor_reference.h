// The C library's formatted read of one monitor record, the reference that
// the log reader is held to by the tests and the fuzz target.
#pragma once

#include "flareplot/log/monitor_log.h"

#include <cstdint>
#include <cstdio>

// One fscanf of the record's format into the same fields: those it does not
// convert keep their values, the integers go to their low 16 bits.
inline int reference_read(std::FILE* f, MonitorRecord* r) {
    int i1 = r->field_1, i3 = r->pos_x, i4 = r->pos_y, i5 = r->field_5, i7 = r->flare_area;
    int result = std::fscanf(f, "%d %8s %3d %3d %3d %4f %d %5f %5f %f", &i1, r->time_text, &i3, &i4,
                             &i5, &r->field_6, &i7, &r->field_8, &r->field_9, &r->brightness_ratio);
    r->field_1 = static_cast<std::int16_t>(i1);
    r->pos_x = static_cast<std::int16_t>(i3);
    r->pos_y = static_cast<std::int16_t>(i4);
    r->field_5 = static_cast<std::int16_t>(i5);
    r->flare_area = static_cast<std::int16_t>(i7);
    return result;
}
