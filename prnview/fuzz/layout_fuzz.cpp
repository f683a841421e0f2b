// Fuzz target for the printer-stream reader: any bytes, any options within
// their accepted ranges, must lay out without a fault; the pages come in
// order, every mark and band on a page it reaches, at most layout_max_pages
// of them; and the stream read in small pieces gives exactly what it gives
// read whole.
#include "prnview/layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Outcome {
    std::size_t pages = 0;
    std::uint64_t digest = 14695981039346656037ull;
    std::vector<std::string> problems;
    bool overflowed = false;

    void mix(const void* bytes, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            digest ^= static_cast<const std::uint8_t*>(bytes)[k];
            digest *= 1099511628211ull;
        }
    }
    bool operator==(const Outcome&) const = default;
};

void check_page(const LaidOutPage& page, const VprinterOptions& options, Outcome& out) {
    if (page.number != out.pages || page.number >= layout_max_pages)
        std::abort();
    ++out.pages;
    double length = static_cast<double>(std::lround(options.paper_height_in * 120));
    auto on_page = [&](double top, double extent) {
        // A mark under a zero line feed has no height but still lies on its page.
        return top < length && (top + extent > 0 || top >= 0);
    };
    for (const Mark& mark : page.marks) {
        if (!on_page(mark.y, mark_extent(mark)))
            std::abort();
        out.mix(&mark.x, sizeof mark.x);
        out.mix(&mark.y, sizeof mark.y);
        out.mix(&mark.code, sizeof mark.code);
        out.mix(&mark.kind, sizeof mark.kind);
    }
    for (const Band& band : page.bands) {
        if (!on_page(band.y, band_extent(options)) || band.count == 0 ||
            band.first + band.count > page.columns.size())
            std::abort();
        out.mix(&band.y, sizeof band.y);
        double x = band.column_x(0);
        out.mix(&x, sizeof x);
        out.mix(page.columns.data() + band.first, band.count);
    }
}

Outcome read(const std::uint8_t* data, std::size_t size, std::size_t piece,
             const VprinterOptions& options) {
    Outcome out;
    StreamReader reader(options, [&](LaidOutPage& page) {
        check_page(page, options, out);
        return true;
    });
    for (std::size_t at = 0; at < size; at += piece)
        if (!reader.feed(data + at, std::min(piece, size - at)))
            break;
    reader.finish();
    if (out.pages == 0 || out.pages != reader.pages_handed_out())
        std::abort();
    out.problems = reader.problems();
    out.overflowed = reader.overflowed();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    VprinterOptions options;
    // The first byte, when there is one, picks a few option sets; the second
    // the size of the pieces.
    if (size > 0) {
        switch (data[0] % 4) {
        case 1:
            options.paper_width_in = 1;
            options.paper_height_in = 1;
            options.left_margin_in = 0;
            break;
        case 2:
            options.chars_per_inch = 1;
            options.band_dot_spacing_in = 1.0 / 10;
            break;
        case 3:
            options.chars_per_inch = 60;
            options.band_dot_spacing_in = 1.0 / 1000;
            break;
        default:
            break;
        }
    }
    std::size_t piece = size > 1 ? 1 + data[1] % 8 : 1;
    Outcome whole = read(data, size, size > 0 ? size : 1, options);
    Outcome pieces = read(data, size, piece, options);
    if (!(whole == pieces))
        std::abort();
    return 0;
}
