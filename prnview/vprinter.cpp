// Drawing the marks of a printer stream on PDF or PNG pages.
//
//   glyphs          the character generator's, 0.15 inch tall, a two-byte
//                   glyph filling its 1.5/cpi cell, a one-byte glyph centred
//                   in its 1/cpi cell at the same dot size
//   ruled lines     1/80 inch thick (1/40 for the thick pieces), through the
//                   middle of the cell; vertical pieces span the line feed in
//                   force, so rows printed one under another join
//   bit-image dots  1/160 inch wide, the band dot spacing tall, bit 0 on top
//   PNG             black on white, no smoothing, page numbers from 1
//   PDF             one page per page, paper-sized
#include "vprinter.h"

#include "layout.h"
#include "platform/cgrom/cgrom.h"
#include "platform/util/report.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr double thin_in = 1.0 / 80;
constexpr double thick_in = 1.0 / 40;
constexpr double glyph_height_in = 0.15;
constexpr double dot_column_in = 1.0 / 160;
constexpr double max_png_pixels = 150e6;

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
    int variant = index % 4;
    return RulePiece{shapes[index / 4], variant == 1 || variant == 2, variant == 1 || variant == 3,
                     0};
}

void add_rect(cairo_t* cr, double x0, double y0, double x1, double y1) {
    if (x1 > x0 && y1 > y0)
        cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
}

void draw_rule(cairo_t* cr, const Mark& mark, const VprinterOptions& options) {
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
        double step = (to - from) / piece.dashes, gap = step / 3;
        for (int k = 0; k < piece.dashes; ++k) {
            double a = from + k * step + gap / 2, b = from + (k + 1) * step - gap / 2;
            if (horizontal)
                add_rect(cr, a, cy - ha, b, cy + ha);
            else
                add_rect(cr, cx - hd, a, cx + hd, b);
        }
        return;
    }
    // Arms reach past the centre by half the crossing stroke, so corners are square.
    bool has_down_arm = piece.arms & (UP | DOWN), has_across_arm = piece.arms & (LEFT | RIGHT);
    double over_x = has_down_arm ? hd : 0, over_y = has_across_arm ? ha : 0;
    if (piece.arms & LEFT)
        add_rect(cr, x0, cy - ha, cx + over_x, cy + ha);
    if (piece.arms & RIGHT)
        add_rect(cr, cx - over_x, cy - ha, x1, cy + ha);
    if (piece.arms & UP)
        add_rect(cr, cx - hd, y0, cx + hd, cy + over_y);
    if (piece.arms & DOWN)
        add_rect(cr, cx - hd, cy - over_y, cx + hd, y1);
}

void draw_glyph(cairo_t* cr, const Mark& mark, const VprinterOptions& options) {
    std::uint16_t code = mark.code;
    if (mark.kind == MARK_WIDE)
        code = cgrom_sjis_to_jis(static_cast<std::uint8_t>(code >> 8),
                                 static_cast<std::uint8_t>(code & 0xFF));
    Glyph glyph{};
    if (code == 0 || !cgrom_glyph(code, &glyph) || (glyph.width != 8 && glyph.width != 16))
        return;
    double dot_w = wide_width(options) / 16, dot_h = glyph_height_in / 16;
    double cell = mark.kind == MARK_NARROW ? narrow_width(options) : wide_width(options);
    double left = mark.x + (cell - glyph.width * dot_w) / 2;
    double top = (mark.y + 1) / 120.0;
    for (int row = 0; row < 16; ++row) {
        unsigned bits = glyph.width == 8 ? glyph.rows[row]
                                         : (glyph.rows[2 * row] << 8 | glyph.rows[2 * row + 1]);
        int column = 0;
        while (column < glyph.width) {
            unsigned mask = 1u << (glyph.width - 1 - column);
            if (!(bits & mask)) {
                ++column;
                continue;
            }
            int start = column;
            while (column < glyph.width && (bits & (1u << (glyph.width - 1 - column))))
                ++column;
            add_rect(cr, left + start * dot_w, top + row * dot_h, left + column * dot_w,
                     top + (row + 1) * dot_h);
        }
    }
}

void draw_dots(cairo_t* cr, const Mark& mark, const VprinterOptions& options) {
    double spacing = options.band_dot_spacing_in, top = mark.y / 120.0;
    int bit = 0;
    while (bit < 8) {
        if (!(mark.code & (1u << bit))) {
            ++bit;
            continue;
        }
        int start = bit;
        while (bit < 8 && (mark.code & (1u << bit)))
            ++bit;
        add_rect(cr, mark.x, top + start * spacing, mark.x + dot_column_in, top + bit * spacing);
    }
}

// Draws one page in a context whose unit is the inch, from the paper's top-left corner.
void draw_page(cairo_t* cr, const PrintedPages& printed, std::size_t page,
               const VprinterOptions& options) {
    cairo_save(cr);
    cairo_translate(cr, options.left_margin_in,
                    -static_cast<double>(page) * printed.page_length / 120.0);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (const Mark& mark : printed.pages[page]) {
        if (mark.kind == MARK_RULE)
            draw_rule(cr, mark, options);
        else if (mark.kind == MARK_DOTS)
            draw_dots(cr, mark, options);
        else
            draw_glyph(cr, mark, options);
    }
    cairo_fill(cr);
    cairo_restore(cr);
}

struct FileSink {
    std::FILE* file = nullptr;
    int error = 0;
};

