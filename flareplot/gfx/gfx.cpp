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
// When a picture is to be kept (a PDF or SVG screenshot asked for), each
// operation is also recorded there as what it draws, with the colour that
// reaches the planes: lines with their style, filled boxes, pixels,
// characters, and a graphics mode's clear (platform/graphics/
// vector_picture.h). A pixel then takes the general way; otherwise the
// recording costs each operation one test.
//
// Not implemented: hiding the text screen (the 0x6x modes blank it as the
// 0x5x modes do); 0x51 and 0x54 are not told apart.
#include "flareplot/gfx/gfx.h"

#include "platform/cgrom/cgrom.h"
#include "platform/console/console.h"
#include "platform/graphics/gvram.h"
#include "platform/graphics/line_walk.h"
#include "platform/graphics/vector_picture.h"

#include <cstdint>
#include <cstring>

namespace {

GfxState*& lib = machine.gfx.state_in_use;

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

// The colour that pixels are written in, as a byte of each plane's bit
// (0xFF where the colour has it), and the number of planes drawn (3 or 4).
struct Ink {
    unsigned fill[4];
    int planes;
};

// 0xFF when bit b of colour is set, else 0.
unsigned plane_fill(unsigned colour, int b) {
    return colour >> b & 1u ? 0xFFu : 0;
}

Ink drawing_ink() {
    unsigned colour = drawing_colour();
    return {{plane_fill(colour, 0), plane_fill(colour, 1), plane_fill(colour, 2),
             plane_fill(colour, 3)},
            lib->planes_drawn};
}

// Writes the pixels of bits in the plane byte at offset in ink.
[[gnu::always_inline]] inline void put_bits(int offset, unsigned bits, const Ink& ink) {
    std::uint8_t* b = &machine.gvram.plane[0][offset];
    b[0] = static_cast<std::uint8_t>((b[0] & ~bits) | (bits & ink.fill[0]));
    b = &machine.gvram.plane[1][offset];
    b[0] = static_cast<std::uint8_t>((b[0] & ~bits) | (bits & ink.fill[1]));
    b = &machine.gvram.plane[2][offset];
    b[0] = static_cast<std::uint8_t>((b[0] & ~bits) | (bits & ink.fill[2]));
    if (ink.planes == 4) {
        b = &machine.gvram.plane[3][offset];
        b[0] = static_cast<std::uint8_t>((b[0] & ~bits) | (bits & ink.fill[3]));
    }
}

int max_of(int a, int b) {
    return a > b ? a : b;
}
int min_of(int a, int b) {
    return a < b ? a : b;
}

// What is drawn, kept in the picture when a vector screenshot is asked for:
// out of the drawing's way otherwise, so that it costs only the test.
[[gnu::cold, gnu::noinline]] void record_line(VectorPicture* picture, int x0, int y0, int x1,
                                              int y1, std::uint16_t style) {
    vector_record_line(picture, x0, y0, x1, y1, static_cast<int>(drawing_colour()), style);
}

[[gnu::cold, gnu::noinline]] void record_fill(VectorPicture* picture, int left, int top, int right,
                                              int bottom) {
    vector_record_box(picture, true, left, top, right, bottom, static_cast<int>(drawing_colour()),
                      0xFFFFu);
}

[[gnu::cold, gnu::noinline]] void record_clear(VectorPicture* picture) {
    vector_record_clear(picture);
}

[[gnu::cold, gnu::noinline]] void record_point(VectorPicture* picture, unsigned x, unsigned y) {
    vector_record_point(picture, static_cast<int>(x), static_cast<int>(y),
                        static_cast<int>(drawing_colour()));
}

[[gnu::cold, gnu::noinline]] void record_character(VectorPicture* picture, int x, int y,
                                                   std::uint16_t code, int action) {
    vector_record_character(picture, x, y, code, static_cast<int>(drawing_colour()), action);
}

// A horizontal line over columns from..to of row y, both on the screen, a
// plane byte at a time; whether it wrote a pixel.
bool draw_row_span(int y, int from, int to, const Ink& ink, unsigned style) {
    bool wrote = false;
    for (int column = from / 8; column <= to / 8; ++column) {
        unsigned span = 0xFFu;
        if (column == from / 8)
            span &= 0xFFu >> (from % 8);
        if (column == to / 8)
            span &= 0xFFu << (7 - to % 8);
        unsigned bits = span & line_style_byte(style, column);
        if (bits != 0) {
            put_bits(y * GVRAM_ROW_BYTES + column, bits, ink);
            wrote = true;
        }
    }
    return wrote;
}

// A line longer in x from its left end (left_x, left_y), adx columns long,
// rising by rise: one pixel a column; the mask bit follows the column.
bool draw_line_along_x(int left_x, int left_y, int adx, int rise, const Ink& ink, unsigned style) {
    int from = max_of(left_x, 0), to = min_of(left_x + adx, GVRAM_WIDTH - 1);
    if (rise == 0)
        return left_y >= 0 && left_y < GVRAM_HEIGHT && from <= to &&
               draw_row_span(left_y, from, to, ink, style);
    bool wrote = false;
    CrossOffset across = cross_offset_at(from - left_x, rise, adx);
    for (int x = from; x <= to; ++x, cross_offset_step(across)) {
        int y = left_y + across.offset;
        unsigned bit = 0x80u >> (x % 8);
        if (y >= 0 && y < GVRAM_HEIGHT && line_style_byte(style, x / 8) & bit) {
            put_bits(y * GVRAM_ROW_BYTES + x / 8, bit, ink);
            wrote = true;
        }
    }
    return wrote;
}

// The rows of a line longer in y: its steps from..to (those on the screen),
// the plane offset of the first one's row and the offset from row to row.
struct RowSteps {
    int from, to;
    int row_offset, row_step;
};

// A vertical line in column x over the steps: one bit of one byte a row, the
// mask from bit 15 down.
bool draw_column(int x, RowSteps rows, const Ink& ink, unsigned style) {
    if (x < 0 || x >= GVRAM_WIDTH)
        return false;
    bool wrote = false;
    unsigned bit = 0x80u >> (x % 8);
    int row_offset = rows.row_offset + x / 8;
    for (int k = rows.from; k <= rows.to; ++k, row_offset += rows.row_step) {
        if (line_style_step_lit(style, k)) {
            put_bits(row_offset, bit, ink);
            wrote = true;
        }
    }
    return wrote;
}

// A line longer in y (or as long) from (start_x, start_y), ady rows long,
// going run columns right and fall rows down: one pixel a row; the mask runs
// from bit 15 down, counted from the left end, or from the first point of a
// vertical line.
bool draw_line_along_y(int start_x, int start_y, int ady, int run, int fall, const Ink& ink,
                       unsigned style) {
    int step_y = fall < 0 ? -1 : 1;
    // Steps k with start_y + step_y * k on the screen.
    RowSteps rows;
    rows.from = max_of(step_y > 0 ? -start_y : start_y - (GVRAM_HEIGHT - 1), 0);
    rows.to = min_of(step_y > 0 ? GVRAM_HEIGHT - 1 - start_y : start_y, ady);
    rows.row_step = step_y * GVRAM_ROW_BYTES;
    rows.row_offset = (start_y + step_y * rows.from) * GVRAM_ROW_BYTES;
    if (run == 0)
        return draw_column(start_x, rows, ink, style);
    if (rows.from > rows.to)
        return false;
    bool wrote = false;
    CrossOffset across = cross_offset_at(rows.from, run, ady);
    int row_offset = rows.row_offset;
    for (int k = rows.from; k <= rows.to;
         ++k, cross_offset_step(across), row_offset += rows.row_step) {
        int x = start_x + across.offset;
        if (x >= 0 && x < GVRAM_WIDTH && line_style_step_lit(style, k)) {
            put_bits(row_offset + x / 8, 0x80u >> (x % 8), ink);
            wrote = true;
        }
    }
    return wrote;
}

// A line from (x0, y0) to (x1, y1), both ends included, in the current colour
// and style, only its on-screen part written. The same pixels are set
// whichever end it starts from.
void draw_line(int x0, int y0, int x1, int y1) {
    Ink ink = drawing_ink();
    unsigned style = lib->line_style;
    if (VectorPicture* picture = machine.gfx.recording)
        record_line(picture, x0, y0, x1, y1, static_cast<std::uint16_t>(style));
    int dx = x1 - x0, dy = y1 - y0;
    int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    bool wrote;
    if (adx > ady)
        wrote = dx > 0 ? draw_line_along_x(x0, y0, adx, dy, ink, style)
                       : draw_line_along_x(x1, y1, adx, -dy, ink, style);
    else
        wrote = dx < 0 ? draw_line_along_y(x1, y1, ady, -dx, -dy, ink, style)
                       : draw_line_along_y(x0, y0, ady, dx, dy, ink, style);
    if (wrote)
        ++machine.gvram.generation;
}

void fill_rectangle(int left, int top, int right, int bottom) {
    if (VectorPicture* picture = machine.gfx.recording)
        record_fill(picture, left, top, right, bottom);
    left = max_of(left, 0);
    top = max_of(top, 0);
    right = min_of(right, GVRAM_WIDTH - 1);
    bottom = min_of(bottom, GVRAM_HEIGHT - 1);
    if (left > right || top > bottom)
        return;
    Ink ink = drawing_ink();
    for (int y = top; y <= bottom; ++y)
        draw_row_span(y, left, right, ink, 0xFFFFu);
    ++machine.gvram.generation;
}

const VideoMode* find_mode(std::int16_t code) {
    for (const VideoMode& mode : video_modes)
        if (mode.code == code)
            return &mode;
    return nullptr;
}

enum CharAction : int { ACTION_OR, ACTION_AND, ACTION_PRESET, ACTION_PSET, ACTION_XOR };

// How the pixels of one byte of a glyph's cell change in a plane whose bit
// the colour has (lit) and in one whose bit it lacks: each plane byte becomes
// (screen & keep) ^ flip. glyph holds the glyph's pixels, cell the cell's.
struct ByteChange {
    unsigned keep[2], flip[2]; // [0] planes not lit, [1] lit
};

[[gnu::always_inline]] inline ByteChange char_change(unsigned glyph, unsigned cell, int action) {
    unsigned outside = ~cell & 0xFFu, rest = cell & ~glyph;
    switch (action) {
    case ACTION_OR: // glyph pixels set where lit
        return {{0xFFu, outside | rest}, {0, glyph}};
    case ACTION_AND: // the rest of the cell cleared, glyph pixels too where not lit
        return {{outside, outside | glyph}, {0, 0}};
    case ACTION_PRESET: // the cell cleared, then the rest of it set where lit
        return {{outside, outside}, {0, rest}};
    case ACTION_PSET: // the cell cleared, then the glyph pixels set where lit
        return {{outside, outside}, {0, glyph}};
    default: // XOR: glyph pixels flipped where lit
        return {{0xFFu, 0xFFu}, {0, glyph}};
    }
}

std::uint8_t change_byte(std::uint8_t screen, const ByteChange& change, unsigned lit) {
    return static_cast<std::uint8_t>((screen & change.keep[lit]) ^ change.flip[lit]);
}

} // namespace

