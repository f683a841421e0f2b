// Where the quantities that the monitor record has no field for come from:
// FLAREPLOT_FIELDS, space- or comma-separated name=source pairs. A name is
// central_intensity, local_intensity, radius, centre_x or centre_y; a source
// is fN (field N of the record, 1 to 10; field 2 gives its time of day in
// seconds) or a decimal number of any length (a constant, which must be
// finite in single precision). Names not given have no source. Unset, it is
// "central_intensity=f8 local_intensity=f9"; an empty value, or one of
// separators only, is refused.
#pragma once

#include "flareplot/log/monitor_log.h"

#include "platform/util/device.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

enum Quantity {
    CENTRAL_INTENSITY,
    LOCAL_INTENSITY,
    RADIUS,
    CENTRE_X,
    CENTRE_Y,
    QUANTITY_COUNT,
};

enum SourceKind { NO_SOURCE, RECORD_FIELD, CONSTANT };

struct QuantitySource {
    SourceKind kind;
    int field; // RECORD_FIELD: 1..10
    float constant;
};

struct FieldSources {
    QuantitySource of[QUANTITY_COUNT];
};

extern const char fields_default[];

// Parses a setting's value into sources (a value without pairs gives none).
// False with a message, which quotes what was refused whole, when it is
// malformed; sources are then unchanged.
bool parse_field_sources(const char* value, FieldSources* sources, std::string& message);
// Reads FLAREPLOT_FIELDS (the default when unset) at the program's start
// into the program's record (FlareplotProgram, answers.h).
extern const Device field_sources_device;

bool has_source(const FieldSources* sources, Quantity quantity);
// The quantity's name as FLAREPLOT_FIELDS gives it.
const char* quantity_name(Quantity quantity);
// One line for a graph of the kind key that plots the quantities (the list
// ends at QUANTITY_COUNT) of which some have no source: their curves stay
// empty.
void note_missing_sources(const FieldSources* sources, char key, const Quantity plotted[]);
// The fields of the record that the sources of the quantities plotted (the
// list ends at QUANTITY_COUNT) read, as monitor_log_field bits.
unsigned source_fields(const FieldSources* sources, const Quantity plotted[]);
// The quantity for one record; 0 when it has no source.
float quantity_value(const FieldSources* sources, Quantity quantity, const MonitorRecord* record);

// A quantity's source resolved once, for reading it from many records: a
// 16-bit or a real field of the record at its place in it, the time of day,
// or a fixed value.
enum QuantityRead : unsigned char { READ_FIXED, READ_COUNT, READ_REAL, READ_TIME };

struct QuantityReader {
    QuantityRead read;
    std::size_t offset; // READ_COUNT, READ_REAL: of the field in MonitorRecord
    float fixed;        // READ_FIXED
};

// The reader of quantity_value(sources, quantity, ...); one without a source
// reads without_source.
QuantityReader quantity_reader(const FieldSources* sources, Quantity quantity,
                               float without_source);

inline float read_quantity(const QuantityReader& reader, const MonitorRecord* record) {
    const auto* at = reinterpret_cast<const unsigned char*>(record) + reader.offset;
    switch (reader.read) {
    case READ_COUNT: {
        std::int16_t count;
        std::memcpy(&count, at, sizeof count);
        return static_cast<float>(count);
    }
    case READ_REAL: {
        float real;
        std::memcpy(&real, at, sizeof real);
        return real;
    }
    case READ_TIME: {
        TimeOfDay t;
        parse_hms(record->time_text, &t);
        return static_cast<float>(t);
    }
    default:
        return reader.fixed;
    }
}
