// PNG pages: each page drawn without smoothing on a 1-bit surface and
// written with libpng as a 1-bit grey image, black ink on white paper.
//
//   name with %d      each page to its own name as soon as it is drawn
//   name without %d   the only page to the name itself; with several pages
//                     "-N" goes before ".png" (or at the end). The first page
//                     waits, compressed, until the second page or the end of
//                     the stream says which name it gets.
#include "geometry.h"
#include "page_writer.h"
#include "platform/util/name_pattern.h"
#include "platform/util/report.h"

#include <cairo.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace {

struct PngFailure {
    char text[200] = "";
};

void png_failed(png_structp png, png_const_charp text) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->text, sizeof failure->text, "%s", text);
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

void png_append(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

void png_no_flush(png_structp) {}

// Compresses a 1-bit surface (a set bit is ink) as a 1-bit grey PNG.
bool encode_png(cairo_surface_t* surface, double dpi, std::string& out, PngFailure& failure) {
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, png_failed, png_warned);
    if (!png) {
        std::snprintf(failure.text, sizeof failure.text, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(failure.text, sizeof failure.text, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, png_append, png_no_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 1,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    auto per_metre = static_cast<png_uint_32>(std::lround(dpi / 0.0254));
    png_set_pHYs(png, info, per_metre, per_metre, PNG_RESOLUTION_METER);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    // Ink is a set bit, which in grey is white.
    png_set_invert_mono(png);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The surface's first pixel of each byte is its lowest bit.
    png_set_packswap(png);
#endif
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(data + static_cast<std::ptrdiff_t>(y) * stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool ends_with_png(const std::string& name) {
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".png") == 0;
}

class PngWriter : public PageWriter {
  public:
    PngWriter(const VprinterOptions& options, const std::string& pattern)
        : options_(options), pattern_(pattern), numbered_(name_pattern_numbered(pattern)) {
        struct stat st;
        if (pattern == "-" || (!numbered_ && stat(pattern.c_str(), &st) == 0 &&
                               !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)))
            device_ = true;
        if (!numbered_ && !device_) {
            std::size_t cut = ends_with_png(pattern) ? pattern.size() - 4 : pattern.size();
            several_ = pattern.substr(0, cut) + "-%d" + pattern.substr(cut);
        }
    }
    ~PngWriter() override {
        abandon();
        if (surface_)
            cairo_surface_destroy(surface_);
    }

    bool start(std::string& error) override {
        int width = static_cast<int>(std::ceil(options_.paper_width_in * options_.png_dpi - 1e-6));
        int height =
            static_cast<int>(std::ceil(options_.paper_height_in * options_.png_dpi - 1e-6));
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
        if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
            error = std::string("cannot draw PNG pages: ") +
                    cairo_status_to_string(cairo_surface_status(surface_));
            return false;
        }
        return true;
    }

    bool page(LaidOutPage& page, std::string& error) override {
        std::string png;
        if (!draw(page, png, error))
            return false;
        ++pages_;
        if (device_) {
            if (page.number == 0 && !open_page_output(device_file_, pattern_, error))
                return false;
            return output_write(device_file_, png.data(), png.size(), error);
        }
        if (numbered_)
            return write_whole_file(
                name_pattern_expand(pattern_, static_cast<long>(page.number) + 1), png, error);
        if (page.number == 0) {
            held_ = std::move(png);
            return true;
        }
        if (page.number == 1) {
            std::string first = std::move(held_);
            held_.clear();
            if (!write_whole_file(name_pattern_expand(several_, 1), first, error))
                return false;
        }
        return write_whole_file(name_pattern_expand(several_, static_cast<long>(page.number) + 1),
                                png, error);
    }

    bool finish(std::string& error) override {
        if (device_)
            return output_commit(device_file_, error);
        if (numbered_)
            return true;
        if (pages_ == 1)
            return write_whole_file(name_pattern_expand(pattern_, 1), held_, error);
        if (pages_ > 1)
            note("%zu pages: written as %s to %s", pages_, name_pattern_expand(several_, 1).c_str(),
                 name_pattern_expand(several_, static_cast<long>(pages_)).c_str());
        return true;
    }

    void abandon() override {
        held_.clear();
        if (device_file_.fd >= 0)
            output_discard(device_file_);
    }

  private:
    bool draw(const LaidOutPage& page, std::string& png, std::string& error) {
        cairo_surface_flush(surface_);
        int stride = cairo_image_surface_get_stride(surface_);
        std::memset(cairo_image_surface_get_data(surface_), 0,
                    static_cast<std::size_t>(stride) *
                        static_cast<std::size_t>(cairo_image_surface_get_height(surface_)));
        cairo_surface_mark_dirty(surface_);

        cairo_t* cr = cairo_create(surface_);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_scale(cr, options_.png_dpi, options_.png_dpi);
        cairo_translate(cr, options_.left_margin_in, 0);
        // A few thousand rectangles a fill keep cairo's path and the list
        // small; ink laid over ink is the same as one fill of them all.
        constexpr std::size_t rects_per_fill = 4096;
        rects_.clear();
        auto fill = [&] {
            for (const Rect& r : rects_)
                cairo_rectangle(cr, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
            cairo_fill(cr);
            rects_.clear();
        };
        Glyph glyph;
        for (const Mark& mark : page.marks) {
            if (mark.kind == MARK_RULE)
                add_rule_rects(mark, options_, rects_);
            else if (mark_glyph(mark, glyph))
                add_glyph_rects(mark, glyph, options_, rects_);
            if (rects_.size() >= rects_per_fill)
                fill();
        }
        for (const Band& band : page.bands) {
            add_band_rects(band, page.columns.data(), options_, rects_);
            if (rects_.size() >= rects_per_fill)
                fill();
        }
        fill();
        cairo_status_t status = cairo_status(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface_);
        if (status != CAIRO_STATUS_SUCCESS) {
            error = "cannot draw page " + std::to_string(page.number + 1) + ": " +
                    cairo_status_to_string(status);
            return false;
        }
        PngFailure failure;
        if (!encode_png(surface_, options_.png_dpi, png, failure)) {
            error =
                "cannot make page " + std::to_string(page.number + 1) + " as PNG: " + failure.text;
            return false;
        }
        return true;
    }

    VprinterOptions options_;
    std::string pattern_;
    bool numbered_;
    bool device_ = false; // the name is a device or a FIFO, which takes every page
    OutputFile device_file_;
    std::string several_; // the name of page N of several, without %d in the name
    cairo_surface_t* surface_ = nullptr;
    std::string held_;
    std::size_t pages_ = 0;
    std::vector<Rect> rects_;
};

} // namespace

std::unique_ptr<PageWriter> make_png_writer(const VprinterOptions& options,
                                            const std::string& pattern) {
    return std::make_unique<PngWriter>(options, pattern);
}
