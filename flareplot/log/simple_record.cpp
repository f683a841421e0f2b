// Simple records read from the classes of their bytes.
#include "simple_record.h"

#include "field_kinds.h"
#include "record_shapes.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__x86_64__) && !defined(MONITOR_LOG_NO_SIMPLE_RECORDS)
#include <immintrin.h>
#define SIMPLE_RECORDS 1
#else
#define SIMPLE_RECORDS 0
#endif

namespace log_reader {

#if SIMPLE_RECORDS

bool simple_records_available() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2");
}

namespace {

// The vector and bit instructions the quick path is made of.
#define VECTOR_BITS [[gnu::target("avx2,bmi,bmi2")]]
#define VECTOR_BITS_HOT [[gnu::target("avx2,bmi,bmi2"), gnu::always_inline]] inline

// A bit for each of the 64 bytes from p on, in their order from the lowest.
struct ByteClassBits {
    std::uint64_t blank; // white space
    std::uint64_t plain; // white space, a digit or a point
    std::uint64_t point;
};

VECTOR_BITS_HOT std::uint64_t bits_of(__m256i low, __m256i high) {
    auto l = static_cast<std::uint32_t>(_mm256_movemask_epi8(low));
    auto h = static_cast<std::uint32_t>(_mm256_movemask_epi8(high));
    return std::uint64_t{h} << 32 | l;
}

// Thirty-two bytes of each, loaded by the compares that use them.
struct alignas(32) ClassBytes {
    // White space found by its low four bits: the table holds at each place
    // the white space with those bits, or a byte that none with them is (a
    // byte from 0x80 on looks up 0).
    Byte blanks[32];
    // Added to a byte, moves '0' to '9' to the lowest ten signed bytes.
    Byte to_digits[32];
    Byte above_digits[32]; // the signed byte after those
    Byte points[32];
};

constexpr ClassBytes make_class_bytes() {
    ClassBytes c{};
    for (int i = 0; i < 32; ++i) {
        int low = i % 16;
        c.blanks[i] = low == 0 ? ' ' : low >= 9 && low <= 13 ? static_cast<Byte>(low) : 0xFF;
        c.to_digits[i] = 0x50;
        c.above_digits[i] = 0x80 + 10;
        c.points[i] = '.';
    }
    return c;
}

constexpr ClassBytes class_bytes = make_class_bytes();

VECTOR_BITS_HOT __m256i bytes32(const Byte* p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

// The class bytes, which the compares take from memory, as they would not
// were the compiler to make each of them anew from a byte.
VECTOR_BITS_HOT const ClassBytes* class_bytes_in_memory() {
    const ClassBytes* c = &class_bytes;
    asm("" : "+r"(c));
    return c;
}

// The class bytes as the compares take them: loaded where a record is read,
// or once before a loop over records.
struct ClassVectors {
    __m256i blanks;
    __m256i to_digits;
    __m256i above_digits;
    __m256i points;
};

VECTOR_BITS_HOT ClassVectors class_vectors() {
    const ClassBytes* c = class_bytes_in_memory();
    return {bytes32(c->blanks), bytes32(c->to_digits), bytes32(c->above_digits),
            bytes32(c->points)};
}

VECTOR_BITS_HOT __m256i blanks_of(__m256i b, const ClassVectors& v) {
    return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(v.blanks, b), b);
}

VECTOR_BITS_HOT __m256i digits_of(__m256i b, const ClassVectors& v) {
    return _mm256_cmpgt_epi8(v.above_digits, _mm256_add_epi8(b, v.to_digits));
}

// The classes of the 32 bytes at p, as bytes of all ones where they are of
// the class.
struct ClassesOf32 {
    __m256i blank;
    __m256i plain;
    __m256i point;
};

VECTOR_BITS_HOT ClassesOf32 classes_of_32(const Byte* p, const ClassVectors& v) {
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i blank = blanks_of(b, v);
    __m256i point = _mm256_cmpeq_epi8(b, v.points);
    return {blank, _mm256_or_si256(_mm256_or_si256(blank, digits_of(b, v)), point), point};
}

VECTOR_BITS_HOT ByteClassBits classes_at(const Byte* p, const ClassVectors& v) {
    ClassesOf32 low = classes_of_32(p, v), high = classes_of_32(p + 32, v);
    return {bits_of(low.blank, high.blank), bits_of(low.plain, high.plain),
            bits_of(low.point, high.point)};
}

// The place of the k-th set bit of bits (from 0), a bit a field: the first
// two without a deposit (which holds its bit in a register).
VECTOR_BITS_HOT unsigned place_of(std::uint64_t bits, unsigned k) {
    if (__builtin_constant_p(k) && k <= 1)
        return static_cast<unsigned>(_tzcnt_u64(k == 0 ? bits : _blsr_u64(bits)));
    return static_cast<unsigned>(_tzcnt_u64(_pdep_u64(std::uint64_t{1} << k, bits)));
}

// The fields found in a simple record: the first byte of each, the white
// space after each, its points, of the record's first 64 bytes; where the
// tenth field runs on beyond them, the white space after it (tenth_end;
// 0: among ends).
struct SimpleFields {
    std::uint64_t starts;
    std::uint64_t ends;
    std::uint64_t points;
    unsigned tenth_end;
};

// A field's place (from its first byte at start to the white space at end),
// as the scanner keeps it for a kept shape.
template <class Field>
VECTOR_BITS_HOT FieldPlace place_of_field(unsigned start, unsigned end, std::uint64_t points) {
    FieldPlace f{};
    auto n = end - start;
    f.text = static_cast<unsigned char>(start);
    f.last = static_cast<unsigned char>(end);
    if constexpr (std::is_same_v<typename Field::Scan, RealScan>) {
        std::uint64_t in_field = _bzhi_u64(points >> start, n);
        bool point = in_field != 0;
        unsigned before = point ? static_cast<unsigned>(_tzcnt_u64(in_field)) : n;
        f.point = point;
        f.digits = static_cast<unsigned char>(n - point);
        f.fraction = static_cast<unsigned char>(point ? n - before - 1 : 0);
        f.in_eight = n <= 8;
        f.before_point = !point || before >= 8 ? ~0ull
                         : before == 0         ? 0
                                               : ~0ull >> (64 - 8 * before);
    } else {
        f.digits = static_cast<unsigned char>(n);
        f.in_eight = true;
    }
    f.top = static_cast<unsigned char>(digits_top(f.digits));
    return f;
}

// The place of field i of a simple record (the blank after it taken with
// it, as the scanner takes it).
template <std::size_t i> VECTOR_BITS_HOT FieldPlace simple_place(const SimpleFields& found) {
    unsigned start = i == 0 ? 0 : place_of(found.starts, i);
    unsigned end =
        i == record_fields - 1 && found.tenth_end != 0 ? found.tenth_end : place_of(found.ends, i);
    FieldPlace place = place_of_field<typename RecordFieldAt<i>::Field>(start, end, found.points);
    place.next = static_cast<unsigned char>(end + 1);
    return place;
}

template <std::size_t i>
VECTOR_BITS_HOT void convert_field(const Byte* p, const SimpleFields& found,
                                   MonitorRecord* record) {
    field_from_place<false, false, i>(simple_place<i>(found), p, record);
}

template <std::size_t... i>
VECTOR_BITS_HOT void place_fields(const SimpleFields& found, FieldPlace* places,
                                  std::index_sequence<i...>) {
    ((places[i] = simple_place<i>(found)), ...);
}

// The simple record at p, of length bytes up to the next record's first,
// kept as a shape (replacing the one longest not tried), as the scanner
// keeps a record it reads while shapes are in use.
[[gnu::noinline]] VECTOR_BITS void keep_simple_shape(MonitorLog* log, const Byte* p,
                                                     std::uint64_t starts, std::uint64_t ends,
                                                     std::uint64_t points, unsigned tenth_end,
                                                     unsigned length) {
    RecordShape* next = &shape_to_replace(log);
    next->length = 0;
    place_fields(SimpleFields{starts, ends, points, tenth_end}, next->fields,
                 std::make_index_sequence<record_fields>{});
    keep_shape(log, next, p, length + 1);
}

template <std::size_t... i>
VECTOR_BITS_HOT void convert_fields(const Byte* p, const SimpleFields& found, unsigned fields,
                                    MonitorRecord* record, std::index_sequence<i...>) {
    (((fields >> i & 1) ? convert_field<i>(p, found, record) : void()), ...);
}

template <unsigned mask, std::size_t... i>
VECTOR_BITS_HOT void convert_known_fields(const Byte* p, const SimpleFields& found,
                                          MonitorRecord* record, std::index_sequence<i...>) {
    (((mask >> i & 1) ? convert_field<i>(p, found, record) : void()), ...);
}

// Any mask but kind 1's, out of the usual path.
[[gnu::noinline]] VECTOR_BITS void convert_other_mask(const Byte* p, std::uint64_t starts,
                                                      std::uint64_t ends, std::uint64_t points,
                                                      unsigned tenth_end, unsigned fields,
                                                      MonitorRecord* record) {
    convert_fields(p, SimpleFields{starts, ends, points, tenth_end}, fields, record,
                   std::make_index_sequence<record_fields>{});
}

// The fields (monitor_log_field bits) of each width, the most bytes a
// simple record's field of them has: the fields of widths 3, 4 and 5; the
// first, the time and the seventh (an integer of no width has a place of at
// most eight digits); the tenth, a real of no width, has at most nineteen
// (and so at most nineteen digits, which a place stands for).
constexpr unsigned of_width_3 = 0x01C, of_width_4 = 0x020, of_width_5 = 0x180;
constexpr unsigned of_eight = 0x043, of_nineteen = 0x200;
constexpr unsigned longest_tenth = 19;
// A record is classed from its first byte on, 64 bytes and, out of the
// usual path, 32 more, from any place up to the window's end.
static_assert(monitor_log_block_slack >= 96);
// The integers, which have no point.
constexpr unsigned without_point = 0x05D;
static_assert(of_width_3 + of_width_4 + of_width_5 + of_eight + of_nineteen ==
              monitor_log_all_fields);

// A record of the 64 bytes at p (in_field: those not white space, starts:
// the first of each field) whose tenth field starts among them but runs on
// beyond them, or whose white space after it does: the length up to the
// next record's first byte, found in the 32 bytes after the 64, and where
// the tenth field's white space lies when beyond them (*tenth_end). 0 when
// the record is not simple there: the part beyond holds more than digits,
// or the field has more than its nineteen bytes, or no next record starts.
VECTOR_BITS_HOT unsigned long_record_length(const Byte* p, std::uint64_t in_field,
                                            std::uint64_t starts, const ClassVectors& v,
                                            unsigned* tenth_end) {
    if (_pdep_u64(std::uint64_t{1} << (record_fields - 1), starts) == 0)
        return 0;
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64));
    auto blank = static_cast<std::uint32_t>(_mm256_movemask_epi8(blanks_of(b, v)));
    std::uint32_t later = ~blank;
    if (in_field >> 63) {
        // The rest of the tenth field, up to the white space: digits.
        auto tail = static_cast<unsigned>(_tzcnt_u32(blank));
        auto first = static_cast<unsigned>(63 - __builtin_clzll(starts));
        if (64 + tail - first > longest_tenth)
            return 0;
        std::uint32_t in_tail = _bzhi_u32(~0u, tail);
        auto digits = static_cast<std::uint32_t>(_mm256_movemask_epi8(digits_of(b, v)));
        if ((~digits & in_tail) != 0)
            return 0;
        *tenth_end = 64 + tail;
        later &= ~in_tail;
    }
    if (later == 0)
        return 0;
    return 64 + static_cast<unsigned>(_tzcnt_u32(later));
}

