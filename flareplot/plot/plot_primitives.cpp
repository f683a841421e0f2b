// Plot primitives over the graphics library: screen mode, styled segments,
// labels drawn glyph by glyph with XOR.
#include "flareplot/plot/plot_primitives.h"

#include "flareplot/gfx/gfx.h"
#include "platform/console/console.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::int16_t video_modes[7] = {0x03, 0x61, 0x64, 0x65, 0x51, 0x54, 0x55};
constexpr std::int16_t text_mode = -1;

struct LineStyle {
    const char* name;
    std::uint16_t mask;
};

constexpr LineStyle line_styles[] = {
    {"sld", 0xFFFF},
    {"dsh", 0xCCCC},
    {"dot", 0x0001},
    {"chn", 0xF6F6},
};
constexpr std::uint16_t solid_mask = 0xFFFF;

constexpr int char_advance = 10;
constexpr std::int16_t xor_action = 4;
constexpr int max_decimals = 10;

void put_char_at(int x, std::int16_t y, char c) {
    // Beyond 16 bits a label runs off the screen; it never wraps back onto it.
    if (x < INT16_MIN || x > INT16_MAX)
        return;
    gfx_put_char(static_cast<std::int16_t>(x), y,
                 static_cast<std::int16_t>(static_cast<signed char>(c)), xor_action);
}

// A magnitude that is a whole number of 1024ths below 2^43, as the axis
// values are, has at most ten decimals, found here without printf: written
// into digits as "0", the integer part, the point and eleven decimals, the
// last of them 0. False for any other magnitude.
bool exact_decimal(double magnitude, char* digits, char** point) {
    constexpr double limit = 9007199254740992.0; // 2^53
    double units = magnitude * 1024;             // exact: a power of two
    if (!(units < limit) || units != static_cast<double>(static_cast<std::int64_t>(units)))
        return false;
    auto whole = static_cast<std::uint64_t>(units);
    std::uint64_t integer = whole >> 10;
    // 1 / 1024 is 0.0009765625: the fraction's ten decimals as an integer.
    std::uint64_t tenths_of_billionths = (whole & 1023u) * 9765625u;
    char reversed[24];
    int length = 0;
    do {
        reversed[length++] = static_cast<char>('0' + integer % 10);
        integer /= 10;
    } while (integer != 0);
    char* out = digits;
    *out++ = '0';
    while (length > 0)
        *out++ = reversed[--length];
    *point = out;
    *out++ = '.';
    for (int k = max_decimals - 1; k >= 0; --k, tenths_of_billionths /= 10)
        out[k] = static_cast<char>('0' + tenths_of_billionths % 10);
    out += max_decimals;
    *out++ = '0';
    *out = '\0';
    return true;
}

} // namespace

std::int16_t open_plot_screen(std::int16_t index) {
    std::int16_t mode = 0;
    if (index >= 0 && index < 7) {
        mode = video_modes[index];
        if (gfx_set_video_mode(mode) != 0)
            return mode;
    }
    con_printf("%s\n", " not support this videomode!!");
    return mode;
}

void close_plot_screen() {
    gfx_set_video_mode(text_mode);
}

void draw_styled_segment(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                         const char* style) {
    std::uint16_t mask = solid_mask;
    for (const LineStyle& s : line_styles) {
        if (std::strcmp(style, s.name) == 0) {
            mask = s.mask;
            break;
        }
    }
    gfx_set_line_style(mask);
    gfx_move_to(x1, y1);
    gfx_line_to(x2, y2);
    gfx_set_line_style(solid_mask);
}

void draw_text_label(std::int16_t x, std::int16_t y, const char* text) {
    int cx = x;
    for (const char* p = text; *p != '\0'; ++p, cx += char_advance)
        put_char_at(cx, y, *p);
}

void draw_number_label(std::int16_t x, std::int16_t y, double value, std::int16_t decimals) {
    if (!std::isfinite(value))
        return;
    // The magnitude in decimal, behind one spare digit for a carry, with the
    // point and at least max_decimals + 1 decimals.
    char digits[360];
    char* point;
    if (!exact_decimal(std::fabs(value), digits, &point)) {
        // Forty decimals keep the eleventh one exact: no double lies so close
        // below a step of 1e-11 that rounding at the fortieth could carry
        // into it.
        digits[0] = '0';
        std::snprintf(digits + 1, sizeof digits - 1, "%.40f", std::fabs(value));
        point = std::strchr(digits, '.');
    }
    char* fraction = point + 1;

    // Rounded at the tenth decimal: a digit of 5 or more in the eleventh carries.
    if (fraction[max_decimals] >= '5') {
        char* d = fraction + max_decimals - 1;
        while (true) {
            if (d == point)
                --d;
            if (*d != '9') {
                ++*d;
                break;
            }
            *d-- = '0';
        }
    }

    int cx = x;
    if (value < 0) {
        put_char_at(cx, y, '-');
        cx += char_advance;
    }
    const char* integer = digits;
    while (integer < point && *integer == '0')
        ++integer;
    for (; integer < point; ++integer, cx += char_advance)
        put_char_at(cx, y, *integer);
    if (decimals < 0)
        return;
    put_char_at(cx, y, '.');
    int shown = decimals < max_decimals ? decimals : max_decimals;
    for (int k = 0; k < shown; ++k) {
        cx += char_advance;
        put_char_at(cx, y, fraction[k]);
    }
}

void label_start_time(const PlotFrame* frame, const char* time_text) {
    draw_text_label(frame->frame_left, static_cast<std::int16_t>(frame->frame_bottom + 20),
                    time_text);
}

void label_date(const PlotFrame* frame, const char* date_text) {
    draw_text_label(static_cast<std::int16_t>(frame->frame_right - 100),
                    static_cast<std::int16_t>(frame->frame_top - 20), date_text);
}
