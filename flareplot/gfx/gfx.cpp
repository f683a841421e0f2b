// The PC-9801 graphics library over the graphics memory of gvram.h.
//
//   mode        display   colours  planes drawn  text screen
//   -1, 3       hidden    -        -             blanked
//   0x51, 0x54  shown     8        0..2          blanked
//   0x55        shown     16       0..3          blanked
//   0x61, 0x64  as 0x51, 0x54 (text screen meant hidden)
//   0x65        as 0x55 (text screen meant hidden)
//
// A graphics mode clears all four planes, sets the palette and moves the
// current position to (0, 0) (in the 8-colour modes palette entries 8..15
// repeat 0..7); a text mode keeps the planes and the palette.
// Colour and line style survive every mode change. A refused mode (0x55 or
// 0x65 without the fourth plane, or a code not in the table) returns 0 and
// changes nothing: the mode in force, its planes, palette and position stay.
//
// Characters (gfx_put_char) combine the glyph's cell with the screen, the
// cell being the glyph's pixels in the current colour on colour 0:
//   0 OR      glyph pixels ORed with the colour; other pixels stay
//   1 AND     glyph pixels ANDed with the colour; the rest of the cell cleared
//   2 PRESET  the cell in reverse: glyph pixels 0, the rest of the cell in the
//             colour
//   3 PSET    the cell replaces the screen: glyph pixels in the colour, the
//             rest 0
//   4 XOR     glyph pixels XORed with the colour; other pixels stay
// One-byte codes may come as sign-extended bytes (-128..-1 for 0x80..0xFF).
//
// Rectangles (control 3) are filled solid whatever the line style; neither
// kind moves the current position.
//
// Not implemented: hiding the text screen (the 0x6x modes blank it as the
// 0x5x modes do); 0x51 and 0x54 are not told apart.
#include "flareplot/gfx/gfx.h"

#include "platform/cgrom/cgrom.h"
#include "platform/console/console.h"
#include "platform/graphics/gvram.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr GfxState power_on_state = {7, 0xFFFF, {0, 0}, -1, 4};

GfxState own_state = power_on_state;

} // namespace

// The library's own state until gfx_init names another.
GfxState* gfx_internal::state_in_use = &own_state;

