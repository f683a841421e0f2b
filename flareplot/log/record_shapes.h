// The record-shape cache: the fast path of the log reader.
//
// A log's records mostly differ from each other only in their digits. The
// scanner keeps, with each record it reads, where it found each field (a
// FieldPlace: where its digits, point and exponent lie) and the record's
// shape: each byte up to the next record's first, as a range that holds the
// byte itself, or any digit where a digit stood. The next record is
// compared with the last few shapes kept, many bytes at a time; when it
// lies in one, every decision the scanner would make on it is the same
// (none depends on which digit a digit is, once no x stands where it could
// follow a 0), so its fields are converted from their places, with the
// conversions the scanner uses, and nothing is scanned. A record that lies
// in none is scanned from the first field that does not lie wholly in
// the last shape. A record read across a block read, or with a NUL, or one
// longer than a shape holds, keeps no shape.
#pragma once

#include "field_kinds.h"
#include "monitor_log.h"
#include "scan_bytes.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace log_reader {

#if defined(__SSE2__)
using Bytes16 = __m128i;

HOT Bytes16 load16(const Byte* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Sixteen bytes of a shape's ranges, which lie at a multiple of sixteen
// (RecordShape): an aligned load, which the compare takes as its operand.
HOT Bytes16 shape16(const unsigned char* p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

HOT void store16(Byte* p, Bytes16 b) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), b);
}

HOT unsigned mask_of(Bytes16 b) {
    return static_cast<unsigned>(_mm_movemask_epi8(b));
}
#endif

// How many bytes of the record at p read as the shape's did, up to its
// length: each in its range. The count stops at the window's end, since the
// NUL there is in no range; so bytes are loaded sixteen at a time only from
// places up to that NUL, as the block's slack allows.
HOT std::size_t bytes_of_the_shape(const RecordShape& shape, const Byte* p) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i < shape.length; i += 16) {
        Bytes16 above = _mm_sub_epi8(load16(p + i), shape16(shape.low + i));
        Bytes16 in_range = _mm_cmpeq_epi8(_mm_min_epu8(above, shape16(shape.span + i)), above);
        if (unsigned in = mask_of(in_range); in != 0xFFFF)
            return std::min<std::size_t>(i + static_cast<std::size_t>(std::countr_one(in)),
                                         shape.length);
    }
    return shape.length;
#else
    while (i < shape.length && static_cast<Byte>(p[i] - shape.low[i]) <= shape.span[i])
        ++i;
    return i;
#endif
}

// The bytes of a shape whose ranges keep_bytes sets, at the least.
constexpr std::size_t shape_bytes_kept_at_least = 64;

// Whether the record at p has the shape: each of its bytes up to the
// length in its range (the NUL at the window's end is in none, so the
// window holds them all then; the block's slack allows loading them from
// any place up to that NUL). How far each is beyond its range is gathered,
// sixteen bytes at a time, and the shape is the record's when none is.
HOT bool has_the_shape(const RecordShape& shape, const Byte* p) {
#if defined(__SSE2__)
    auto beyond16 = [&](std::size_t i) {
        Bytes16 above = _mm_sub_epi8(load16(p + i), shape16(shape.low + i));
        return _mm_subs_epu8(above, shape16(shape.span + i));
    };
    auto beyond = [&](std::size_t i) { return _mm_or_si128(beyond16(i), beyond16(i + 16)); };
    // The first 64 bytes of every shape (any byte lies in the ranges beyond
    // its length, see keep_bytes), so that the usual record asks one
    // question of its length: whether it is 0 or above 64. Beyond 64 bytes
    // (a record of signs or padded fields) sixteen at a time.
    static_assert(monitor_log_shape_size == 128 && shape_bytes_kept_at_least == 64);
    Bytes16 out = _mm_or_si128(beyond(0), beyond(32));
    // (Less one, a length of 0 is above them all.)
    unsigned last = static_cast<unsigned>(shape.length) - 1;
    if (last >= 64) [[unlikely]] {
        out = _mm_or_si128(out, beyond16(64));
        if (last >= 80) {
            if (shape.length == 0)
                return false;
            out = _mm_or_si128(out, beyond16(80));
            if (last >= 96)
                out = _mm_or_si128(out, beyond(96));
        }
    }
    return mask_of(_mm_cmpeq_epi8(out, _mm_setzero_si128())) == 0xFFFF;
#else
    return shape.length != 0 && bytes_of_the_shape(shape, p) == shape.length;
#endif
}

