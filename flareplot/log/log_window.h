// The window of the log that the field scanner works on, and its reading on.
//
// The log as text. The file is opened as binary and the reader applies the
// two rules of the text mode itself: a Ctrl-Z byte ends the log (each block
// read is searched for one), and a CR before a LF is dropped. The second
// needs no work: a CR is white space to the formatted read, and no field
// can hold white space, so a CR before a LF is only skipped before a field
// or ends one, as the LF after it would.
//
// The window. The block holds the bytes from the cursor on; a NUL byte
// stands after them. Every scanning loop stops at a NUL as at any byte that
// does not continue a field, so a field is scanned with no check of the
// window's end. Only a field whose scan stopped at the window's end (on the
// NUL after the bytes, while the log goes on) makes the reader read on,
// keeping the field, and scan it again from its first byte. A field longer
// than the whole block is shortened in place first.
#pragma once

#include "monitor_log.h"
#include "real_conversion.h"
#include "scan_bytes.h"

namespace log_reader {

enum Outcome { CONVERTED, FAILED, LOG_ENDED };

// What the steps that read on share over a record's read: the log, the
// fields wanted, and a
// real longer than the block while one is read (long_from is where its text
// not yet in long_real begins). The cursor and the window's end (where the
// NUL stands) are the scanner's own, in registers: the steps that read on
// take them and give them back as a Window.
struct Reader {
    MonitorLog* log;
    const Byte* record;    // the record's first byte
    bool unkept;           // a field of the record that its place cannot stand for
    const Byte* long_from; // null: no such real
    unsigned fields;       // the log's: those stored
    LongReal long_real;
    MonitorRecord unused; // where the fields not stored are scanned to
};

struct Window {
    const Byte* p;
    const Byte* end;
};

// Reads on: the bytes from keep to the window's end move to the block's
// start, the rest of the block is filled, and the cursor p moves with its
// bytes. The bytes read stop at a Ctrl-Z, which ends the log.
[[gnu::noinline]] Window read_on(Reader& rd, const Byte* p, const Byte* end, const Byte* keep);

// White space up to the window's end: the window read on past it, and the
// white space after that skipped. The cursor stays at the window's end only
// at the end of the log.
[[gnu::noinline]] Window blanks_to_the_end(Reader& rd, const Byte* end);

// Skips the white space before a field; false at the end of the log.
HOT bool skip_blanks(Reader& rd, const Byte*& p, const Byte*& end) {
    while (is_blank(*p))
        ++p;
    if (p != end) [[likely]]
        return true;
    Window w = blanks_to_the_end(rd, end);
    p = w.p;
    end = w.end;
    return p != end;
}

// ---- fields longer than the block ----
//
// Only a field of no width can be: an integer or a real, which the block
// holds from its start to its end then. It is shortened in place to a text
// that the scan goes on from as it would have gone on from the whole.

// An integer: the sign, then its digits without the leading zeros, or
// twenty nines for more than twenty (the 64-bit limit is reached either
// way). The new end of its text.
const Byte* shorten_integer(const Byte* p, const Byte* end);

// A real: its text goes to the reader's LongReal, and a stub in its place
// (after the sign and "0x") leaves the scan where the text left it: a digit,
// a point if one came, an exponent letter, sign and digit if they came. The
// value then comes from the LongReal with the text after the stub added.
// The new end of its text.
const Byte* shorten_real(Reader& rd, const Byte* end, const RealScan& s);

} // namespace log_reader
