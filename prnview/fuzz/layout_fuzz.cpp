// Fuzz target for the printer-stream reader: any bytes, any options within
// their accepted ranges, must lay out without a fault, with every mark on a
// page that exists and every page within the limit.
#include "prnview/layout.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    VprinterOptions options;
    // The first byte, when there is one, picks a few option sets.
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
    PrintedPages printed = layout_stream(data, size, options);
    if (printed.pages.empty() || printed.pages.size() > layout_max_pages)
        std::abort();
    for (std::size_t page = 0; page < printed.pages.size(); ++page)
        for (const Mark& mark : printed.pages[page]) {
            double top = mark.y, bottom = mark.y + mark_extent(mark, options);
            double page_top = static_cast<double>(page) * printed.page_length;
            // A mark under a zero line feed has no height but still lies on its page.
            if (top >= page_top + printed.page_length || (bottom <= page_top && top < page_top))
                std::abort();
        }
    return 0;
}