namespace {

GfxState*& lib = gfx_internal::state_in_use;

struct VideoMode {
    std::int16_t code;
    bool graphics;
    int planes;
};

constexpr VideoMode video_modes[] = {
    {-1, false, 0},  {0x03, false, 0}, {0x51, true, 3}, {0x54, true, 3},
    {0x55, true, 4}, {0x61, true, 3},  {0x64, true, 3}, {0x65, true, 4},
};

// Green, red and blue levels of the 16-colour palette.
constexpr std::uint8_t palette_16[16][3] = {
    {0, 0, 0},   {0, 0, 15},   {15, 0, 0},  {15, 0, 15},  {0, 15, 0}, {0, 15, 15},
    {15, 15, 0}, {15, 15, 15}, {7, 7, 7},   {0, 0, 12},   {12, 0, 0}, {12, 0, 12},
    {0, 12, 0},  {0, 12, 12},  {12, 12, 0}, {12, 12, 12},
};

unsigned drawing_colour() {
    return static_cast<std::uint16_t>(lib->colour) & ((1u << lib->planes_drawn) - 1);
}

// (x, y) must lie on the screen.
void put_pixel(int x, int y, unsigned colour) {
    int offset = y * GVRAM_ROW_BYTES + x / 8;
    auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
    for (int p = 0; p < lib->planes_drawn; ++p) {
        if (colour & (1u << p))
            gvram.plane[p][offset] |= bit;
        else
            gvram.plane[p][offset] &= static_cast<std::uint8_t>(~bit);
    }
}

// i * d / n rounded to the nearest integer, halves away from zero; n > 0.
int scaled(int i, int d, int n) {
    std::int64_t magnitude = (2 * std::int64_t{i} * (d < 0 ? -d : d) + n) / (2 * std::int64_t{n});
    return static_cast<int>(d < 0 ? -magnitude : magnitude);
}

int max_of(int a, int b) {
    return a > b ? a : b;
}
int min_of(int a, int b) {
    return a < b ? a : b;
}

// A line from (x0, y0) to (x1, y1), both ends included, in the current colour
// and style, only its on-screen part written. The same pixels are set
// whichever end it starts from.
void draw_line(int x0, int y0, int x1, int y1) {
    unsigned colour = drawing_colour();
    unsigned style = lib->line_style;
    int dx = x1 - x0, dy = y1 - y0;
    int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    bool wrote = false;
    if (adx > ady) {
        // One pixel a column; the mask bit follows the column.
        int left_x = dx > 0 ? x0 : x1, left_y = dx > 0 ? y0 : y1;
        int rise = dx > 0 ? dy : -dy;
        int from = max_of(left_x, 0), to = min_of(left_x + adx, GVRAM_WIDTH - 1);
        for (int x = from; x <= to; ++x) {
            int y = left_y + scaled(x - left_x, rise, adx);
            int column = x % 16;
            int bit = column < 8 ? 7 - column : 23 - column;
            if (y >= 0 && y < GVRAM_HEIGHT && (style >> bit) & 1u) {
                put_pixel(x, y, colour);
                wrote = true;
            }
        }
    } else {
        // One pixel a row; the mask runs from bit 15 down, counted from the
        // left end, or from the first point of a vertical line.
        int start_x = x0, start_y = y0, run = dx, fall = dy;
        if (dx < 0) {
            start_x = x1;
            start_y = y1;
            run = -dx;
            fall = -dy;
        }
        int step = fall < 0 ? -1 : 1;
        // Steps k with start_y + step * k on the screen.
        int from = step > 0 ? -start_y : start_y - (GVRAM_HEIGHT - 1);
        int to = step > 0 ? GVRAM_HEIGHT - 1 - start_y : start_y;
        from = max_of(from, 0);
        to = min_of(to, ady);
        for (int k = from; k <= to; ++k) {
            int y = start_y + step * k;
            int x = ady == 0 ? start_x : start_x + scaled(k, run, ady);
            if (x >= 0 && x < GVRAM_WIDTH && (style >> (15 - k % 16)) & 1u) {
                put_pixel(x, y, colour);
                wrote = true;
            }
        }
    }
    if (wrote)
        ++gvram.generation;
}

void fill_rectangle(int left, int top, int right, int bottom) {
    left = max_of(left, 0);
    top = max_of(top, 0);
    right = min_of(right, GVRAM_WIDTH - 1);
    bottom = min_of(bottom, GVRAM_HEIGHT - 1);
    if (left > right || top > bottom)
        return;
    unsigned colour = drawing_colour();
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            put_pixel(x, y, colour);
    ++gvram.generation;
}

const VideoMode* find_mode(std::int16_t code) {
    for (const VideoMode& mode : video_modes)
        if (mode.code == code)
            return &mode;
    return nullptr;
}

enum CharAction : int { ACTION_OR, ACTION_AND, ACTION_PRESET, ACTION_PSET, ACTION_XOR };

// One byte of a glyph's cell combined with the screen byte: glyph the glyph's
// pixels, cell the cell's pixels within this byte, lit whether the colour has
// this plane's bit.
std::uint8_t combine(std::uint8_t screen, std::uint8_t glyph, std::uint8_t cell, bool lit,
                     int action) {
    std::uint8_t source = lit ? glyph : 0;
    switch (action) {
    case ACTION_OR:
        return screen | source;
    case ACTION_AND:
        return static_cast<std::uint8_t>((screen & ~cell) | (screen & source));
    case ACTION_PRESET:
        return static_cast<std::uint8_t>((screen & ~cell) | (lit ? (cell & ~glyph) : 0));
    case ACTION_PSET:
        return static_cast<std::uint8_t>((screen & ~cell) | source);
    default:
        return screen ^ source;
    }
}

} // namespace

void gfx_init(GfxState* state) {
    lib = state ? state : &own_state;
    *lib = power_on_state;
}