// What simple_record_length gives for a record that does not end within
// its first 64 bytes, and with long_tenth, for one that does: the record is
// then read the other way.
constexpr unsigned other_way = ~0u;

// The bytes of the record at p, the window ending at end, up to the next
// record's first, and its fields in found, when it is simple; 0 when not.
// long_tenth: only a record whose tenth field, or the white space after it,
// runs on beyond its first 64 bytes (long_record_length); otherwise only one
// that lies within them.
template <bool long_tenth>
VECTOR_BITS_HOT unsigned simple_record_length(const Byte* p, const Byte* end, const ClassVectors& v,
                                              SimpleFields* simple) {
    ByteClassBits c = classes_at(p, v);
    std::uint64_t in_field = ~c.blank;
    std::uint64_t starts = in_field & ~(in_field << 1);
    // The record starts with its first field, and the next one's first byte
    // (after the white space that ends this one) lies within the window.
    std::uint64_t next = _pdep_u64(std::uint64_t{1} << record_fields, starts);
    if ((starts & 1) == 0)
        return 0;
    unsigned length = 0;
    unsigned tenth_end = 0;
    std::uint64_t in_record = next - 1;
    auto room = static_cast<std::size_t>(end - p);
    if constexpr (!long_tenth) {
        if (next == 0)
            return other_way;
        // (The length, the place of next's bit, is taken at the end.)
        if (room < 64 && next >> room > 1)
            return 0;
    } else {
        if (next != 0)
            return other_way;
        // (One within 96 bytes of the window's end is left to the scanner.)
        if (room < 96)
            return 0;
        length = long_record_length(p, in_field, starts, v, &tenth_end);
        if (length == 0)
            return 0;
    }
    SimpleFields found{starts & in_record, c.blank & in_field << 1 & in_record, c.point & in_record,
                       tenth_end};
    // Only digits and points, but in the time (the second field and the
    // white space after it); no field starts with a point.
    std::uint64_t time_on = _blsr_u64(starts);
    std::uint64_t time = _blsi_u64(_blsr_u64(time_on)) - _blsi_u64(time_on);
    if ((~c.plain & in_record & ~time) != 0 || (found.points & starts) != 0)
        return 0;
    // No point in an integer (a carry from each point runs to the white
    // space after its field), nor two in a field (no field starts between
    // them).
    std::uint64_t pointed = _pext_u64((in_field + found.points) & ~in_field, found.ends);
    std::uint64_t point_order = _pext_u64(found.points, found.points | found.starts);
    if ((pointed & without_point) != 0 || (point_order & point_order >> 1) != 0)
        return 0;
    // No field longer than its width: the bytes that have n bytes of their
    // field from them on, looked up at each field's first (a field's bytes
    // all lie within the 64 bytes, but for a tenth field that runs on beyond
    // them: long_record_length looks at its length).
    std::uint64_t run_2 = in_field & in_field >> 1;
    std::uint64_t run_4 = run_2 & run_2 >> 2;
    std::uint64_t run_5 = run_4 & in_field >> 4;
    std::uint64_t run_6 = run_4 & run_2 >> 4;
    std::uint64_t run_9 = run_5 & run_4 >> 5;
    std::uint64_t run_20 = run_9 & run_9 >> 9 & run_2 >> 18;
    // (No field has more than nineteen bytes.)
    std::uint64_t longer = (_pext_u64(run_4, found.starts) & of_width_3) |
                           (_pext_u64(run_5, found.starts) & of_width_4) |
                           (_pext_u64(run_6, found.starts) & of_width_5) |
                           (_pext_u64(run_9, found.starts) & of_eight) | (run_20 & in_record);
    if (longer != 0)
        return 0;
    *simple = found;
    if constexpr (!long_tenth) {
        length = static_cast<unsigned>(_tzcnt_u64(next));
        // (next is the bit of the eleventh start of the record's, and of
        // the first at bit 0: it is not 0.)
        if (length < record_fields)
            __builtin_unreachable();
    }
    return length;
}

