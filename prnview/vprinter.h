// The virtual printer: renders a printer stream as the station's dot-matrix
// printer would have printed it, to PDF pages or PNG pages, page by page as
// the stream comes.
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
//   PDF   one page a page, paper-sized; characters as text in an embedded
//         font, ruled lines as lines, bit images as 1-bit image masks; the
//         title, the creator and the date in the document's information
//   PNG   a 1-bit grey image a page, black on white, no smoothing; %d in the
//         name is the page number from 1
//
// Left out: every other escape sequence (reported and skipped), character
// sizes, underlines, colour, proportional spacing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    // Distance of the first print column from the left edge of the paper;
    // the right margin is the same.
    double left_margin_in = 0.25;
    // PNG pixels per inch.
    double png_dpi = 320;
    // PDF document information: the title (none when empty) and the creation
    // date as an ISO 8601 date and time (now when empty).
    std::string title;
    std::string creation_date;
};

// A one-line problem with the options, or null when they can be rendered.
const char* vprinter_check_options(const VprinterOptions& options, VprinterOutput kind);

class PageWriter;
class StreamReader;

class Vprinter {
  public:
    // out_path: the PDF, or the PNG name (see the README for %d and several
    // pages). The options must have passed vprinter_check_options.
    Vprinter(const VprinterOptions& options, VprinterOutput kind, const std::string& out_path);
    // Removes what is not complete.
    ~Vprinter();
    Vprinter(const Vprinter&) = delete;
    Vprinter& operator=(const Vprinter&) = delete;

    // Opens the output (a PDF is opened at once); false with error().
    bool start();
    // Reads the next bytes of the stream, writing each page it finishes.
    // False when reading should stop: a page could not be written (error()),
    // or the stream runs past what can be rendered (overflowed()).
    bool feed(const std::uint8_t* bytes, std::size_t count);
    // The end of the stream: the last pages written and the output completed;
    // false with error() when that failed.
    bool finish();
    // Gives up: whatever is incomplete is removed.
    void abandon();

    const std::string& error() const;
    // The stream's problems, one line each (see StreamReader::problems).
    std::vector<std::string> problems() const;
    bool overflowed() const;
    std::size_t pages() const;

  private:
    std::unique_ptr<PageWriter> writer_;
    std::unique_ptr<StreamReader> reader_;
    std::string error_;
};
