/*
 * Turns the text of FLAREPLOT_FIELDS into one source per quantity, and later turns each source
 * into a reader for the records. Parsing runs once at the start and leaves its result in the
 * program's record, from which main copies it. A graph then uses the sources in three ways: to
 * name the quantities it cannot plot, to collect the record fields that must be read, and to get
 * readers that need no further look at the sources. The quantity lists passed in must end with
 * QUANTITY_COUNT.
 */
#include "flareplot/dialogue/fields.h"

#include "flareplot/dialogue/answers.h"

#include "platform/util/report.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

const char fields_default[] = "central_intensity=f8 local_intensity=f9";

namespace {

// Indexed by Quantity, so the order must follow the enum: the parser takes the index of a matching
// name as the quantity.
const char* const quantity_names[QUANTITY_COUNT] = {
    "central_intensity", "local_intensity", "radius", "centre_x", "centre_y",
};

// The same characters as in the strspn call of read_fields_setting; the two must agree on what
// counts as an empty value.
bool is_separator(char c) {
    return c == ' ' || c == ',' || c == '\t';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The field of "f1" to "f10"; 0 for any other text.
int field_number(const std::string& text) {
    // The length test refuses "f01", and the digit range refuses "f0"; 0 is no field's number, so
    // it can stand for a mismatch.
    if (text.size() == 2 && text[0] == 'f' && text[1] >= '1' && text[1] <= '9')
        return text[1] - '0';
    return text == "f10" ? 10 : 0;
}

// One source text: "f1".."f10", or a decimal number that strtod reads whole
// and that is finite as a float. False with the reason.
bool parse_source(const std::string& text, QuantitySource* source, std::string& why) {
    // An f followed by a digit can only be a field, so "f11" is refused here and is not tried as a
    // number.
    if (text.size() >= 2 && text[0] == 'f' && is_digit(text[1])) {
        if (int field = field_number(text)) {
            source->kind = RECORD_FIELD;
            source->field = field;
            return true;
        }
        why = "'" + text + "' is not f1 to f10 or a number";
        return false;
    }
    // A sign, digits and a point may begin a number; white space, "inf",
    // "nan" and hexadecimal forms do not.
    std::size_t first = text[0] == '+' || text[0] == '-' ? 1 : 0;
    // An empty source, as in "radius=", or a lone sign has no character at first and is refused
    // without calling strtod.
    bool starts_a_number = first < text.size() && (is_digit(text[first]) || text[first] == '.');
    char* end = nullptr;
    double value = starts_a_number ? std::strtod(text.c_str(), &end) : 0.0;
    // strtod must stop at the very end: "12abc" stops after 2 characters, and "." converts
    // nothing. It would read "0x10" whole as 16, hence the separate search for an x.
    if (!starts_a_number || end != text.c_str() + text.size() ||
        text.find_first_of("xX") != std::string::npos) {
        why = "'" + text + "' is not f1 to f10 or a number";
        return false;
    }
    float constant = static_cast<float>(value);
    // Both are tested because 1e39 is finite as a double but beyond a float. A number too small
    // for a float is accepted and becomes 0.
    if (!std::isfinite(value) || !std::isfinite(constant)) {
        why = "'" + text + "' is too large for a constant (at most about 3.4e38)";
        return false;
    }
    source->kind = CONSTANT;
    source->constant = constant;
    return true;
}

} // namespace

// Works on a local copy that is stored only after the last pair, so an error in a later pair does
// not leave the earlier ones half applied.
bool parse_field_sources(const char* value, FieldSources* sources, std::string& message) {
    FieldSources parsed;
    for (QuantitySource& s : parsed.of)
        s = {NO_SOURCE, 0, 0.0f};
    const char* p = value;
    for (;;) {
        // Runs of separators count as one, and those at either end are skipped: ", radius=f5 ,,"
        // holds a single pair.
        while (is_separator(*p))
            ++p;
        if (*p == '\0')
            break;
        const char* start = p;
        while (*p != '\0' && !is_separator(*p))
            ++p;
        // A pair reaches to the next separator, so no blanks may stand around the equals sign:
        // "radius = 5" yields the word "radius", which is refused.
        std::string pair(start, p);
        // Splits at the first equals sign; a second one stays in the source, so "radius=1=2" fails
        // as the number "1=2".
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
        // parse_source sets the kind when it succeeds, so a kind already set marks a repeated
        // name, even one with the same source.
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

// How each field of the record is read, field 1 first.
constexpr QuantityReader field_readers[10] = {
    {READ_COUNT, offsetof(MonitorRecord, field_1), 0.0f},
    {READ_TIME, 0, 0.0f},
    {READ_COUNT, offsetof(MonitorRecord, pos_x), 0.0f},
    {READ_COUNT, offsetof(MonitorRecord, pos_y), 0.0f},
    {READ_COUNT, offsetof(MonitorRecord, field_5), 0.0f},
    {READ_REAL, offsetof(MonitorRecord, field_6), 0.0f},
    {READ_COUNT, offsetof(MonitorRecord, flare_area), 0.0f},
    {READ_REAL, offsetof(MonitorRecord, field_8), 0.0f},
    {READ_REAL, offsetof(MonitorRecord, field_9), 0.0f},
    {READ_REAL, offsetof(MonitorRecord, brightness_ratio), 0.0f},
};

// What FLAREPLOT_FIELDS gave goes to the program's record.
bool read_fields_setting(void* program, const char*, const char* value, std::string& why) {
    // Unset (null) and empty differ: null falls through to the default, while a value such as " ,
    // " is refused, although parse_field_sources alone would accept it as no pairs.
    if (value && value[std::strspn(value, " ,\t")] == '\0') {
        why = std::string("empty; give name=source pairs, or leave it unset for ") + fields_default;
        return false;
    }
    FieldSources* sources = &static_cast<FlareplotProgram*>(program)->fields;
    // The default goes through the same parser, so its text must remain valid syntax.
    return parse_field_sources(value ? value : fields_default, sources, why);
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

// Does no range check: QUANTITY_COUNT, the end mark of the lists, must not be passed.
const char* quantity_name(Quantity quantity) {
    return quantity_names[quantity];
}

bool has_source(const FieldSources* sources, Quantity quantity) {
    return sources->of[quantity].kind != NO_SOURCE;
}

void note_missing_sources(const FieldSources* sources, char key, const Quantity plotted[]) {
    // Large enough for all five names once each: 54 characters, four separators of 2 and the final
    // zero make 63 bytes. Longer names or lists that repeat them need this checked again, as
    // strcat does not.
    char names[128] = "";
    for (int i = 0; plotted[i] != QUANTITY_COUNT; ++i) {
        if (has_source(sources, plotted[i]))
            continue;
        if (names[0] != '\0')
            std::strcat(names, ", ");
        std::strcat(names, quantity_name(plotted[i]));
    }
    if (names[0] != '\0')
        note("graph kind %c plots %s, which FLAREPLOT_FIELDS gives no source: not plotted", key,
             names);
}

// Constants and missing sources add no bit, and two quantities read from one field share its bit.
// The result helps choose the fields read from the log, so it must agree with what quantity_reader
// reads.
unsigned source_fields(const FieldSources* sources, const Quantity plotted[]) {
    unsigned fields = 0;
    for (int i = 0; plotted[i] != QUANTITY_COUNT; ++i) {
        const QuantitySource& source = sources->of[plotted[i]];
        if (source.kind == RECORD_FIELD)
            fields |= monitor_log_field(source.field);
    }
    return fields;
}

float quantity_value(const FieldSources* sources, Quantity quantity, const MonitorRecord* record) {
    return read_quantity(quantity_reader(sources, quantity, 0.0f), record);
}

// The caller chooses what a missing source reads as: quantity_value passes 0, while the graphs
// pass not a number so that the curve stays empty.
QuantityReader quantity_reader(const FieldSources* sources, Quantity quantity,
                               float without_source) {
    const QuantitySource& s = sources->of[quantity];
    if (s.kind == CONSTANT)
        return {READ_FIXED, 0, s.constant};
    if (s.kind == NO_SOURCE)
        return {READ_FIXED, 0, without_source};
    // Guards the table index, since fields count from 1 and the table from 0: f8 takes entry 7.
    // The parser itself stores only 1 to 10.
    if (s.field < 1 || s.field > 10)
        return {READ_FIXED, 0, 0.0f};
    return field_readers[s.field - 1];
}