// Kind 1's fields, the time and the seventh: those of the usual record.
constexpr unsigned usual = monitor_log_field(2) | monitor_log_field(7);

// The fields of a simple record among fields, kind 1's mask first.
VECTOR_BITS_HOT void convert_simple(const Byte* p, const SimpleFields& found, unsigned fields,
                                    MonitorRecord* record) {
    if (fields == usual) [[likely]]
        convert_known_fields<usual>(p, found, record, std::make_index_sequence<record_fields>{});
    else
        convert_other_mask(p, found.starts, found.ends, found.points, found.tenth_end, fields,
                           record);
}

// move_on_simple, giving the count of the record's fields read.
VECTOR_BITS_HOT std::int16_t move_on(MonitorLog* log, unsigned length, bool masked) {
    move_on_simple(log, length, masked);
    return record_fields;
}

// The simple record at the log's cursor, whose fields are at starts, ends
// and points, read: its shape kept while shapes are in use, as the scanner
// would keep it; the fields asked for converted; the cursor moved on.
// lengths: the record's length in the low byte, the tenth field's end
// (SimpleFields) in the next. Out of the usual path (take_simple).
[[gnu::noinline]] VECTOR_BITS std::int16_t
take_simple_otherwise(MonitorLog* log, MonitorRecord* record, std::uint64_t starts,
                      std::uint64_t ends, std::uint64_t points, unsigned lengths) {
    const Byte* p = log->block + log->pos;
    unsigned length = lengths & 0xFF, tenth_end = lengths >> 8;
    if (count_unshaped(log)) [[unlikely]]
        keep_simple_shape(log, p, starts, ends, points, tenth_end, length);
    convert_simple(p, SimpleFields{starts, ends, points, tenth_end}, log->fields, record);
    return move_on(log, length, log->fields != monitor_log_all_fields);
}

