/*
 * Turns a character generator code into UTF-8 by way of its code page 932 bytes. A one-byte code
 * is converted as it stands; a two-byte code is first rearranged into a Shift-JIS pair, and a
 * ruled-line code that fails to convert is computed arithmetically. An empty result then means no
 * character, and the glyph decides whether the replacement mark stands in for it.
 */
#include "platform/cgrom/cgrom_text.h"

#include "platform/cgrom/cgrom.h"
#include "platform/util/dynamic_library.h"

#include <iconv.h>

#include <mutex>

namespace {

constexpr std::uint16_t ruled_first = 0x2C24, ruled_last = 0x2C6F;
constexpr char32_t box_drawing_first = 0x2500;
constexpr char replacement[] = "\xEF\xBF\xBD";

// Writes at most three bytes, so c must lie below 0x10000; the ruled lines reach only U+254B.
std::string utf8_of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Bytes of code page 932 as UTF-8, through one conversion kept open for the
// process.
std::string cp932_text(const char* bytes, std::size_t count) {
    iconv_t cd = process_resource(ProcessResource::cp932_conversion,
                                  []() -> void* { return iconv_open("UTF-8", "CP932"); });
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    // The descriptor carries conversion state, so the reset and the conversion must run under one
    // lock.
    std::lock_guard<std::mutex> hold(process_resource_lock(ProcessResource::cp932_conversion));
    char in[2] = {bytes[0], count > 1 ? bytes[1] : '\0'};
    char out[16];
    char* in_at = in;
    char* out_at = out;
    std::size_t in_left = count, out_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A lone lead byte is an incomplete sequence, which iconv reports as an error, so it gives
    // empty text.
    if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
        in_left != 0)
        return {};
    return std::string(out, sizeof out - out_left);
}

// A control character, C0, DEL or C1, as the UTF-8 of one character.
bool control_text(const std::string& text) {
    auto first = static_cast<unsigned char>(text[0]);
    if (first < 0x20 || first == 0x7F)
        return true;
    // U+0080..U+009F are 0xC2 0x80..0x9F.
    return first == 0xC2 && text.size() > 1 && static_cast<unsigned char>(text[1]) < 0xA0;
}

bool has_dots(std::uint16_t code) {
    Glyph glyph;
    if (!cgrom_glyph(code, &glyph))
        return false;
    for (std::uint8_t row : glyph.rows)
        if (row != 0)
            return true;
    return false;
}

} // namespace

bool cgrom_jis_to_sjis(std::uint16_t code, std::uint8_t* lead, std::uint8_t* trail) {
    unsigned row = code >> 8, cell = code & 0xFFu;
    if (row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E)
        return false;
    // Two rows share a lead byte, and leads jump from 0x9F to 0xE0 past the half-width katakana:
    // 0x2C24 has pair 5, lead 0x86 and, its row being even, trail 0xA2.
    unsigned pair = (row - 0x21) / 2;
    *lead = static_cast<std::uint8_t>(pair <= 0x1E ? 0x81 + pair : 0xC1 + pair);
    // Odd rows take trails 0x40 to 0x9E without 0x7F, even rows 0x9F to 0xFC.
    if (row % 2 == 1)
        *trail = static_cast<std::uint8_t>(cell <= 0x5F ? cell + 0x1F : cell + 0x20);
    else
        *trail = static_cast<std::uint8_t>(cell + 0x7E);
    return true;
}

std::string cgrom_text(std::uint16_t code) {
    std::string text;
    if (code <= 0xFF) {
        char byte = static_cast<char>(code);
        text = cp932_text(&byte, 1);
    } else {
        std::uint8_t lead, trail;
        if (!cgrom_jis_to_sjis(code, &lead, &trail))
            return {};
        char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        text = cp932_text(bytes, 2);
        if (text.empty() && code >= ruled_first && code <= ruled_last)
            text = utf8_of(box_drawing_first + (code - ruled_first));
    }
    // Clearing comes before the dot test, so a control code with a drawn glyph yields U+FFFD.
    if (!text.empty() && control_text(text))
        text.clear();
    if (text.empty() && has_dots(code))
        text = replacement;
    return text;
}