cairo_status_t write_to_sink(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<FileSink*>(closure);
    if (sink->error == 0 && std::fwrite(data, 1, length, sink->file) != length)
        sink->error = errno ? errno : EIO;
    return sink->error ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
}

bool open_sink(FileSink& sink, const std::string& path, char* message, unsigned size) {
    sink.file = std::fopen(path.c_str(), "wb");
    if (!sink.file) {
        std::snprintf(message, size, "cannot write %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// Closes the file; false with a message when anything went wrong on the way.
bool close_sink(FileSink& sink, cairo_status_t status, const std::string& path, char* message,
                unsigned size) {
    if (std::fclose(sink.file) != 0 && sink.error == 0)
        sink.error = errno ? errno : EIO;
    if (sink.error) {
        std::snprintf(message, size, "cannot write %s: %s", path.c_str(),
                      std::strerror(sink.error));
        return false;
    }
    if (status != CAIRO_STATUS_SUCCESS) {
        std::snprintf(message, size, "cannot write %s: %s", path.c_str(),
                      cairo_status_to_string(status));
        return false;
    }
    return true;
}

bool write_pdf(const PrintedPages& printed, const VprinterOptions& options, const char* path,
               char* message, unsigned size) {
    FileSink sink;
    if (!open_sink(sink, path, message, size))
        return false;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
        write_to_sink, &sink, options.paper_width_in * 72, options.paper_height_in * 72);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 72, 72);
    for (std::size_t page = 0; page < printed.pages.size() && sink.error == 0; ++page) {
        draw_page(cr, printed, page, options);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (!close_sink(sink, status, path, message, size)) {
        std::remove(path);
        return false;
    }
    return true;
}

bool ends_with_png(const std::string& path) {
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".png";
}

// The file of one page: %d in the pattern is the page number and %% a percent
// sign; without %d several pages get "-N" before the extension.
std::string page_path(const std::string& pattern, std::size_t page, std::size_t total) {
    std::string number = std::to_string(page + 1);
    if (pattern.find("%d") == std::string::npos) {
        if (total == 1)
            return pattern;
        std::size_t cut = ends_with_png(pattern) ? pattern.size() - 4 : pattern.size();
        return pattern.substr(0, cut) + "-" + number + pattern.substr(cut);
    }
    std::string path;
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        if (pattern[k] == '%' && k + 1 < pattern.size() && pattern[k + 1] == 'd') {
            path += number;
            ++k;
        } else if (pattern[k] == '%' && k + 1 < pattern.size() && pattern[k + 1] == '%') {
            path += '%';
            ++k;
        } else {
            path += pattern[k];
        }
    }
    return path;
}

bool write_pngs(const PrintedPages& printed, const VprinterOptions& options, const char* pattern,
                char* message, unsigned size) {
    int width = static_cast<int>(std::ceil(options.paper_width_in * options.png_dpi - 1e-6));
    int height = static_cast<int>(std::ceil(options.paper_height_in * options.png_dpi - 1e-6));
    std::size_t total = printed.pages.size();
    if (total > 1 && std::string(pattern).find("%d") == std::string::npos)
        note("%zu pages: written as %s to %s", total, page_path(pattern, 0, total).c_str(),
             page_path(pattern, total - 1, total).c_str());
    for (std::size_t page = 0; page < total; ++page) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_scale(cr, options.png_dpi, options.png_dpi);
        draw_page(cr, printed, page, options);
        cairo_destroy(cr);
        std::string path = page_path(pattern, page, total);
        FileSink sink;
        cairo_status_t status = cairo_surface_status(surface);
        bool written = status == CAIRO_STATUS_SUCCESS && open_sink(sink, path, message, size);
        if (status != CAIRO_STATUS_SUCCESS)
            std::snprintf(message, size, "cannot draw page %zu: %s", page + 1,
                          cairo_status_to_string(status));
        if (written) {
            status = cairo_surface_write_to_png_stream(surface, write_to_sink, &sink);
            written = close_sink(sink, status, path, message, size);
            if (!written)
                std::remove(path.c_str());
        }
        cairo_surface_destroy(surface);
        if (!written)
            return false;
    }
    return true;
}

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
        double w = options.paper_width_in * options.png_dpi;
        double h = options.paper_height_in * options.png_dpi;
        if (w > 32767 || h > 32767 || w * h > max_png_pixels)
            return "PNG pages that large cannot be made: lower the resolution or the paper size";
    }
    return nullptr;
}

bool vprinter_render_with(const VprinterOptions& options, const std::uint8_t* stream,
                          std::size_t length, VprinterOutput kind, const char* out_path,
                          char* message, unsigned size, unsigned* pages) {
    if (const char* problem = vprinter_check_options(options, kind)) {
        std::snprintf(message, size, "%s", problem);
        return false;
    }
    PrintedPages printed = layout_stream(stream, length, options);
    for (const std::string& problem : printed.problems)
        note("%s", problem.c_str());
    bool written = kind == VPRINTER_PDF ? write_pdf(printed, options, out_path, message, size)
                                        : write_pngs(printed, options, out_path, message, size);
    if (written && pages)
        *pages = static_cast<unsigned>(printed.pages.size());
    return written;
}

bool vprinter_render(const std::uint8_t* stream, std::size_t length, VprinterOutput kind,
                     const char* out_path, char* message, unsigned size) {
    return vprinter_render_with(VprinterOptions{}, stream, length, kind, out_path, message, size);
}
