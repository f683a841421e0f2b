// PDF pages: cairo's PDF surface, written to the output as each page ends.
//
//   characters      text in the character font (text_font.h), a line at a
//                   time, with their Unicode text; a glyph carried over from
//                   the page before is drawn as its dots
//   ruled lines     rectangles, those that meet end to end joined into one
//   bit images      1-bit image masks, one for each run of bands that lie
//                   one under the other without a gap (a whole hard copy is
//                   one image)
#include "geometry.h"
#include "page_writer.h"
#include "text_font.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double join_slack_in = 1e-9;

bool same(double a, double b) {
    return std::fabs(a - b) <= join_slack_in;
}

// Joins rectangles that continue one another along a row, then along a
// column; what is inked stays the same.
void join_rects(std::vector<Rect>& rects) {
    auto join = [&](bool across) {
        auto lane = [across](const Rect& r) {
            return across ? std::make_pair(r.y0, r.y1) : std::make_pair(r.x0, r.x1);
        };
        auto from = [across](const Rect& r) { return across ? r.x0 : r.y0; };
        std::sort(rects.begin(), rects.end(), [&](const Rect& a, const Rect& b) {
            if (lane(a) != lane(b))
                return lane(a) < lane(b);
            return from(a) < from(b);
        });
        std::size_t kept = 0;
        for (std::size_t k = 0; k < rects.size(); ++k) {
            if (kept > 0) {
                Rect& last = rects[kept - 1];
                const Rect& next = rects[k];
                bool same_lane = across ? same(last.y0, next.y0) && same(last.y1, next.y1)
                                        : same(last.x0, next.x0) && same(last.x1, next.x1);
                if (same_lane && across && next.x0 <= last.x1 + join_slack_in) {
                    last.x1 = std::max(last.x1, next.x1);
                    continue;
                }
                if (same_lane && !across && next.y0 <= last.y1 + join_slack_in) {
                    last.y1 = std::max(last.y1, next.y1);
                    continue;
                }
            }
            rects[kept++] = rects[k];
        }
        rects.resize(kept);
    };
    join(true);
    join(false);
}

void set_a1_pixel(unsigned char* row, std::uint32_t x) {
    auto* words = reinterpret_cast<std::uint32_t*>(row);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    words[x >> 5] |= 1u << (x & 31);
#else
    words[x >> 5] |= 0x80000000u >> (x & 31);
#endif
}

// The bands from first up to end, which share their carriage position's
// character part, as one image mask, a pixel a dot.
void draw_bands_as_mask(cairo_t* cr, const LaidOutPage& page, std::size_t first, std::size_t end,
                        const VprinterOptions& options) {
    std::int64_t left = page.bands[first].first_dot, right = left;
    for (std::size_t k = first; k < end; ++k) {
        left = std::min(left, page.bands[k].first_dot);
        right = std::max(right, page.bands[k].first_dot + page.bands[k].count);
    }
    int rows = static_cast<int>(8 * (end - first));
    cairo_surface_t* mask =
        cairo_image_surface_create(CAIRO_FORMAT_A1, static_cast<int>(right - left), rows);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return;
    }
    cairo_surface_flush(mask);
    unsigned char* data = cairo_image_surface_get_data(mask);
    int stride = cairo_image_surface_get_stride(mask);
    for (std::size_t k = first; k < end; ++k) {
        const Band& band = page.bands[k];
        auto shift = static_cast<std::uint32_t>(band.first_dot - left);
        for (int dot = 0; dot < 8; ++dot) {
            unsigned char* row = data + static_cast<std::ptrdiff_t>(8 * (k - first) + dot) * stride;
            for (std::uint32_t c = 0; c < band.count; ++c)
                if (page.columns[band.first + c] & (1u << dot))
                    set_a1_pixel(row, shift + c);
        }
    }
    cairo_surface_mark_dirty(mask);
    const Band& top = page.bands[first];
    cairo_save(cr);
    cairo_translate(cr, top.text_x + static_cast<double>(left) * dot_column_in, top.y / 120.0);
    cairo_scale(cr, dot_column_in, options.band_dot_spacing_in);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_mask(cr, pattern);
    cairo_pattern_destroy(pattern);
    cairo_restore(cr);
    cairo_surface_destroy(mask);
}

// Bands that lie one under the other without a gap or an overlap, from the
// same character position, make one image.
void draw_bands(cairo_t* cr, const LaidOutPage& page, const VprinterOptions& options) {
    double extent = band_extent(options);
    bool whole = std::fabs(extent - std::round(extent)) < 1e-6;
    auto step = static_cast<std::int32_t>(std::lround(extent));
    std::size_t first = 0;
    while (first < page.bands.size()) {
        std::size_t end = first + 1;
        while (whole && end < page.bands.size() &&
               page.bands[end].y == page.bands[end - 1].y + step &&
               page.bands[end].text_x == page.bands[first].text_x)
            ++end;
        draw_bands_as_mask(cr, page, first, end, options);
        first = end;
    }
}

class PdfWriter : public PageWriter {
  public:
    PdfWriter(const VprinterOptions& options, const std::string& path)
        : options_(options), path_(path) {}
    ~PdfWriter() override { abandon(); }

