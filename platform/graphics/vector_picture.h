// The graphics screen kept as what was drawn on it (lines, boxes, points and
// characters), to be written as a vector picture, PDF or SVG, whose geometry
// is the screen's: a page of 640 x 400 units, one unit a pixel, y downwards.
//
// The graphics library records each operation as it draws it into the
// planes, with the colour that reaches the planes and its line style; a
// clear of the screen starts the picture again. Drawn back at 640 x 400
// without smoothing, the picture sets the pixels the planes got:
//   solid lines      across and down: the pixels' squares; slanting: a line 1
//                    unit wide between the end pixels' centres, which covers
//                    every pixel the planes got and at most its neighbours
//   styled lines     the dots of the style, as runs of pixels found the way
//                    the library walks a line (its style bits as it counts
//                    them, the pixel of each column or row rounded alike)
//   boxes            outlined: the four edges as four lines, the style
//                    restarting on each, as the library draws them; filled:
//                    solid whatever the style
//   points           the pixel's square
//   characters       the character generator's glyph, top-left at (x, y); in
//                    the PDF as text in a font of those glyphs (searchable
//                    and copyable, CP932's Unicode for each code), in the SVG
//                    as the glyphs' shapes
// Colours are the palette that the library set (as the screenshot PNG
// gives it), or, for print, black on white: colour 0 white, all others black.
//
// A character XORed again where it stands in the same colour takes the
// first away, as the planes lose it; one XORed across the lit pixels of
// characters XORed or ORed before it leaves those pixels as points in the
// two colours XORed, as the planes have them.
// What a vector cannot say: a character drawn with XOR, OR or AND over other
// drawing shows in its own colour (over the background XOR and OR give just
// that; AND clears the cell). PSET and PRESET paint the cell first
// (background, or the colour), as the planes get them. (A difference blend
// would give XOR among colours 0..7 in a PDF, but poppler then draws the
// font's glyphs a pixel off.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum VectorKind : std::uint8_t {
    VECTOR_LINE,      // (x0, y0) to (x1, y1), both ends included, styled
    VECTOR_BOX,       // the edges of the box with corners (x0, y0), (x1, y1), styled
    VECTOR_FILL,      // the box filled
    VECTOR_POINT,     // the pixel (x0, y0)
    VECTOR_CHARACTER, // code's glyph, top-left pixel (x0, y0), drawn by action
};

// Actions of a character, as the library numbers them.
enum VectorAction : std::uint8_t {
    VECTOR_OR,
    VECTOR_AND,
    VECTOR_PRESET,
    VECTOR_PSET,
    VECTOR_XOR,
};

struct VectorOperation {
    VectorKind kind;
    std::uint8_t colour; // 0..15, as it reaches the planes
    std::uint16_t style; // line style mask (lines and box edges)
    std::int16_t x0, y0; // first point, top-left pixel of a character
    std::int16_t x1, y1; // second point (lines and boxes)
    std::uint16_t code;  // character: 0x00..0xFF one-byte, 0x2121..0x7E7E JIS
    std::uint8_t action; // character: VectorAction
};

struct VectorPicture {
    std::vector<VectorOperation> operations; // in the order drawn
};

// The recorder, which the graphics library calls for each operation that it
// draws (after its own checks: a character not wholly on the screen is not
// recorded). Coordinates may lie off the screen; the page clips them.
void vector_record_clear(VectorPicture* picture);
void vector_record_line(VectorPicture* picture, int x0, int y0, int x1, int y1, int colour,
                        std::uint16_t style);
// filled: the box filled, else its four edges in the style.
void vector_record_box(VectorPicture* picture, bool filled, int x0, int y0, int x1, int y1,
                       int colour, std::uint16_t style);
void vector_record_point(VectorPicture* picture, int x, int y, int colour);
void vector_record_character(VectorPicture* picture, int x, int y, std::uint16_t code, int colour,
                             int action);

struct VectorOptions {
    bool print = false; // black on white instead of the palette
    // The palette as 8-bit red, green and blue (gvram_palette_rgb); used
    // unless print is set.
    std::uint8_t palette[16][3] = {};
};

// The options that draw in the palette the graphics library set.
VectorOptions vector_options_from_screen(bool print);

enum VectorFormat : std::uint8_t { VECTOR_PDF, VECTOR_SVG };

// The picture as a one-page PDF or an SVG, its bytes in out; false with the
// reason (the drawing library cannot be loaded, or it failed).
bool vector_picture_render(const VectorPicture& picture, VectorFormat format,
                           const VectorOptions& options, std::string& out, std::string& why);

// Writes the picture as a one-page PDF or an SVG at path, whole or not at all
// (a failure leaves whatever stood at the path). False with the reason.
bool vector_picture_write_pdf(const VectorPicture& picture, const char* path,
                              const VectorOptions& options, std::string& why);
bool vector_picture_write_svg(const VectorPicture& picture, const char* path,
                              const VectorOptions& options, std::string& why);

// The pixels of a line as the graphics library walks it, in the order it
// sets them: each pixel of the line with whether its style bit is set
// (before any clipping to the screen).
struct LinePixel {
    int x, y;
    bool lit;
};
void vector_line_pixels(int x0, int y0, int x1, int y1, std::uint16_t style,
                        std::vector<LinePixel>& out);
