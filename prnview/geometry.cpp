/*
 * Turns laid-out marks and bands into rectangles of ink, in inches, appended to a vector the
 * caller owns. A character takes two steps: mark_glyph fetches its dot pattern and, when that
 * succeeds, add_glyph_rects turns the pattern into rectangles; ruled lines and bit images take one
 * call each. Vertical positions arrive in 1/120 inch and are divided by 120 here. Nothing is
 * clipped, so a mark carried over from the page before, with y below 0, can give rectangles that
 * start above the page's top.
 */
#include "geometry.h"

namespace {

constexpr double thin_in = 1.0 / 80;
constexpr double thick_in = 1.0 / 40;

enum Arm : unsigned { LEFT = 1, RIGHT = 2, UP = 4, DOWN = 8 };

struct RulePiece {
    unsigned arms;
    bool thick_across; // horizontal arms thick
    bool thick_down;   // vertical arms thick
    int dashes;        // 0: solid
};

// The ruled-line pieces 0x86 0xA2 .. 0x86 0xC6: straight lines thin and
// thick, dashed ones, then corners and tees in groups of four (all thin, all
// thick, thick across, thick down).
RulePiece rule_piece(std::uint8_t trail) {
    // Precondition: trail is 0xA2 to 0xC6, the range StreamReader gives to MARK_RULE; the tables
    // are indexed unchecked.
    constexpr unsigned across = LEFT | RIGHT, down = UP | DOWN;
    if (trail < 0xAE) {
        static const RulePiece straight[12] = {
            {across, false, false, 0}, {across, true, true, 0},   {down, false, false, 0},
            {down, true, true, 0},     {across, false, false, 3}, {across, true, true, 3},
            {down, false, false, 3},   {down, true, true, 3},     {across, false, false, 4},
            {across, true, true, 4},   {down, false, false, 4},   {down, true, true, 4},
        };
        return straight[trail - 0xA2];
    }
    static const unsigned shapes[7] = {
        RIGHT | DOWN,  // top-left corner
        LEFT | DOWN,   // top-right corner
        RIGHT | UP,    // bottom-left corner
        LEFT | UP,     // bottom-right corner
        down | RIGHT,  // left tee
        across | DOWN, // top tee
        down | LEFT,   // right tee
    };
    int index = trail - 0xAE;
    // 0xB4 gives index 6: shape 1, the top-right corner, in variant 2, thick across and thin down.
    int variant = index % 4;
    return RulePiece{shapes[index / 4], variant == 1 || variant == 2, variant == 1 || variant == 3,
                     0};
}

void add_rect(std::vector<Rect>& out, double x0, double y0, double x1, double y1) {
    // Empty and inverted spans are dropped, such as a solid vertical line in a cell whose pitch is
    // 0.
    if (x1 > x0 && y1 > y0)
        out.push_back(Rect{x0, y0, x1, y1});
}

} // namespace

bool mark_glyph(const Mark& mark, Glyph& glyph) {
    std::uint16_t code = mark.code;
    if (mark.kind == MARK_WIDE)
        code = cgrom_sjis_to_jis(static_cast<std::uint8_t>(code >> 8),
                                 static_cast<std::uint8_t>(code & 0xFF));
    glyph = Glyph{};
    // Code 0 is refused before the lookup, and other widths because for_each_glyph_run reads a row
    // as one byte for width 8 and as two otherwise.
    return code != 0 && cgrom_glyph(code, &glyph) && (glyph.width == 8 || glyph.width == 16);
}

void add_rule_rects(const Mark& mark, const VprinterOptions& options, std::vector<Rect>& out) {
    RulePiece piece = rule_piece(static_cast<std::uint8_t>(mark.code));
    double x0 = mark.x, x1 = mark.x + wide_width(options);
    double y0 = mark.y / 120.0, y1 = (mark.y + mark.pitch) / 120.0;
    double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    double across = piece.thick_across ? thick_in : thin_in;
    double down = piece.thick_down ? thick_in : thin_in;
    double ha = across / 2, hd = down / 2;
    if (piece.dashes > 0) {
        bool horizontal = piece.arms & LEFT;
        double from = horizontal ? x0 : y0, to = horizontal ? x1 : y1;
        // The gap is split between both ends of a step, so dashes keep their rhythm into the next
        // cell. Three dashes over 0.15 inch give steps of 0.05, and the first dash runs from about
        // 0.008 to 0.042.
        double step = (to - from) / piece.dashes, gap = step / 3;
        for (int k = 0; k < piece.dashes; ++k) {
            double a = from + k * step + gap / 2, b = from + (k + 1) * step - gap / 2;
            if (horizontal)
                add_rect(out, a, cy - ha, b, cy + ha);
            else
                add_rect(out, cx - hd, a, cx + hd, b);
        }
        return;
    }
    // Arms reach past the centre by half the crossing stroke, so corners are square.
    bool has_down_arm = piece.arms & (UP | DOWN), has_across_arm = piece.arms & (LEFT | RIGHT);
    double over_x = has_down_arm ? hd : 0, over_y = has_across_arm ? ha : 0;
    if (piece.arms & LEFT)
        add_rect(out, x0, cy - ha, cx + over_x, cy + ha);
    if (piece.arms & RIGHT)
        add_rect(out, cx - over_x, cy - ha, x1, cy + ha);
    if (piece.arms & UP)
        add_rect(out, cx - hd, y0, cx + hd, cy + over_y);
    if (piece.arms & DOWN)
        add_rect(out, cx - hd, cy - over_y, cx + hd, y1);
}

void add_glyph_rects(const Mark& mark, const Glyph& glyph, const VprinterOptions& options,
                     std::vector<Rect>& out) {
    double dot_w = wide_width(options) / 16, dot_h = glyph_height_in / 16;
    double cell = mark.kind == MARK_NARROW ? narrow_width(options) : wide_width(options);
    // At 10 characters per inch a dot is 0.009375 inch wide, so 8 dots take 0.075 of a 0.1 inch
    // cell and start 0.0125 in.
    double left = mark.x + (cell - glyph.width * dot_w) / 2;
    double top = (mark.y + 1) / 120.0;
    for_each_glyph_run(glyph, [&](int row, int first, int end) {
        add_rect(out, left + first * dot_w, top + row * dot_h, left + end * dot_w,
                 top + (row + 1) * dot_h);
    });
}

void add_band_rects(const Band& band, const std::uint8_t* columns, const VprinterOptions& options,
                    std::vector<Rect>& out) {
    double spacing = options.band_dot_spacing_in, top = band.y / 120.0;
    for (std::uint32_t k = 0; k < band.count; ++k) {
        // band.first indexes the columns of the page that holds the band, so both must come from
        // the same page.
        unsigned code = columns[band.first + k];
        double x = band.column_x(k);
        int bit = 0;
        // Neighbouring lit bits merge into one rectangle: 0x0D gives bit 0 alone, then bits 2 and
        // 3 together.
        while (bit < 8) {
            if (!(code & (1u << bit))) {
                ++bit;
                continue;
            }
            int start = bit;
            while (bit < 8 && (code & (1u << bit)))
                ++bit;
            add_rect(out, x, top + start * spacing, x + dot_column_in, top + bit * spacing);
        }
    }
}