// Keeps the record's first length bytes as the shape's, and any byte after
// them up to the end of the last thirty-two compared, and at least up to
// shape_bytes_kept_at_least (the window holds the
// record, and the block's slack lets sixteen bytes be loaded from each of
// its places and the next sixteen). False when one of them could make a
// record of the same bytes read otherwise: a NUL (the window's end may
// stand there) or an x (after a 0 it starts a hexadecimal real).
bool keep_bytes(RecordShape& shape, const Byte* record, std::size_t length);

// The shape of the record at start, of length bytes (the white space after
// it and the next record's first byte), kept in next (shape_to_replace) with
// the places its fields have there, unless keep_bytes refuses it: it then
// is the last.
void keep_shape(MonitorLog* log, RecordShape* next, const Byte* start, std::size_t length);

// The place in shapes of the k-th shape of shape_order.
HOT std::size_t shape_place(const MonitorLog* log, std::size_t k) {
    return log->shape_order >> (8 * k) & 0xFF;
}

// The shape tried first (the last kept, or the one two records in a row
// had since), and the one to be replaced by the next kept.
HOT RecordShape& last_shape(MonitorLog* log) {
    return log->shapes[shape_place(log, 0)];
}
HOT RecordShape& shape_to_replace(MonitorLog* log) {
    return log->shapes[shape_place(log, monitor_log_shapes - 1)];
}

// Makes the k-th shape of shape_order the last one's: those before it move
// one place on.
HOT void make_last(MonitorLog* log, std::size_t k) {
    std::uint64_t before = (std::uint64_t{1} << (8 * k)) - 1;
    std::uint64_t order = log->shape_order;
    std::uint64_t after = ~((before << 8) | 0xFFu);
    log->shape_order =
        (order & after) | (order & before) << 8 | static_cast<std::uint64_t>(shape_place(log, k));
}

// The shape a record at p has of those kept but the first tried, tried in
// their order; it is tried first from the next record on when the record
// before had it too. Null when it has none.
const RecordShape* other_shape_of(MonitorLog* log, const Byte* p);

// The shape a record at p has, of those kept, tried from the last kept or
// the last tried first (see other_shape_of) on: its fields lie where that
// record's lay. Null when it has none.
HOT const RecordShape* shape_of(MonitorLog* log, const Byte* p) {
    const RecordShape* shape = &last_shape(log);
    if (has_the_shape(*shape, p)) [[likely]]
        return shape;
    return other_shape_of(log, p);
}

// The field i of a record at start, from its place (for the shape's signs
// and exponents, see fields_from_places).
template <bool signs, bool exponents, std::size_t i>
HOT void field_from_place(const FieldPlace& place, const Byte* start, MonitorRecord* record) {
    using Slot = RecordFieldAt<i>;
    Slot::Field::template replay<signs, exponents>(start, place, Slot::out(record));
}

// (masked: only the fields of the monitor_log_field bits are converted.)
template <bool signs, bool exponents, bool masked, std::size_t... i>
HOT void each_field_from_place(const FieldPlace* places, std::size_t count, unsigned fields,
                               const Byte* start, MonitorRecord* record,
                               std::index_sequence<i...>) {
    ((i < count && (!masked || (fields >> i & 1))
          ? field_from_place<signs, exponents, i>(places[i], start, record)
          : void()),
     ...);
}

// The first count fields of a record at start that are among fields, from
// their places.
template <bool signs, bool exponents>
HOT void fields_from_places(const FieldPlace* places, std::size_t count, unsigned fields,
                            const Byte* start, MonitorRecord* record) {
    each_field_from_place<signs, exponents, true>(places, count, fields, start, record,
                                                  std::make_index_sequence<record_fields>{});
}

// The fields of a mask known when compiled, each without a question.
template <bool signs, bool exponents, unsigned mask, std::size_t... i>
HOT void each_known_field_from_place(const FieldPlace* places, const Byte* start,
                                     MonitorRecord* record, std::index_sequence<i...>) {
    (((mask >> i & 1) ? field_from_place<signs, exponents, i>(places[i], start, record) : void()),
     ...);
}

// The masks that the graphs ask for (with their quantities' usual sources):
// those are taken without a question each, kind 1's first.
template <unsigned... masks> struct MaskList {};
using UsualMasks = MaskList<0x042u, 0x3FFu, 0x202u, 0x082u, 0x102u, 0x182u, 0x28Eu, 0x002u>;

