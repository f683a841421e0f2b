// Reading on in the log's block, and fields too long for it.
#include "log_window.h"

#include "platform/files/dosfile.h"

#include <cstring>

namespace log_reader {

Window read_on(Reader& rd, const Byte* p, const Byte* end, const Byte* keep) {
    MonitorLog* log = rd.log;
    std::size_t kept = static_cast<std::size_t>(end - keep);
    std::size_t gone = static_cast<std::size_t>(keep - log->block);
    log->block_offset += gone;
    log->unshaped_end -= gone;
    // The ranges may overlap. log->pos is not touched: the cursor comes back in the Window, and
    // the caller works on from that.
    std::memmove(log->block, keep, kept);
    if (rd.long_from)
        rd.long_from = log->block + (rd.long_from - keep);
    std::size_t n = 0;
    if (!log->file)
        log->ended = true;
    if (!log->ended) {
        // Bytes kept over the whole block leave room 0, so nothing is read and ended stays false;
        // a field that fills the block has to be shortened before this call.
        std::size_t room = monitor_log_block_size - kept;
        unsigned char* to = log->block + kept;
        n = dos_read(log->file, to, room);
        ++log->reads;
        // Fewer bytes than asked for only at the end of the file; the rest
        // of the block is set, so that every byte the reader loads is.
        log->ended = n < room;
        if (log->ended)
            std::memset(to + n, 0, room - n);
        // Only the new bytes are searched, as the kept ones were searched when they were read.
        if (const void* z = std::memchr(to, 0x1A, n)) {
            n = static_cast<std::size_t>(static_cast<const unsigned char*>(z) - to);
            log->ended = true;
        }
    }
    log->len = kept + n;
    log->block[log->len] = 0;
    return {log->block + (p - keep), log->block + log->len};
}

Window blanks_to_the_end(Reader& rd, const Byte* end) {
    Window w{end, end};
    // Nothing is kept, so each turn refills the whole block; it repeats while a block holds only
    // blanks.
    while (w.p == w.end && !rd.log->ended) {
        w = read_on(rd, w.end, w.end, w.end);
        while (is_blank(*w.p))
            ++w.p;
    }
    return w;
}

const Byte* shorten_integer(const Byte* p, const Byte* end) {
    Byte* digits = const_cast<Byte*>(p);
    if (*digits == '-' || *digits == '+')
        ++digits;
    const Byte* significant = digits;
    while (significant != end && *significant == '0')
        ++significant;
    // "-000" becomes "-0", so that a digit still stands there, and "+0012" becomes "+12". Twenty
    // nines exceed 2^64, and digits read after them only add to that.
    auto count = static_cast<std::size_t>(end - significant);
    if (count == 0)
        *digits++ = '0';
    else if (count > 20)
        digits = static_cast<Byte*>(std::memset(digits, '9', 20)) + 20;
    else
        digits = static_cast<Byte*>(std::memmove(digits, significant, count)) + count;
    return digits;
}

const Byte* shorten_real(Reader& rd, const Byte* end, const RealScan& s) {
    LongReal& r = rd.long_real;
    if (!rd.long_from) {
        r.hex = s.form == HEXADECIMAL;
        r.started = false;
        rd.long_from = s.text;
    }
    // On a later call long_from is past the last stub, so the stub's own characters are never
    // added to the value.
    add_real_text(&r, rd.long_from, end);
    // "12.5e-3" leaves "1.e+0": the minus is already held in exponent_negative.
    Byte* stub = const_cast<Byte*>(s.text);
    *stub++ = '1';
    if (r.in_fraction)
        *stub++ = '.';
    if (r.in_exponent)
        *stub++ = r.hex ? 'p' : 'e';
    if (r.exponent_sign)
        *stub++ = '+';
    if (r.exponent_digit)
        *stub++ = '0';
    rd.long_from = stub;
    return stub;
}

} // namespace log_reader
