// Keeping a record's shape once the scanner has read it.
#include "record_shapes.h"

namespace log_reader {

bool keep_bytes(RecordShape& shape, const Byte* record, std::size_t length) {
#if defined(__SSE2__)
    // Sixteen ones, then sixteen zeros: from the place 16 - n on, ones in the
    // first n bytes of sixteen.
    alignas(16) static constexpr Byte first[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::size_t kept = std::max(shape_bytes_kept_at_least, (length + 31) / 32 * 32);
    for (std::size_t i = 0; i < kept; i += 16) {
        Bytes16 b = load16(record + i);
        Bytes16 in = load16(first + 16 - (i < length ? std::min<std::size_t>(length - i, 16) : 0));
        Bytes16 x = _mm_cmpeq_epi8(_mm_or_si128(b, _mm_set1_epi8(0x20)), _mm_set1_epi8('x'));
        Bytes16 odd = _mm_or_si128(x, _mm_cmpeq_epi8(b, _mm_setzero_si128()));
        if (mask_of(_mm_and_si128(odd, in)) != 0)
            return false;
        Bytes16 d = _mm_sub_epi8(b, _mm_set1_epi8('0'));
        Bytes16 digit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
        // The byte, or '0' to '9' where a digit is; beyond the length, any.
        Bytes16 low =
            _mm_or_si128(_mm_andnot_si128(digit, b), _mm_and_si128(digit, _mm_set1_epi8('0')));
        Bytes16 span = _mm_and_si128(digit, _mm_set1_epi8(9));
        store16(shape.low + i, _mm_and_si128(low, in));
        store16(shape.span + i, _mm_or_si128(span, _mm_andnot_si128(in, _mm_set1_epi8(-1))));
    }
    return true;
#else
    for (std::size_t i = 0; i < length; ++i) {
        Byte b = record[i];
        if (b == 0 || (b | 0x20) == 'x')
            return false;
        bool digit = digit_value(b) < 10;
        shape.low[i] = digit ? '0' : b;
        shape.span[i] = digit ? 9 : 0;
    }
    return true;
#endif
}

const RecordShape* other_shape_of(MonitorLog* log, const Byte* p) {
    for (std::size_t k = 1; k < monitor_log_shapes; ++k) {
        std::size_t place = shape_place(log, k);
        const RecordShape* shape = &log->shapes[place];
        if (has_the_shape(*shape, p)) {
            // Tried first once two records in a row have it: a record of
            // another shape now and then leaves the usual shape first.
            std::size_t at = static_cast<std::size_t>(p - log->block);
            if (log->other_shape_next == at && log->other_shape == place)
                make_last(log, k);
            log->other_shape_next = at + shape->next_record;
            log->other_shape = place;
            return shape;
        }
    }
    return nullptr;
}

void keep_shape(MonitorLog* log, RecordShape* next, const Byte* start, std::size_t length) {
    if (!keep_bytes(*next, start, length))
        return;
    next->length = static_cast<unsigned char>(length);
    next->next_record = static_cast<unsigned char>(length - 1);
    bool signs = false, exponents = false;
    for (const FieldPlace& f : next->fields) {
        signs |= f.negative;
        exponents |= f.exponent;
    }
    next->signs = signs;
    next->exponents = exponents;
    make_last(log, monitor_log_shapes - 1);
}

} // namespace log_reader
