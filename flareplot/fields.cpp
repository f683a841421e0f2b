/*
 * Turns name=source pairs into a table with one source per quantity, then uses that table to get a
 * quantity's value from a monitor record. The device's settings table leads to
 * read_fields_setting, which parses the value, or the default, into the shared field_sources;
 * has_source and quantity_value consult it on each call. Until a setting has been read, the table
 * is zeroed, which means no source for any quantity.
 */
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

// Indexed by Quantity, so the order must follow the enum; the parser also turns a name's position
// here into its Quantity.
const char* const quantity_names[QUANTITY_COUNT] = {
    "central_intensity", "local_intensity", "radius", "centre_x", "centre_y",
};

bool is_separator(char c) {
    return c == ' ' || c == ',' || c == '\t';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// One source text: "f1".."f10", or a decimal number that strtod reads whole
// and that is finite as a float. False with the reason.
bool parse_source(const std::string& text, QuantitySource* source, std::string& why) {
    // An f and a digit commit the text to being a field. Comparing whole names refuses "f0",
    // "f01", "f11" and "f1x", so atoi sees 1 to 10 only.
    if (text.size() >= 2 && text[0] == 'f' && is_digit(text[1])) {
        if (text == "f1" || text == "f2" || text == "f3" || text == "f4" || text == "f5" ||
            text == "f6" || text == "f7" || text == "f8" || text == "f9" || text == "f10") {
            source->kind = RECORD_FIELD;
            source->field = std::atoi(text.c_str() + 1);
            return true;
        }
        why = "'" + text + "' is not f1 to f10 or a number";
        return false;
    }
    // A sign, digits and a point may begin a number; white space, "inf",
    // "nan" and hexadecimal forms do not.
    std::size_t first = text[0] == '+' || text[0] == '-' ? 1 : 0;
    // An empty source, as in "radius=", and a lone sign both stop at the size test. A lone point
    // passes, but strtod then converts nothing and leaves end at the start, which is refused
    // below.
    bool starts_a_number = first < text.size() && (is_digit(text[first]) || text[first] == '.');
    char* end = nullptr;
    double value = starts_a_number ? std::strtod(text.c_str(), &end) : 0.0;
    // strtod would read "0x10" whole as 16, hence the separate search for an x.
    if (!starts_a_number || end != text.c_str() + text.size() ||
        text.find_first_of("xX") != std::string::npos) {
        why = "'" + text + "' is not f1 to f10 or a number";
        return false;
    }
    // Both widths are tested: 1e39 is finite as a double but not as a float, while 1e400 is
    // already infinite as a double.
    float constant = static_cast<float>(value);
    if (!std::isfinite(value) || !std::isfinite(constant)) {
        why = "'" + text + "' is too large for a constant (at most about 3.4e38)";
        return false;
    }
    source->kind = CONSTANT;
    source->constant = constant;
    return true;
}

} // namespace

bool parse_field_sources(const char* value, FieldSources* sources, std::string& message) {
    // Pairs gather in a local table, copied out only after the last one parses, so a refusal
    // midway leaves the caller's sources unchanged.
    FieldSources parsed;
    for (QuantitySource& s : parsed.of)
        s = {NO_SOURCE, 0, 0.0f};
    const char* p = value;
    for (;;) {
        while (is_separator(*p))
            ++p;
        if (*p == '\0')
            break;
        const char* start = p;
        // A pair ends at the next separator, so "radius = 5" yields the pair "radius" and is
        // refused for lacking an equals sign.
        while (*p != '\0' && !is_separator(*p))
            ++p;
        std::string pair(start, p);
        std::size_t equals = pair.find('=');
        if (equals == std::string::npos) {
            message = "'" + pair + "' is not name=source";
            return false;
        }
        std::string name = pair.substr(0, equals);
        int which = -1;
        for (int q = 0; q < QUANTITY_COUNT; ++q)
            if (name == quantity_names[q])
                which = q;
        if (which < 0) {
            message = "'" + name +
                      "' is not central_intensity, local_intensity, radius, centre_x or centre_y";
            return false;
        }
        // Works because every kind starts as NO_SOURCE and a successful parse_source always sets
        // another.
        if (parsed.of[which].kind != NO_SOURCE) {
            message = name + " is given twice";
            return false;
        }
        std::string why;
        if (!parse_source(pair.substr(equals + 1), &parsed.of[which], why)) {
            message = name + ": " + why;
            return false;
        }
    }
    *sources = parsed;
    return true;
}

namespace {

bool read_fields_setting(const char*, const char* value, std::string& why) {
    // The parser accepts a value without pairs, so blank values must be caught here. The
    // characters must match is_separator. A null value means unset and takes the default.
    if (value && value[std::strspn(value, " ,\t")] == '\0') {
        why = std::string("empty; give name=source pairs, or leave it unset for ") + fields_default;
        return false;
    }
    return parse_field_sources(value ? value : fields_default, &field_sources, why);
}

// The help text spells out the default itself, so it must change together with fields_default.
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
    // This 0 looks the same as a real 0; has_source tells them apart.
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
