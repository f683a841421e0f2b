// The vector picture drawn with cairo, on a PDF or SVG surface of 640 x 400
// units. Shapes in one colour are gathered into one path and filled at once;
// a change of colour, a stroke or text fills what was gathered, so that the
// order of colours stays the order drawn.
//
// Characters are glyphs of a cairo user font whose glyph index is the code
// (one-byte 0x00..0xFF, JIS 0x2121..0x7E7E): one unit of font space is 16
// pixels, the origin on the baseline 14 pixels below the glyph's top, the
// advance 8 pixels for a one-byte code, 16 for a two-byte one. A PDF carries
// the font as one embedded Type 3 font and the characters' Unicode text
// beside the glyphs; an SVG the glyphs as shapes. Characters of one colour on
// one row that follow each other are shown in one call.
//
// The SVG asks viewers for crisp edges (shape-rendering), as the screen's
// pixels have them.
#include "platform/graphics/vector_picture.h"

#include "platform/cgrom/cgrom.h"
#include "platform/cgrom/cgrom_text.h"
#include "platform/graphics/gvram.h"
#include "platform/graphics/line_walk.h"
#include "platform/util/dynamic_library.h"
#include "platform/util/output_file.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <utility>

namespace {

// The functions of the drawing library used here, each cairo_<name>. The
// library is opened at the first picture written, so that a program that
// writes none does not load it (nor the libraries it pulls in).
// clang-format off
#define CAIRO_FUNCTIONS(X) \
    X(create) X(destroy) X(fill) X(font_options_create) X(font_options_destroy) \
    X(font_options_set_hint_metrics) X(font_options_set_hint_style) X(line_to) X(move_to) \
    X(pdf_surface_create_for_stream) X(rectangle) X(set_antialias) X(set_font_face) \
    X(set_font_options) X(set_font_size) X(set_line_cap) X(set_line_join) X(set_line_width) \
    X(set_source_rgb) X(show_text_glyphs) X(status) X(status_to_string) X(stroke) \
    X(surface_destroy) X(surface_finish) X(surface_status) X(svg_surface_create_for_stream) \
    X(svg_surface_set_document_unit) X(user_font_face_create) X(user_font_face_set_init_func) \
    X(user_font_face_set_render_glyph_func)
// clang-format on

struct CairoFunctions {
#define CAIRO_SLOT(name) decltype(&::cairo_##name) name = nullptr;
    CAIRO_FUNCTIONS(CAIRO_SLOT)
#undef CAIRO_SLOT
};

#define CAIRO_NAME(name) "cairo_" #name,
const char* const cairo_function_names[] = {CAIRO_FUNCTIONS(CAIRO_NAME) nullptr};
#undef CAIRO_NAME

bool load_cairo(std::string& why) {
    return library_load<CairoFunctions>(Library::drawing, cairo_function_names, why);
}

// The drawing library's functions, once load_cairo loaded it.
const CairoFunctions& cairo() {
    return library_functions<CairoFunctions>(Library::drawing);
}

constexpr double glyph_baseline = 14;
constexpr double glyph_size = 16;
constexpr std::uint16_t solid_style = 0xFFFF;
// Boxes (and glyph dots) end this much short of their right and bottom
// edges: renderers that fill every pixel a shape touches, edges included
// (poppler without smoothing), then fill the planes' pixels and not the
// next ones, and renderers that fill the pixels whose centres a shape covers
// fill the same. Too small to see at any size.
constexpr double edge_inset = 1.0 / 256;

VectorOperation operation(VectorKind kind, int colour) {
    VectorOperation op{};
    op.kind = kind;
    op.colour = static_cast<std::uint8_t>(colour & 15);
    op.style = solid_style;
    return op;
}

std::int16_t coordinate(int v) {
    return static_cast<std::int16_t>(v);
}

// ---- cairo ----

struct Buffer {
    std::string bytes;
};

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<Buffer*>(closure)->bytes.append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t init_font(cairo_scaled_font_t*, cairo_t*, cairo_font_extents_t* extents) {
    extents->ascent = glyph_baseline / glyph_size;
    extents->descent = 1 - extents->ascent;
    extents->height = 1;
    extents->max_x_advance = 1;
    extents->max_y_advance = 0;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t render_glyph(cairo_scaled_font_t*, unsigned long index, cairo_t* cr,
                            cairo_text_extents_t* extents) {
    Glyph glyph;
    if (index > 0xFFFF || !cgrom_glyph(static_cast<std::uint16_t>(index), &glyph))
        return CAIRO_STATUS_SUCCESS;
    extents->x_advance = glyph.width / glyph_size;
    const double dot = 1 / glyph_size;
    for_each_glyph_run(glyph, [&](int row, int first, int end) {
        cairo().rectangle(cr, first * dot, row * dot - glyph_baseline / glyph_size,
                          (end - first - edge_inset) * dot, (1 - edge_inset) * dot);
    });
    cairo().fill(cr);
    return CAIRO_STATUS_SUCCESS;
}

// The font of the glyphs, made once for the process and shared by every
// picture.
cairo_font_face_t* glyph_font() {
    return static_cast<cairo_font_face_t*>(
        process_resource(ProcessResource::glyph_font, []() -> void* {
            cairo_font_face_t* made = cairo().user_font_face_create();
            cairo().user_font_face_set_init_func(made, init_font);
            cairo().user_font_face_set_render_glyph_func(made, render_glyph);
            return made;
        }));
}

// A run of pixels in one colour along a row or down a column, from (x, y)
// to (last_x, last_y).
struct PixelRun {
    bool open = false;
    int x = 0, y = 0, last_x = 0, last_y = 0, colour = 0;

    // Whether pixel (x, y) in the colour goes on the run: beside its last
    // pixel along its row or down its column.
    bool goes_on(int at_x, int at_y, int in_colour) const {
        if (!open || in_colour != colour)
            return false;
        bool along_row = at_y == y && at_y == last_y && std::abs(at_x - last_x) == 1;
        bool down_column = at_x == x && at_x == last_x && std::abs(at_y - last_y) == 1;
        return along_row || down_column;
    }
};

struct CairoFree {
    void operator()(cairo_t* cr) const { cairo().destroy(cr); }
    void operator()(cairo_surface_t* surface) const { cairo().surface_destroy(surface); }
};

// Draws the picture on a surface, tracking the colour of the path gathered.
class Painter {
  public:
    Painter(cairo_t* cr, const VectorOptions& options) : cr_(cr), options_(options) {
        cairo().set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
        cairo().set_line_width(cr_, 1);
        cairo().set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
        cairo().set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
        cairo().set_font_face(cr_, glyph_font());
        cairo().set_font_size(cr_, glyph_size);
        cairo_font_options_t* font_options = cairo().font_options_create();
        cairo().font_options_set_hint_metrics(font_options, CAIRO_HINT_METRICS_OFF);
        cairo().font_options_set_hint_style(font_options, CAIRO_HINT_STYLE_NONE);
        cairo().set_font_options(cr_, font_options);
        cairo().font_options_destroy(font_options);
    }

    void draw(const VectorPicture& picture) {
        box(0, 0, GVRAM_WIDTH - 1, GVRAM_HEIGHT - 1, 0);
        const auto& ops = picture.operations;
        for (std::size_t i = 0; i < ops.size();) {
            const VectorOperation& op = ops[i];
            switch (op.kind) {
            case VECTOR_LINE:
                line(op.x0, op.y0, op.x1, op.y1, op.colour, op.style);
                break;
            case VECTOR_BOX:
                outline(op);
                break;
            case VECTOR_FILL:
                box(op.x0, op.y0, op.x1, op.y1, op.colour);
                break;
            case VECTOR_POINT:
                i = points(ops, i);
                continue;
            case VECTOR_CHARACTER:
                i = characters(ops, i);
                continue;
            }
            ++i;
        }
        flush();
    }

  private:
    // The colour's red, green and blue, 0..1.
    void colour_of(int colour, double rgb[3]) const {
        for (int k = 0; k < 3; ++k) {
            if (options_.print)
                rgb[k] = colour == 0 ? 1.0 : 0.0;
            else
                rgb[k] = options_.palette[colour][k] / 255.0;
        }
    }

    // The path gathered is to be filled in colour.
    void fill_in(int colour) {
        if (gathering_ && colour == colour_)
            return;
        flush();
        set_colour(colour);
        gathering_ = true;
    }

    void set_colour(int colour) {
        double rgb[3];
        colour_of(colour, rgb);
        cairo().set_source_rgb(cr_, rgb[0], rgb[1], rgb[2]);
        colour_ = colour;
    }

    void flush() {
        if (gathering_)
            cairo().fill(cr_);
        gathering_ = false;
    }

    // The pixels from (left, top) to (right, bottom), corners in any order.
    void box(int x0, int y0, int x1, int y1, int colour) {
        fill_in(colour);
        int left = x0 < x1 ? x0 : x1, right = x0 < x1 ? x1 : x0;
        int top = y0 < y1 ? y0 : y1, bottom = y0 < y1 ? y1 : y0;
        cairo().rectangle(cr_, left, top, right - left + 1 - edge_inset,
                          bottom - top + 1 - edge_inset);
    }

    void line(int x0, int y0, int x1, int y1, int colour, std::uint16_t style) {
        if (style == solid_style && (x0 == x1 || y0 == y1)) {
            box(x0, y0, x1, y1, colour);
        } else if (style == solid_style) {
            flush();
            set_colour(colour);
            cairo().move_to(cr_, x0 + 0.5, y0 + 0.5);
            cairo().line_to(cr_, x1 + 0.5, y1 + 0.5);
            cairo().stroke(cr_);
        } else {
            styled_line(x0, y0, x1, y1, colour, style);
        }
    }

    // Boxes the run, if one is open, and closes it.
    void end_run(PixelRun& run) {
        if (run.open)
            box(run.x, run.y, run.last_x, run.last_y, run.colour);
        run.open = false;
    }

    // Takes pixel (x, y) in the colour into the run when it goes on there;
    // otherwise ends the run and starts another with the pixel.
    void take_pixel(PixelRun& run, int x, int y, int colour) {
        if (run.goes_on(x, y, colour)) {
            run.last_x = x;
            run.last_y = y;
            return;
        }
        end_run(run);
        run = PixelRun{true, x, y, x, y, colour};
    }

    // The dots of a styled line as runs of neighbouring pixels along it.
    void styled_line(int x0, int y0, int x1, int y1, int colour, std::uint16_t style) {
        pixels_.clear();
        vector_line_pixels(x0, y0, x1, y1, style, pixels_);
        PixelRun run;
        for (const LinePixel& p : pixels_) {
            if (p.lit)
                take_pixel(run, p.x, p.y, colour);
            else
                end_run(run);
        }
        end_run(run);
    }

    // The points from ops[first] on that follow each other in one colour:
    // runs along a row or down a column as one box each, a point that its
    // pixel already shows left out. Returns the index after them.
    std::size_t points(const std::vector<VectorOperation>& ops, std::size_t first) {
        if (shown_.empty())
            shown_.assign(GVRAM_WIDTH * GVRAM_HEIGHT, 0);
        ++epoch_;
        PixelRun run;
        std::size_t i = first;
        for (; i < ops.size() && ops[i].kind == VECTOR_POINT; ++i) {
            const VectorOperation& p = ops[i];
            if (p.x0 < 0 || p.y0 < 0 || p.x0 >= GVRAM_WIDTH || p.y0 >= GVRAM_HEIGHT)
                continue;
            // Each pixel's colour as the points so far set it, marked with
            // the epoch of this sequence of points.
            std::uint32_t& shown = shown_[p.y0 * GVRAM_WIDTH + p.x0];
            std::uint32_t mark = epoch_ << 4 | p.colour;
            if (shown == mark)
                continue;
            shown = mark;
            // A pixel beside the last one, never one of the run again, so
            // the run goes one way.
            take_pixel(run, p.x0, p.y0, p.colour);
        }
        end_run(run);
        return i;
    }

    // The four edges, top, bottom, left and right, each restarting the style.
    void outline(const VectorOperation& op) {
        int left = op.x0 < op.x1 ? op.x0 : op.x1, right = op.x0 < op.x1 ? op.x1 : op.x0;
        int top = op.y0 < op.y1 ? op.y0 : op.y1, bottom = op.y0 < op.y1 ? op.y1 : op.y0;
        line(left, top, right, top, op.colour, op.style);
        line(left, bottom, right, bottom, op.colour, op.style);
        line(left, top, left, bottom, op.colour, op.style);
        line(right, top, right, bottom, op.colour, op.style);
    }

    // The character at ops[first] and those that follow it on its row in its
    // colour, shown in one call; returns the index after them.
    std::size_t characters(const std::vector<VectorOperation>& ops, std::size_t first) {
        const VectorOperation& head = ops[first];
        if (head.action == VECTOR_PSET || head.action == VECTOR_PRESET ||
            head.action == VECTOR_AND) {
            // The cell is painted first: in the background, or (PRESET) in
            // the colour with the glyph in the background.
            Glyph glyph;
            cgrom_glyph(head.code, &glyph);
            box(head.x0, head.y0, head.x0 + glyph.width - 1, head.y0 + 15,
                head.action == VECTOR_PRESET ? head.colour : 0);
            if (head.action != VECTOR_AND)
                show(ops, first, first + 1, head.action == VECTOR_PRESET ? 0 : head.colour);
            return first + 1;
        }
        std::size_t end = first + 1;
        while (end < ops.size() && ops[end].kind == VECTOR_CHARACTER &&
               ops[end].colour == head.colour && ops[end].y0 == head.y0 &&
               (ops[end].action == VECTOR_OR || ops[end].action == VECTOR_XOR))
            ++end;
        show(ops, first, end, head.colour);
        return end;
    }

    void show(const std::vector<VectorOperation>& ops, std::size_t first, std::size_t end,
              int colour) {
        flush();
        set_colour(colour);
        glyphs_.clear();
        clusters_.clear();
        std::string text;
        for (std::size_t i = first; i < end; ++i) {
            const VectorOperation& op = ops[i];
            std::string piece = cgrom_text(op.code);
            glyphs_.push_back({op.code, static_cast<double>(op.x0), op.y0 + glyph_baseline});
            clusters_.push_back({static_cast<int>(piece.size()), 1});
            text += piece;
        }
        cairo().show_text_glyphs(cr_, text.data(), static_cast<int>(text.size()), glyphs_.data(),
                                 static_cast<int>(glyphs_.size()), clusters_.data(),
                                 static_cast<int>(clusters_.size()), cairo_text_cluster_flags_t{});
    }

    cairo_t* cr_;
    const VectorOptions& options_;
    bool gathering_ = false;
    int colour_ = -1;
    std::vector<LinePixel> pixels_;
    std::vector<std::uint32_t> shown_; // see points
    std::uint32_t epoch_ = 0;
    std::vector<cairo_glyph_t> glyphs_;
    std::vector<cairo_text_cluster_t> clusters_;
};

using SurfaceMaker = cairo_surface_t* (*)(Buffer* buffer);

cairo_surface_t* make_pdf(Buffer* buffer) {
    return cairo().pdf_surface_create_for_stream(append, buffer, GVRAM_WIDTH, GVRAM_HEIGHT);
}

cairo_surface_t* make_svg(Buffer* buffer) {
    cairo_surface_t* surface =
        cairo().svg_surface_create_for_stream(append, buffer, GVRAM_WIDTH, GVRAM_HEIGHT);
    cairo().svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
    return surface;
}

// The picture drawn on the surface that make gives, into buffer.
bool render(const VectorPicture& picture, const VectorOptions& options, SurfaceMaker make,
            Buffer& buffer, std::string& why) {
    if (!load_cairo(why))
        return false;
    std::unique_ptr<cairo_surface_t, CairoFree> surface(make(&buffer));
    std::unique_ptr<cairo_t, CairoFree> cr(cairo().create(surface.get()));
    Painter painter(cr.get(), options);
    painter.draw(picture);
    cairo_status_t status = cairo().status(cr.get());
    cr.reset();
    cairo().surface_finish(surface.get());
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo().surface_status(surface.get());
    if (status != CAIRO_STATUS_SUCCESS) {
        why = cairo().status_to_string(status);
        return false;
    }
    return true;
}

// Whether the glyph's pixel (column, row) of its cell is lit.
bool glyph_lit(const Glyph& glyph, int column, int row) {
    return (glyph_row(glyph, row) >> (glyph.width - 1 - column) & 1u) != 0;
}

// Whether the glyph lights the pixel (gx, gy) of its cell; false outside it.
bool lit_in(const Glyph& g, int gx, int gy) {
    return gx >= 0 && gy >= 0 && gx < g.width && gy < 16 && glyph_lit(g, gx, gy);
}

// Whether an earlier character drawn as op may share a pixel with head.
bool cells_meet(const VectorOperation& head, const Glyph& glyph, const VectorOperation& op,
                const Glyph& other) {
    return op.y0 <= head.y0 + 15 && head.y0 <= op.y0 + 15 && op.x0 <= head.x0 + glyph.width - 1 &&
           head.x0 <= op.x0 + other.width - 1;
}

void keep_point(std::vector<VectorOperation>& crossings, int colour, int x, int y) {
    VectorOperation point = operation(VECTOR_POINT, colour);
    point.x0 = point.x1 = coordinate(x);
    point.y0 = point.y1 = coordinate(y);
    crossings.push_back(point);
}

// The pixels where head, XORed over op, lights what op lit: kept in the two
// colours XORed. A pixel cleared so has its neighbours that neither glyph
// lights cleared too, against renderers that grow a glyph by a pixel, which
// would otherwise leave an edge of what is gone.
void cross_cells(const VectorOperation& head, const Glyph& glyph, const VectorOperation& op,
                 const Glyph& other, std::vector<VectorOperation>& crossings) {
    int colour = head.colour ^ op.colour;
    for (int y = head.y0; y < head.y0 + 16; ++y)
        for (int x = head.x0; x < head.x0 + glyph.width; ++x) {
            if (!glyph_lit(glyph, x - head.x0, y - head.y0) || !lit_in(other, x - op.x0, y - op.y0))
                continue;
            keep_point(crossings, colour, x, y);
            if (colour != 0)
                continue;
            for (int ny = y - 1; ny <= y + 1; ++ny)
                for (int nx = x - 1; nx <= x + 1; ++nx)
                    if (!lit_in(glyph, nx - head.x0, ny - head.y0) &&
                        !lit_in(other, nx - op.x0, ny - op.y0))
                        keep_point(crossings, colour, nx, ny);
        }
}

// Where the character XORed at ops[last] crosses the lit pixels of earlier
// characters XORed or ORed in a cell it meets, the planes got the two
// colours XORed: those pixels are kept as points of that colour after it.
void mark_crossings(VectorPicture* picture, std::size_t last) {
    auto& ops = picture->operations;
    const VectorOperation head = ops[last];
    Glyph glyph, other;
    if (!cgrom_glyph(head.code, &glyph))
        return;
    std::vector<VectorOperation> crossings;
    for (std::size_t i = 0; i < last; ++i) {
        const VectorOperation& op = ops[i];
        if (op.kind != VECTOR_CHARACTER || (op.action != VECTOR_XOR && op.action != VECTOR_OR))
            continue;
        if (!cgrom_glyph(op.code, &other) || !cells_meet(head, glyph, op, other))
            continue;
        cross_cells(head, glyph, op, other, crossings);
    }
    ops.insert(ops.end(), crossings.begin(), crossings.end());
}

} // namespace

void vector_record_clear(VectorPicture* picture) {
    picture->operations.clear();
}

void vector_record_line(VectorPicture* picture, int x0, int y0, int x1, int y1, int colour,
                        std::uint16_t style) {
    VectorOperation op = operation(VECTOR_LINE, colour);
    op.style = style;
    op.x0 = coordinate(x0);
    op.y0 = coordinate(y0);
    op.x1 = coordinate(x1);
    op.y1 = coordinate(y1);
    picture->operations.push_back(op);
}

void vector_record_box(VectorPicture* picture, bool filled, int x0, int y0, int x1, int y1,
                       int colour, std::uint16_t style) {
    VectorOperation op = operation(filled ? VECTOR_FILL : VECTOR_BOX, colour);
    op.style = filled ? solid_style : style;
    op.x0 = coordinate(x0);
    op.y0 = coordinate(y0);
    op.x1 = coordinate(x1);
    op.y1 = coordinate(y1);
    picture->operations.push_back(op);
}

void vector_record_point(VectorPicture* picture, int x, int y, int colour) {
    VectorOperation op = operation(VECTOR_POINT, colour);
    op.x0 = op.x1 = coordinate(x);
    op.y0 = op.y1 = coordinate(y);
    picture->operations.push_back(op);
}

void vector_record_character(VectorPicture* picture, int x, int y, std::uint16_t code, int colour,
                             int action) {
    VectorOperation op = operation(VECTOR_CHARACTER, colour);
    op.x0 = op.x1 = coordinate(x);
    op.y0 = op.y1 = coordinate(y);
    op.code = code;
    op.action = static_cast<std::uint8_t>(action);
    auto& ops = picture->operations;
    if (action == VECTOR_XOR) {
        // The same character XORed again where it stands takes it away.
        for (auto it = ops.rbegin(); it != ops.rend(); ++it)
            if (it->kind == VECTOR_CHARACTER && it->action == VECTOR_XOR && it->x0 == op.x0 &&
                it->y0 == op.y0 && it->code == op.code && it->colour == op.colour) {
                ops.erase(std::next(it).base());
                return;
            }
    }
    ops.push_back(op);
    if (action == VECTOR_XOR)
        mark_crossings(picture, ops.size() - 1);
}

VectorOptions vector_options_from_screen(bool print) {
    VectorOptions options;
    options.print = print;
    gvram_palette_rgb(options.palette);
    return options;
}

void vector_line_pixels(int x0, int y0, int x1, int y1, std::uint16_t style,
                        std::vector<LinePixel>& out) {
    int dx = x1 - x0, dy = y1 - y0;
    int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    if (adx > ady) {
        // One pixel a column from the left end.
        int left_x = dx > 0 ? x0 : x1, left_y = dx > 0 ? y0 : y1;
        CrossOffset across = cross_offset_at(0, dx > 0 ? dy : -dy, adx);
        for (int i = 0; i <= adx; ++i, cross_offset_step(across))
            out.push_back(
                {left_x + i, left_y + across.offset, line_style_column_lit(style, left_x + i)});
        return;
    }
    // One pixel a row from the left end (a vertical line's first point).
    int start_x = dx < 0 ? x1 : x0, start_y = dx < 0 ? y1 : y0;
    int fall = dx < 0 ? -dy : dy;
    int step_y = fall < 0 ? -1 : 1;
    CrossOffset across = cross_offset_at(0, dx < 0 ? -dx : dx, ady > 0 ? ady : 1);
    for (int k = 0; k <= ady; ++k, cross_offset_step(across))
        out.push_back(
            {start_x + across.offset, start_y + step_y * k, line_style_step_lit(style, k)});
}

bool vector_picture_render(const VectorPicture& picture, VectorFormat format,
                           const VectorOptions& options, std::string& out, std::string& why) {
    Buffer buffer;
    if (!render(picture, options, format == VECTOR_PDF ? make_pdf : make_svg, buffer, why))
        return false;
    if (format == VECTOR_SVG) {
        // Crisp edges for the screen's pixels, asked of the root element.
        std::size_t root = buffer.bytes.find("<svg");
        if (root != std::string::npos)
            buffer.bytes.insert(root + 4, " shape-rendering=\"crispEdges\"");
    }
    out = std::move(buffer.bytes);
    return true;
}

bool vector_picture_write_pdf(const VectorPicture& picture, const char* path,
                              const VectorOptions& options, std::string& why) {
    std::string bytes;
    return vector_picture_render(picture, VECTOR_PDF, options, bytes, why) &&
           write_whole_file(path, bytes, why);
}

bool vector_picture_write_svg(const VectorPicture& picture, const char* path,
                              const VectorOptions& options, std::string& why) {
    std::string bytes;
    return vector_picture_render(picture, VECTOR_SVG, options, bytes, why) &&
           write_whole_file(path, bytes, why);
}