std::int16_t gfx_set_video_mode(std::int16_t code) {
    const VideoMode* mode = find_mode(code);
    if (!mode || (mode->planes == 4 && !gvram.fourth_plane))
        return 0;
    lib->mode = code;
    if (mode->graphics) {
        std::memset(gvram.plane, 0, sizeof gvram.plane);
        for (int c = 0; c < 16; ++c)
            std::memcpy(gvram.palette[c], palette_16[mode->planes == 4 ? c : c % 8], 3);
        lib->planes_drawn = mode->planes;
        lib->position = {0, 0};
    }
    ++gvram.generation;
    con_blank_text_screen();
    gvram_show(mode->graphics);
    return 1;
}

std::uint16_t gfx_set_line_style(std::uint16_t mask) {
    std::uint16_t previous = lib->line_style;
    lib->line_style = mask;
    return previous;
}

GfxPoint gfx_move_to(std::int16_t x, std::int16_t y) {
    GfxPoint previous = lib->position;
    lib->position = {x, y};
    return previous;
}

std::int16_t gfx_line_to(std::int16_t x, std::int16_t y) {
    draw_line(lib->position.x, lib->position.y, x, y);
    lib->position = {x, y};
    return 1;
}

std::int16_t gfx_rectangle(std::int16_t control, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                           std::int16_t y2) {
    int left = min_of(x1, x2), right = max_of(x1, x2);
    int top = min_of(y1, y2), bottom = max_of(y1, y2);
    if (control == 2) {
        draw_line(left, top, right, top);
        draw_line(left, bottom, right, bottom);
        draw_line(left, top, left, bottom);
        draw_line(right, top, right, bottom);
        return 1;
    }
    if (control == 3) {
        fill_rectangle(left, top, right, bottom);
        return 1;
    }
    return 0;
}

std::int16_t gfx_internal::set_pixel_in_few_planes(unsigned x, unsigned y) {
    unsigned offset = y * GVRAM_ROW_BYTES + x / 8;
    unsigned shift = 7 - x % 8;
    unsigned bit = 1u << shift;
    unsigned colour = drawing_colour();
    unsigned old = 0;
    for (int p = 0; p < lib->planes_drawn; ++p) {
        std::uint8_t& b = gvram.plane[p][offset];
        old |= ((b >> shift) & 1u) << p;
        b = static_cast<std::uint8_t>((b & ~bit) | ((0u - ((colour >> p) & 1u)) & bit));
    }
    ++gvram.generation;
    return static_cast<std::int16_t>(old);
}

std::int16_t gfx_put_char(std::int16_t x, std::int16_t y, std::int16_t code, std::int16_t action) {
    if (action < ACTION_OR || action > ACTION_XOR)
        return 0;
    auto key = static_cast<std::uint16_t>(code >= -128 && code < 0 ? code & 0xFF : code);
    Glyph glyph;
    if (!cgrom_glyph(key, &glyph))
        return 0;
    if (x < 0 || y < 0 || x + glyph.width > GVRAM_WIDTH || y + 16 > GVRAM_HEIGHT)
        return 0;
    unsigned colour = drawing_colour();
    int shift = 24 - glyph.width - x % 8;
    std::uint32_t cell = ((1u << glyph.width) - 1) << shift;
    int bytes = (x % 8 + glyph.width + 7) / 8;
    for (int row = 0; row < 16; ++row) {
        std::uint32_t bits =
            glyph.width == 8 ? glyph.rows[row]
                             : (std::uint32_t{glyph.rows[2 * row]} << 8) | glyph.rows[2 * row + 1];
        bits <<= shift;
        int offset = (y + row) * GVRAM_ROW_BYTES + x / 8;
        for (int b = 0; b < bytes; ++b) {
            int down = 16 - 8 * b;
            auto glyph_byte = static_cast<std::uint8_t>(bits >> down);
            auto cell_byte = static_cast<std::uint8_t>(cell >> down);
            for (int p = 0; p < lib->planes_drawn; ++p) {
                std::uint8_t& screen = gvram.plane[p][offset + b];
                screen = combine(screen, glyph_byte, cell_byte, (colour >> p) & 1u, action);
            }
        }
    }
    ++gvram.generation;
    return 1;
}
