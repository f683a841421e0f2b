// The field scanner: one scanner for the formatted read
// "%d %8s %3d %3d %3d %4f %d %5f %5f %f", working straight on the log's
// window (see log_window.h), its fields' kinds in field_kinds.h.
//
// The scanner takes from the log every byte that the formatted read takes
// from the stream, and white space after a field, which the next read would
// skip: the next record starts where the stream's next read would start its
// first field. A field that fails part-way keeps what it took (the stream
// pushes back only the one byte that ended the scan), so "1e" or "0x" or "-"
// or "infin" are gone from the log whether or not they converted.
#include "field_scanner.h"

#include "field_kinds.h"
#include "log_window.h"
#include "record_shapes.h"
#include "scan_bytes.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

namespace log_reader {

namespace {

template <class Field>
[[gnu::noinline]] typename Field::Scan scan_again(Reader& rd, const Byte* p, const Byte* end,
                                                  typename Field::Scan s, typename Field::Out out);

// A field scanned at the cursor, which says where it ends (s.q), then
// stored. When the field ends at the window's end and the log goes on, it is
// scanned again with more of the log behind it. A blank after the field is
// taken with it: the next field would skip it anyway, and mostly there is no
// other. With keeping, where the field lies is kept in its place. A field
// that is not wanted is only counted.
template <class Field, bool keeping>
HOT Outcome finish(Reader& rd, const Byte*& p, const Byte*& end, const typename Field::Scan& s,
                   typename Field::Out out, bool wanted, FieldPlace* place) {
    const Byte* start = p;
    if (is_blank(*s.q)) [[likely]] {
        p = s.q + 1;
    } else if (s.q == end && !rd.log->ended) [[unlikely]] {
        // (The record keeps no shape then: the block has been read on.)
        typename Field::Scan again = scan_again<Field>(rd, p, end, s, out);
        end = rd.log->block + rd.log->len;
        p = again.q;
        return wanted ? Field::store(rd, again, out) : Field::count(rd, again);
    } else {
        p = s.q;
    }
    if (keeping) {
        rd.unkept |= !Field::keep(place, rd.record, start, s);
        place->last = static_cast<unsigned char>(s.q - rd.record);
        place->next = static_cast<unsigned char>(p - rd.record);
    }
    return wanted ? Field::store(rd, s, out) : Field::count(rd, s);
}

// A field, after the white space before it (LOG_ENDED where the log ends
// first). The usual field starts at the cursor with a digit (for the text:
// eight bytes none of which is white space), the one blank after the last
// field having been taken with it: the scan's first steps then read it,
// knowing that no sign or word is there.
template <class Field, bool keeping>
HOT Outcome field(Reader& rd, const Byte*& p, const Byte*& end, typename Field::Out out,
                  bool wanted, FieldPlace* place) {
    if (Field::usual(p)) [[likely]]
        return finish<Field, keeping>(rd, p, end, Field::scan_usual(p, end, out), out, wanted,
                                      place);
    if (!skip_blanks(rd, p, end))
        return LOG_ENDED;
    return finish<Field, keeping>(rd, p, end, Field::scan(p, end, out), out, wanted, place);
}

template <class Field>
[[gnu::noinline]] typename Field::Scan scan_again(Reader& rd, const Byte* p, const Byte* end,
                                                  typename Field::Scan s, typename Field::Out out) {
    do {
        // A field that fills the block is shortened to make room.
        if (p == rd.log->block)
            end = Field::shorten(rd, p, end, s);
        Window w = read_on(rd, p, end, p);
        p = w.p;
        end = w.end;
        s = Field::scan(p, end, out);
    } while (s.q == end && !rd.log->ended);
    Field::scanned_again(rd, &s);
    return s;
}

// The field i of the record, unless it is one of the first same fields,
// taken from their places already. A text that is not wanted is scanned
// into the reader's unused record.
template <bool keeping, bool masked, std::size_t i>
HOT Outcome scan_field(Reader& rd, const Byte*& p, const Byte*& end, MonitorRecord* record,
                       RecordShape* next, std::size_t same) {
    if (i < same)
        return CONVERTED;
    using Slot = RecordFieldAt<i>;
    bool wanted = !masked || (rd.fields >> i & 1);
    // Only the text is stored as it is scanned.
    constexpr bool stored_in_the_scan = std::is_same_v<typename Slot::Field, TextField>;
    MonitorRecord* to = stored_in_the_scan && !wanted ? &rd.unused : record;
    return field<typename Slot::Field, keeping>(rd, p, end, Slot::out(to), wanted,
                                                &next->fields[i]);
}

// What the scan of a record's fields came to: the outcome of the last field
// read (CONVERTED when all were), and how many stand before it.
struct FieldsRead {
    Outcome outcome;
    std::int16_t done;
};

// The fields, the first same taken from their places already, in their
// order, up to the first that does not convert.
template <bool keeping, bool masked, std::size_t... i>
HOT FieldsRead scan_each_field(Reader& rd, const Byte*& p, const Byte*& end, MonitorRecord* record,
                               RecordShape* next, std::size_t same, std::index_sequence<i...>) {
    FieldsRead read{CONVERTED, 0};
    static_cast<void>((((read.outcome = scan_field<keeping, masked, i>(rd, p, end, record, next,
                                                                       same)) == CONVERTED &&
                        (++read.done, true)) &&
                       ...));
    return read;
}

// How many of the first fields of the record at start lie wholly in bytes
// of the last record's shape.
HOT std::size_t fields_of_the_last_shape(const RecordShape& last, const Byte* start) {
    std::size_t same_bytes = bytes_of_the_shape(last, start);
    std::size_t same = 0;
    while (same < record_fields && same_bytes > last.fields[same].last)
        ++same;
    return same;
}

// The ten fields, each after the white space before it, of a record that
// has no kept shape. The end of the log before a field ends the read (-1
// before the first), and so does a field that does not convert.
//
// With keeping, the fields that lie wholly in bytes of the last record's
// shape are taken from their places; the rest are scanned from where the
// last of those ended. When the whole record and the white space after it
// were read within the window, and every field has a place, the places and
// the bytes up to the next record's first replace the shape longest not
// seen. (masked: not all fields are wanted.)
template <bool keeping, bool masked>
[[gnu::noinline]] std::int16_t scan_fields(Reader& rd, const Byte*& p, const Byte*& end,
                                           MonitorRecord* record) {
    MonitorLog* log = rd.log;
    const Byte* start = p;
    const RecordShape& last = last_shape(log);
    const FieldPlace* places = last.fields;
    std::size_t same = keeping ? fields_of_the_last_shape(last, start) : 0;
    fields_from_places<true, true>(places, same, rd.fields, start, record);
    if (same > 0)
        p = start + places[same - 1].next;
    RecordShape* next = &shape_to_replace(log);
    if (keeping) {
        next->length = 0;
        std::copy(places, places + same, next->fields);
    }
    rd.record = start;
    rd.unkept = false;
    unsigned reads = log->reads;
    FieldsRead read = scan_each_field<keeping, masked>(rd, p, end, record, next, same,
                                                       std::make_index_sequence<record_fields>{});
    if (read.outcome != CONVERTED)
        return read.outcome == LOG_ENDED && read.done == 0 ? std::int16_t(-1) : read.done;
    // And the white space after the record (up to the window's end), which
    // the next read would skip: that read then starts on its first field.
    while (is_blank(*p))
        ++p;
    if (keeping && !rd.unkept && reads == log->reads &&
        static_cast<std::size_t>(p - start) < monitor_log_shape_size)
        keep_shape(log, next, start, static_cast<std::size_t>(p - start) + 1);
    return read.done;
}

// The fields from the first to the count-th.
constexpr unsigned first_fields(std::int16_t count) {
    return count > 0 ? (1u << count) - 1 : 0u;
}

// The fields not asked for of the record at block place at, which lies whole
// in the window, into the log's left_record.
void take_fields_left(MonitorLog* log, std::size_t at) {
    Reader rd;
    rd.log = log;
    rd.fields = ~log->fields & monitor_log_all_fields;
    rd.long_from = nullptr;
    const Byte* p = log->block + at;
    const Byte* end = log->block + log->len;
    std::int16_t done = scan_fields<false, true>(rd, p, end, &log->left_record);
    log->left_held |= rd.fields & first_fields(done);
}

} // namespace

void take_record_left(MonitorLog* log) {
    if (log->left_at == no_record_left)
        return;
    take_fields_left(log, log->left_at);
    log->left_at = no_record_left;
}

void copy_fields(const MonitorRecord& from, MonitorRecord* to, unsigned fields) {
    auto asked = [fields](int n) { return (fields & monitor_log_field(n)) != 0; };
    if (asked(1))
        to->field_1 = from.field_1;
    if (asked(2))
        std::memcpy(to->time_text, from.time_text, sizeof to->time_text);
    if (asked(3))
        to->pos_x = from.pos_x;
    if (asked(4))
        to->pos_y = from.pos_y;
    if (asked(5))
        to->field_5 = from.field_5;
    if (asked(6))
        to->field_6 = from.field_6;
    if (asked(7))
        to->flare_area = from.flare_area;
    if (asked(8))
        to->field_8 = from.field_8;
    if (asked(9))
        to->field_9 = from.field_9;
    if (asked(10))
        to->brightness_ratio = from.brightness_ratio;
}

std::int16_t scan_record(MonitorLog* log, MonitorRecord* record) {
    Reader rd;
    rd.log = log;
    rd.fields = log->fields;
    rd.long_from = nullptr;
    const Byte* p = log->block + log->pos;
    const Byte* end = log->block + log->len;
    bool keeping = count_unshaped(log);
    std::int16_t result;
    if (rd.fields == monitor_log_all_fields) [[likely]] {
        result = keeping ? scan_fields<true, false>(rd, p, end, record)
                         : scan_fields<false, false>(rd, p, end, record);
    } else {
        if (!log->ended && log->len - log->pos < near_the_end) {
            // A record read across the window's end moves the bytes before
            // it out of the block, the record before's with them: its
            // fields not asked for are taken now, and the window is read on
            // from this record's first byte.
            take_record_left(log);
            Window w = read_on(rd, p, end, p);
            p = w.p;
            end = w.end;
        }
        std::size_t start = static_cast<std::size_t>(p - log->block);
        unsigned reads = log->reads;
        result = keeping ? scan_fields<true, true>(rd, p, end, record)
                         : scan_fields<false, true>(rd, p, end, record);
        if (reads != log->reads) {
            if (log->left_at != no_record_left || result > 0)
                log->left_lost = true;
            log->left_at = no_record_left;
        } else if (result == record_fields) {
            log->left_at = start;
        } else {
            // Fewer fields: the rest are the record before's.
            take_record_left(log);
            if (result > 0)
                take_fields_left(log, start);
        }
    }
    log->pos = static_cast<std::size_t>(p - log->block);
    log->unshaped_end = log->pos;
    return result;
}

} // namespace log_reader