// The usual simple records after the one just read (of the same way,
// long_tenth), read ahead for the reads after it (RecordAhead), up to
// monitor_log_ahead of them: those that reads one by one would read the
// usual way, up to the one whose shape is kept, and each with a time of
// eight bytes (which the next read takes as they are).
template <bool long_tenth> [[gnu::noinline]] VECTOR_BITS void read_ahead(MonitorLog* log) {
    const Byte* p = log->block + log->pos;
    const Byte* end = log->block + log->len;
    unsigned count = records_before_shape_kept(log->records_unshaped);
    RecordAhead* a = log->ahead;
    RecordAhead* last = a + (count < monitor_log_ahead ? count : monitor_log_ahead);
    const ClassVectors v = class_vectors();
    for (; a != last; ++a) {
        SimpleFields found;
        unsigned length = simple_record_length<long_tenth>(p, end, v, &found);
        if (length == 0 || length == other_way)
            break;
        unsigned time = place_of(found.starts, 1);
        if (place_of(found.ends, 1) - time != 8)
            break;
        RecordFieldAt<6>::Field::template replay<false, false>(p, simple_place<6>(found),
                                                               &a->flare_area);
        std::memcpy(&a->time, p + time, 8);
        a->length = static_cast<std::uint16_t>(length);
        p += length;
    }
    log->ahead_next = 0;
    log->ahead_end = static_cast<unsigned char>(a - log->ahead);
}