template <bool signs, bool exponents, unsigned first, unsigned... rest>
HOT void fields_of_mask(const RecordShape& shape, const Byte* start, unsigned fields,
                        MonitorRecord* record, MaskList<first, rest...>) {
    if (fields == first) [[likely]]
        each_known_field_from_place<signs, exponents, first>(
            shape.fields, start, record, std::make_index_sequence<record_fields>{});
    else if constexpr (sizeof...(rest) > 0)
        fields_of_mask<signs, exponents>(shape, start, fields, record, MaskList<rest...>{});
    else
        each_field_from_place<signs, exponents, true>(shape.fields, record_fields, fields, start,
                                                      record,
                                                      std::make_index_sequence<record_fields>{});
}

// The fields of a record at start of a shape, from their places: made for
// shapes with and without minus signs and exponents, so that most need not
// ask each field for them, and for the usual masks, so that they need not
// ask each field whether it is wanted either.
template <bool signs, bool exponents>
HOT void fields_from_places(const RecordShape& shape, const Byte* start, unsigned fields,
                            MonitorRecord* record) {
    fields_of_mask<signs, exponents>(shape, start, fields, record, UsualMasks{});
}

HOT void fields_from_places(const RecordShape& shape, const Byte* start, MonitorRecord* record,
                            unsigned fields) {
    // Most shapes have neither: asked first, in one question of both bytes.
    std::uint16_t both;
    static_assert(offsetof(RecordShape, exponents) == offsetof(RecordShape, signs) + 1);
    std::memcpy(&both, &shape.signs, sizeof both);
    if (both == 0) [[likely]]
        fields_from_places<false, false>(shape, start, fields, record);
    else if (shape.signs)
        shape.exponents ? fields_from_places<true, true>(shape, start, fields, record)
                        : fields_from_places<true, false>(shape, start, fields, record);
    else
        fields_from_places<false, true>(shape, start, fields, record);
}

// Whether shapes are kept and tried after so many records in a row that had
// no kept shape. That is of no use in a log whose records seldom have the
// shape of one before: after sixteen, only every 128th record's shape is
// kept, and the record after it tried against it, in case the log becomes
// regular again.
constexpr unsigned shapes_tried_every = 128;
HOT bool shapes_in_use_at_first(unsigned records_unshaped) {
    return records_unshaped <= 16;
}
HOT bool shapes_in_use(unsigned records_unshaped) {
    return shapes_in_use_at_first(records_unshaped) || records_unshaped % shapes_tried_every == 0;
}

// After so many records in a row without a kept shape, when shapes are not
// in use: how many more such records come before the one whose shape is kept.
HOT unsigned records_before_shape_kept(unsigned records_unshaped) {
    return shapes_tried_every - 1 - records_unshaped % shapes_tried_every;
}

// The bytes of a run of records with kept shapes that is short: when such a
// run breaks a log's many records without one, the shapes are soon of no use
// again.
constexpr std::uint64_t short_shaped_run = 2 * monitor_log_shape_size;

// A record read without a kept shape, counted in the run of those: whether
// its shape is kept (shapes_in_use), and so are those of the records after
// it. A short run of records with kept shapes in a log whose records
// seldom have one is taken as chance: the run of records without goes on
// from the sixteenth, and shapes are tried only now and then again. A log's
// records seldom have a kept shape once sixteen shapes have been kept with
// no long run of records of kept shapes among them: sixteen records in a
// row without, or records that now and then have the shape of one a few
// records before. (The reader keeps where the last record of no kept shape
// ended, unshaped_end, the shapes kept since the last long run,
// shapes_kept, and whether they came to sixteen, shapes_seldom.)
HOT bool count_unshaped(MonitorLog* log) {
    unsigned n = ++log->records_unshaped;
    if (!shapes_in_use(n)) [[likely]]
        return false;
    if (n == 1) {
        bool short_run = log->pos - log->unshaped_end < short_shaped_run;
        if (log->shapes_seldom && short_run) {
            log->records_unshaped = 16;
            return false;
        }
        if (!short_run) {
            log->shapes_seldom = false;
            log->shapes_kept = 0;
        }
    }
    if (++log->shapes_kept == 16)
        log->shapes_seldom = true;
    return true;
}

} // namespace log_reader