void gfx_init(GfxState* state) {
    lib = state ? state : &machine.gfx.own_state;
    *lib = gfx_power_on_state;
    gfx_library_update(machine.gfx);
}

std::int16_t gfx_set_video_mode(std::int16_t code) {
    const VideoMode* mode = find_mode(code);
    if (!mode || (mode->planes == 4 && !machine.gvram.fourth_plane))
        return 0;
    lib->mode = code;
    if (mode->graphics) {
        std::memset(machine.gvram.plane, 0, sizeof machine.gvram.plane);
        for (int c = 0; c < 16; ++c)
            std::memcpy(machine.gvram.palette[c], palette_16[mode->planes == 4 ? c : c % 8], 3);
        lib->planes_drawn = mode->planes;
        lib->position = {0, 0};
        gfx_library_update(machine.gfx);
        if (VectorPicture* picture = machine.gfx.recording)
            record_clear(picture);
    }
    ++machine.gvram.generation;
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

std::int16_t gfx_internal::set_pixel_in_general(unsigned x, unsigned y) {
    if (VectorPicture* picture = machine.gfx.recording)
        record_point(picture, x, y);
    unsigned offset = y * GVRAM_ROW_BYTES + x / 8;
    unsigned shift = 7 - x % 8;
    unsigned bit = 1u << shift;
    unsigned colour = drawing_colour();
    unsigned old = 0;
    for (int p = 0; p < lib->planes_drawn; ++p) {
        std::uint8_t& b = machine.gvram.plane[p][offset];
        old |= ((b >> shift) & 1u) << p;
        b = static_cast<std::uint8_t>((b & ~bit) | ((0u - ((colour >> p) & 1u)) & bit));
    }
    ++machine.gvram.generation;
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
    if (VectorPicture* picture = machine.gfx.recording)
        record_character(picture, x, y, key, action);
    int planes = lib->planes_drawn;
    int shift = 24 - glyph.width - x % 8;
    std::uint32_t cell = ((1u << glyph.width) - 1) << shift;
    int bytes = (x % 8 + glyph.width + 7) / 8;
    // The change of each byte of the cell, row by row.
    ByteChange changes[16][3];
    for (int row = 0; row < 16; ++row) {
        std::uint32_t bits =
            glyph.width == 8 ? glyph.rows[row]
                             : (std::uint32_t{glyph.rows[2 * row]} << 8) | glyph.rows[2 * row + 1];
        bits <<= shift;
        changes[row][0] = char_change(bits >> 16, cell >> 16, action);
        changes[row][1] = char_change(bits >> 8 & 0xFFu, cell >> 8 & 0xFFu, action);
        changes[row][2] = char_change(bits & 0xFFu, cell & 0xFFu, action);
    }
    for (int p = 0; p < planes; ++p) {
        unsigned lit = colour >> p & 1u;
        // OR and XOR leave the planes that the colour lacks as they are.
        if (!lit && (action == ACTION_OR || action == ACTION_XOR))
            continue;
        std::uint8_t* screen = &machine.gvram.plane[p][y * GVRAM_ROW_BYTES + x / 8];
        for (int row = 0; row < 16; ++row, screen += GVRAM_ROW_BYTES) {
            // A cell covers one to three bytes of a row.
            const ByteChange* change = changes[row];
            screen[0] = change_byte(screen[0], change[0], lit);
            if (bytes > 1)
                screen[1] = change_byte(screen[1], change[1], lit);
            if (bytes > 2)
                screen[2] = change_byte(screen[2], change[2], lit);
        }
    }
    ++machine.gvram.generation;
    return 1;
}
