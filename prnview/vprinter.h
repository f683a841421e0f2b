// The virtual printer: renders a captured printer stream as the station's
// dot-matrix printer would have printed it, to PDF pages or PNG pages.
//
//   printable bytes 0x20..0x7E, 0xA1..0xDF   one-byte characters, 1/cpi inch wide
//   Shift-JIS pairs                          two-byte characters, 1.5/cpi inch wide
//   0x86 0xA2 .. 0x86 0xC6                   ruled-line pieces, 1.5/cpi inch wide
//   CR, LF, FF                               carriage return, line feed, next form
//   ESC "T" nn                               line feed nn/120 inch
//   ESC "A"                                  line feed 1/6 inch (the default)
//   ESC "S" nnnn + nnnn bytes                8-dot bit image, bit 0 at the top,
//                                            columns 1/160 inch apart
//   ESC "D", ESC "M"                         accepted, no effect on the picture
//
// Left out: every other escape sequence (reported and skipped), character
// sizes, underlines, colour, proportional spacing.
#pragma once

#include <cstddef>
#include <cstdint>

enum VprinterOutput { VPRINTER_PDF, VPRINTER_PNG };

struct VprinterOptions {
    // Vertical distance of the 8 dots of a bit-image band: 1/60 inch makes a
    // band 16/120 inch tall, so bands sent with ESC "T16" touch.
    double band_dot_spacing_in = 1.0 / 60;
    // One-byte characters per inch; two-byte characters and ruled-line pieces
    // are one and a half times as wide.
    double chars_per_inch = 10;
    // Fanfold paper: 11 inches at 6 lines an inch is 66 lines.
    double paper_width_in = 8.5;
    double paper_height_in = 11;
    // Distance of the first print column from the left edge of the paper.
    double left_margin_in = 0.25;
    // PNG pixels per inch.
    double png_dpi = 320;
};

// Renders the stream to out_path (for PNG, %d in out_path is the page number).
// Problems in the stream are reported on standard error and skipped. False
// with a message when the output cannot be written.
bool vprinter_render(const std::uint8_t* stream, std::size_t length, VprinterOutput kind,
                     const char* out_path, char* message, unsigned size);

// The same with chosen options; pages (when not null) receives the number of
// pages written.
bool vprinter_render_with(const VprinterOptions& options, const std::uint8_t* stream,
                          std::size_t length, VprinterOutput kind, const char* out_path,
                          char* message, unsigned size, unsigned* pages = nullptr);

// A one-line problem with the options, or null when they can be rendered.
const char* vprinter_check_options(const VprinterOptions& options, VprinterOutput kind);