    bool start(std::string& error) override {
        if (!open_page_output(file_, path_, error))
            return false;
        surface_ = cairo_pdf_surface_create_for_stream(
            write_out, this, options_.paper_width_in * 72, options_.paper_height_in * 72);
        if (!options_.title.empty())
            cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE,
                                           options_.title.c_str());
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR,
                                       "prnview " STATION_VERSION);
        if (!options_.creation_date.empty())
            cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATE_DATE,
                                           options_.creation_date.c_str());
        cr_ = cairo_create(surface_);
        cairo_scale(cr_, 72, 72);
        cairo_set_font_face(cr_, font_.face());
        cairo_matrix_t font_matrix;
        cairo_matrix_init_scale(&font_matrix, wide_width(options_), glyph_height_in);
        cairo_set_font_matrix(cr_, &font_matrix);
        cairo_font_options_t* font_options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(font_options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(font_options, CAIRO_HINT_STYLE_NONE);
        cairo_set_font_options(cr_, font_options);
        cairo_font_options_destroy(font_options);
        return check(error);
    }

    bool page(LaidOutPage& page, std::string& error) override {
        draw(page);
        cairo_show_page(cr_);
        return check(error);
    }

    bool finish(std::string& error) override {
        cairo_destroy(cr_);
        cr_ = nullptr;
        cairo_surface_finish(surface_);
        bool drawn = check(error);
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        if (!drawn) {
            abandon();
            return false;
        }
        return output_commit(file_, error);
    }

    void abandon() override {
        discarding_ = true;
        if (cr_)
            cairo_destroy(cr_);
        if (surface_)
            cairo_surface_destroy(surface_);
        cr_ = nullptr;
        surface_ = nullptr;
        if (file_.fd >= 0)
            output_discard(file_);
    }

  private:
    static cairo_status_t write_out(void* closure, const unsigned char* data, unsigned length) {
        auto* self = static_cast<PdfWriter*>(closure);
        if (self->discarding_ || !self->write_error_.empty())
            return CAIRO_STATUS_WRITE_ERROR;
        if (!output_write(self->file_, data, length, self->write_error_))
            return CAIRO_STATUS_WRITE_ERROR;
        return CAIRO_STATUS_SUCCESS;
    }

    bool check(std::string& error) {
        if (!write_error_.empty()) {
            error = write_error_;
            return false;
        }
        cairo_status_t status = cr_ ? cairo_status(cr_) : cairo_surface_status(surface_);
        if (status != CAIRO_STATUS_SUCCESS) {
            error = "cannot make the PDF " + path_ + ": " + cairo_status_to_string(status);
            return false;
        }
        return true;
    }

    void draw(LaidOutPage& page) {
        cairo_save(cr_);
        cairo_translate(cr_, options_.left_margin_in, 0);
        cairo_set_source_rgb(cr_, 0, 0, 0);

        rects_.clear();
        for (const Mark& mark : page.marks)
            if (mark.kind == MARK_RULE)
                add_rule_rects(mark, options_, rects_);
        join_rects(rects_);
        Glyph glyph;
        for (const Mark& mark : page.marks)
            if (mark.kind != MARK_RULE && mark.y < 0 && mark_glyph(mark, glyph))
                add_glyph_rects(mark, glyph, options_, rects_);
        for (const Rect& r : rects_)
            cairo_rectangle(cr_, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        cairo_fill(cr_);

        draw_bands(cr_, page, options_);
        draw_text(page);
        cairo_restore(cr_);
    }

    // The characters a line at a time, in reading order.
    void draw_text(const LaidOutPage& page) {
        characters_.clear();
        for (const Mark& mark : page.marks)
            if (mark.kind != MARK_RULE && mark.y >= 0)
                characters_.push_back(&mark);
        std::stable_sort(characters_.begin(), characters_.end(), [](const Mark* a, const Mark* b) {
            return a->y != b->y ? a->y < b->y : a->x < b->x;
        });
        double drop = glyph_drop_in + font_baseline_units * glyph_height_in;
        std::size_t first = 0;
        while (first < characters_.size()) {
            std::size_t end = first;
            glyphs_.clear();
            clusters_.clear();
            text_.clear();
            while (end < characters_.size() && characters_[end]->y == characters_[first]->y) {
                const Mark& mark = *characters_[end++];
                CharacterText character = font_.text(mark);
                if (!character.drawn)
                    continue;
                glyphs_.push_back(cairo_glyph_t{character.glyph, mark.x, mark.y / 120.0 + drop});
                auto bytes = static_cast<int>(std::strlen(character.utf8));
                clusters_.push_back(cairo_text_cluster_t{bytes, 1});
                text_ += character.utf8;
            }
            if (!glyphs_.empty())
                cairo_show_text_glyphs(cr_, text_.data(), static_cast<int>(text_.size()),
                                       glyphs_.data(), static_cast<int>(glyphs_.size()),
                                       clusters_.data(), static_cast<int>(clusters_.size()),
                                       cairo_text_cluster_flags_t{});
            first = end;
        }
    }

    VprinterOptions options_;
    std::string path_;
    CharacterFont font_;
    OutputFile file_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    std::string write_error_;
    bool discarding_ = false;
    // Kept from page to page.
    std::vector<Rect> rects_;
    std::vector<const Mark*> characters_;
    std::vector<cairo_glyph_t> glyphs_;
    std::vector<cairo_text_cluster_t> clusters_;
    std::string text_;
};

} // namespace

std::unique_ptr<PageWriter> make_pdf_writer(const VprinterOptions& options,
                                            const std::string& path) {
    return std::make_unique<PdfWriter>(options, path);
}
