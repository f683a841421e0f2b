#include "fields.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

FieldSources field_sources;

const char fields_default[] = "central_intensity=f8 local_intensity=f9";

namespace {

const char* const quantity_names[QUANTITY_COUNT] = {
    "central_intensity", "local_intensity", "radius", "centre_x", "centre_y",
};

bool is_separator(char c) {
    return c == ' ' || c == ',' || c == '\t';
}

// One source text: "f1".."f10" or a finite number.
bool parse_source(const char* text, QuantitySource* source) {
    if (text[0] == 'f' && text[1] >= '1' && text[1] <= '9') {
        if (text[2] == '\0') {
            source->kind = RECORD_FIELD;
            source->field = text[1] - '0';
            return true;
        }
        if (text[1] == '1' && text[2] == '0' && text[3] == '\0') {
            source->kind = RECORD_FIELD;
            source->field = 10;
            return true;
        }
        return false;
    }
    if (text[0] == '\0')
        return false;
    char* end = nullptr;
    float value = std::strtof(text, &end);
    if (*end != '\0' || !std::isfinite(value) || std::strchr(text, 'x') || std::strchr(text, 'X'))
        return false;
    source->kind = CONSTANT;
    source->constant = value;
    return true;
}

} // namespace

bool parse_field_sources(const char* value, FieldSources* sources, char* message, unsigned size) {
    FieldSources parsed;
    for (QuantitySource& s : parsed.of)
        s = {NO_SOURCE, 0, 0.0f};
    const char* p = value;
    for (;;) {
        while (is_separator(*p))
            ++p;
        if (*p == '\0')
            break;
        char pair[64];
        std::size_t n = 0;
        while (*p != '\0' && !is_separator(*p)) {
            if (n + 1 >= sizeof pair) {
                std::snprintf(message, size, "'%s': a name=source pair is too long", value);
                return false;
            }
            pair[n++] = *p++;
        }
        pair[n] = '\0';
        char* equals = std::strchr(pair, '=');
        if (!equals) {
            std::snprintf(message, size, "'%s' is not name=source", pair);
            return false;
        }
        *equals = '\0';
        int which = -1;
        for (int q = 0; q < QUANTITY_COUNT; ++q)
            if (std::strcmp(pair, quantity_names[q]) == 0)
                which = q;
        if (which < 0) {
            std::snprintf(message, size,
                          "'%s' is not central_intensity, local_intensity, radius, centre_x or "
                          "centre_y",
                          pair);
            return false;
        }
        if (parsed.of[which].kind != NO_SOURCE) {
            std::snprintf(message, size, "%s is given twice", pair);
            return false;
        }
        if (!parse_source(equals + 1, &parsed.of[which])) {
            std::snprintf(message, size, "%s: '%s' is not f1 to f10 or a number", pair, equals + 1);
            return false;
        }
    }
    *sources = parsed;
    return true;
}

namespace {

bool read_fields_setting(const char*, const char* value, std::string& why) {
    char message[256];
    if (parse_field_sources(value ? value : fields_default, &field_sources, message,
                            sizeof message))
        return true;
    why = message;
    return false;
}

const Setting field_settings[] = {
    {"FLAREPLOT_FIELDS", false,
     "where central_intensity, local_intensity, radius, centre_x and\n"
     "centre_y come from: name=source pairs, a source fN (record field 1\n"
     "to 10) or a number (default: central_intensity=f8\n"
     "local_intensity=f9)",
     read_fields_setting},
};

} // namespace

const Device field_sources_device = {field_settings, std::size(field_settings), nullptr, nullptr};

const char* quantity_name(Quantity quantity) {
    return quantity_names[quantity];
}

bool has_source(Quantity quantity) {
    return field_sources.of[quantity].kind != NO_SOURCE;
}

float quantity_value(Quantity quantity, const MonitorRecord* record) {
    const QuantitySource& s = field_sources.of[quantity];
    if (s.kind == CONSTANT)
        return s.constant;
    if (s.kind == NO_SOURCE)
        return 0.0f;
    switch (s.field) {
    case 1:
        return static_cast<float>(record->field_1);
    case 2: {
        TimeOfDay t;
        parse_hms(record->time_text, &t);
        return static_cast<float>(t);
    }
    case 3:
        return static_cast<float>(record->pos_x);
    case 4:
        return static_cast<float>(record->pos_y);
    case 5:
        return static_cast<float>(record->field_5);
    case 6:
        return record->field_6;
    case 7:
        return static_cast<float>(record->flare_area);
    case 8:
        return record->field_8;
    case 9:
        return record->field_9;
    case 10:
        return record->brightness_ratio;
    default:
        return 0.0f;
    }
}
