/*
 * Checks the options and joins a stream reader to a PDF or PNG writer. Bytes given to feed go to
 * the reader, which passes each laid-out page through a callback to the writer. Both steps share
 * error_: once it is set, feed reads no more and finish abandons the output instead of completing
 * it.
 */
#include "vprinter.h"

#include "layout.h"
#include "page_writer.h"

namespace {

constexpr double max_png_pixels = 150e6;

// NaN fails both comparisons and so counts as out of range.
bool within(double value, double low, double high) {
    return value >= low && value <= high;
}

} // namespace

const char* vprinter_check_options(const VprinterOptions& options, VprinterOutput kind) {
    if (!within(options.band_dot_spacing_in, 1.0 / 1000, 1.0 / 10))
        return "the band dot spacing must be 1/1000 to 1/10 inch";
    if (!within(options.chars_per_inch, 1, 60))
        return "the character pitch must be 1 to 60 characters an inch";
    if (!within(options.paper_width_in, 1, 100) || !within(options.paper_height_in, 1, 100))
        return "the paper must be 1 to 100 inches wide and high";
    if (!(options.left_margin_in >= 0 && options.left_margin_in < options.paper_width_in / 2))
        return "the margin must be at least 0 and less than half the paper width";
    if (kind == VPRINTER_PNG) {
        if (!within(options.png_dpi, 10, 2400))
            return "the PNG resolution must be 10 to 2400 pixels an inch";
        // The default 8.5 by 11 inches at 320 pixels an inch gives 2720 by 3520, about 9.6 million
        // pixels, within both limits.
        double w = options.paper_width_in * options.png_dpi;
        double h = options.paper_height_in * options.png_dpi;
        if (w > 32767 || h > 32767 || w * h > max_png_pixels)
            return "PNG pages that large cannot be made: lower the resolution or the paper size";
    }
    return nullptr;
}

// The callback captures this, which stays valid because a Vprinter can be neither copied nor
// moved.
Vprinter::Vprinter(const VprinterOptions& options, VprinterOutput kind, const std::string& out_path)
    : writer_(kind == VPRINTER_PDF ? make_pdf_writer(options, out_path)
                                   : make_png_writer(options, out_path)),
      reader_(std::make_unique<StreamReader>(
          options, [this](LaidOutPage& page) { return writer_->page(page, error_); })) {}

Vprinter::~Vprinter() {
    abandon();
}

bool Vprinter::start() {
    return writer_->start(error_);
}

// A false result with error() still empty comes from the reader itself, and finish then still
// completes the output.
bool Vprinter::feed(const std::uint8_t* bytes, std::size_t count) {
    return error_.empty() && reader_->feed(bytes, count);
}

bool Vprinter::finish() {
    if (error_.empty())
        reader_->finish();
    // Tested again because the reader's finish can hand out last pages, and writing one of them
    // may set error_.
    if (!error_.empty()) {
        writer_->abandon();
        return false;
    }
    return writer_->finish(error_);
}

void Vprinter::abandon() {
    writer_->abandon();
}

const std::string& Vprinter::error() const {
    return error_;
}

std::vector<std::string> Vprinter::problems() const {
    return reader_->problems();
}

bool Vprinter::overflowed() const {
    return reader_->overflowed();
}

std::size_t Vprinter::pages() const {
    return reader_->pages_handed_out();
}