// The simple record of length bytes at the log's cursor, whose fields
// found has, read: the usual one (kind 1's fields, no shape kept) with no
// call, so that nothing the reading holds outlives one, and the records
// after it read ahead; any other by take_simple_otherwise.
template <bool long_tenth>
VECTOR_BITS_HOT std::int16_t take_simple(MonitorLog* log, MonitorRecord* record,
                                         const SimpleFields& found, unsigned length) {
    if (log->fields != usual || shapes_in_use(log->records_unshaped + 1)) [[unlikely]]
        return take_simple_otherwise(log, record, found.starts, found.ends, found.points,
                                     length | found.tenth_end << 8);
    ++log->records_unshaped;
    convert_known_fields<usual>(log->block + log->pos, found, record,
                                std::make_index_sequence<record_fields>{});
    std::int16_t read = move_on(log, length, true);
    read_ahead<long_tenth>(log);
    return read;
}

[[gnu::noinline]] VECTOR_BITS std::int16_t read_within_64(MonitorLog* log, MonitorRecord* record);

// A record whose tenth field runs on beyond its first 64 bytes: so are the
// records after it tried first, until one ends within them.
[[gnu::noinline]] VECTOR_BITS std::int16_t read_running_on(MonitorLog* log, MonitorRecord* record) {
    SimpleFields found;
    unsigned length = simple_record_length<true>(log->block + log->pos, log->block + log->len,
                                                 class_vectors(), &found);
    if (length == other_way) [[unlikely]] {
        log->simple_runs_on = false;
        return read_within_64(log, record);
    }
    if (length == 0) [[unlikely]]
        return 0;
    return take_simple<true>(log, record, found, length);
}

// A record within its first 64 bytes.
VECTOR_BITS std::int16_t read_within_64(MonitorLog* log, MonitorRecord* record) {
    SimpleFields found;
    unsigned length = simple_record_length<false>(log->block + log->pos, log->block + log->len,
                                                  class_vectors(), &found);
    if (length == 0) [[unlikely]]
        return 0;
    if (length == other_way) [[unlikely]] {
        log->simple_runs_on = true;
        return read_running_on(log, record);
    }
    return take_simple<false>(log, record, found, length);
}

} // namespace

std::int16_t read_simple_record(MonitorLog* log, MonitorRecord* record) {
    if (log->simple_runs_on) [[unlikely]]
        return read_running_on(log, record);
    return read_within_64(log, record);
}

#else

bool simple_records_available() {
    return false;
}

std::int16_t read_simple_record(MonitorLog*, MonitorRecord*) {
    return 0;
}

#endif

} // namespace log_reader
