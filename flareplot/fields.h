// Where the quantities that the monitor record has no field for come from:
// FLAREPLOT_FIELDS, space- or comma-separated name=source pairs. A name is
// central_intensity, local_intensity, radius, centre_x or centre_y; a source
// is fN (field N of the record, 1 to 10; field 2 gives its time of day in
// seconds) or a decimal number of any length (a constant, which must be
// finite in single precision). Names not given have no source. Unset, it is
// "central_intensity=f8 local_intensity=f9"; an empty value, or one of
// separators only, is refused.
#pragma once

#include "monitor_log.h"

#include "platform/util/device.h"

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

extern FieldSources field_sources;

extern const char fields_default[];

// Parses a setting's value into sources (a value without pairs gives none).
// False with a message, which quotes what was refused whole, when it is
// malformed; sources are then unchanged.
bool parse_field_sources(const char* value, FieldSources* sources, std::string& message);
// Reads FLAREPLOT_FIELDS into field_sources (the default when unset).
extern const Device field_sources_device;

bool has_source(Quantity quantity);
// The quantity's name as FLAREPLOT_FIELDS gives it.
const char* quantity_name(Quantity quantity);
// The quantity for one record; 0 when it has no source.
float quantity_value(Quantity quantity, const MonitorRecord* record);
