// Shift-JIS, the encoding of every text the station's programs write: a byte
// in 0x81..0x9F or 0xE0..0xFC begins a two-byte character, whose second byte
// lies in 0x40..0x7E or 0x80..0xFC.
#pragma once

constexpr bool sjis_lead_byte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

constexpr bool sjis_trail_byte(unsigned char byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}
