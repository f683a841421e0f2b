// PNG pages: each page drawn without smoothing on a 1-bit surface and
// written as a 1-bit grey image, black ink on white paper.
//
//   name with %d      each page to its own name as soon as it is drawn
//   name without %d   the only page to the name itself; with several pages
//                     "-N" goes before ".png" (or at the end). The first page
//                     waits, compressed, until the second page or the end of
//                     the stream says which name it gets.
#include "geometry.h"
#include "page_writer.h"
#include "platform/graphics/png_chunks.h"
#include "platform/util/name_pattern.h"
#include "platform/util/report.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

// The PNG is one buffer: the signature, then the chunks IHDR (1-bit grey),
// pHYs (pixels a metre), one IDAT (the zlib stream of the rows, each led by
// its filter type 0, none) and IEND.
constexpr std::size_t phys_bytes = 9;
constexpr std::size_t before_idat_data = png_header_bytes + png_chunk_frame + phys_bytes + 8;
// Level 6 packs a sheet page smaller than zlib's level 6 for a fraction of
// its work (bench/prnview.md).
constexpr int png_level = 6;

// The page as 1-bit rows, the first pixel of a byte its highest bit, a set
// bit ink.
struct PageBits {
    int width = 0, height = 0;
    std::size_t stride = 0;
    std::vector<std::uint8_t> bits;
};

// Where an edge at device position `at` (in pixels) falls: the pixels whose
// centres lie on or after it. Positions go through 1/256 pixel fixed point
// first, rounded to the nearest, so that what is lit is what a rasteriser
// without smoothing on that grid lights.
std::int64_t to_fixed(double at) {
    return std::llrint(at * 256);
}
std::int64_t first_pixel(std::int64_t fixed) {
    return (fixed + 127) >> 8;
}

// Inks the rectangle, drawn from its corner (x0, y0) in inches on a page of
// dpi pixels an inch, as a path from that corner by its width and height.
void fill_rect(PageBits& page, const Rect& r, double dpi, double left_in) {
    std::int64_t fx0 = to_fixed(dpi * r.x0 + dpi * left_in), fy0 = to_fixed(dpi * r.y0);
    std::int64_t fx1 = fx0 + to_fixed(dpi * (r.x1 - r.x0));
    std::int64_t fy1 = fy0 + to_fixed(dpi * (r.y1 - r.y0));
    std::int64_t x0 = std::max<std::int64_t>(first_pixel(fx0), 0);
    std::int64_t x1 = std::min<std::int64_t>(first_pixel(fx1), page.width);
    std::int64_t y0 = std::max<std::int64_t>(first_pixel(fy0), 0);
    std::int64_t y1 = std::min<std::int64_t>(first_pixel(fy1), page.height);
    if (x0 >= x1 || y0 >= y1)
        return;
    std::size_t b0 = static_cast<std::size_t>(x0 >> 3),
                b1 = static_cast<std::size_t>((x1 - 1) >> 3);
    auto m0 = static_cast<std::uint8_t>(0xFFu >> (x0 & 7));
    auto m1 = static_cast<std::uint8_t>(0xFFu << (7 - ((x1 - 1) & 7)));
    for (std::int64_t y = y0; y < y1; ++y) {
        std::uint8_t* row = page.bits.data() + static_cast<std::size_t>(y) * page.stride;
        if (b0 == b1) {
            row[b0] |= m0 & m1;
            continue;
        }
        row[b0] |= m0;
        std::memset(row + b0 + 1, 0xFF, b1 - b0 - 1);
        row[b1] |= m1;
    }
}

// Compresses the page as a 1-bit grey PNG (white where there is no ink);
// false with the reason.
bool encode_png(const PageBits& page, double dpi, std::string& out, std::string& why) {
    int width = page.width, height = page.height;
    const std::size_t row_bytes = page.stride;
    const std::size_t rows_bytes = (1 + row_bytes) * static_cast<std::size_t>(height);
    auto rows = std::make_unique_for_overwrite<std::uint8_t[]>(rows_bytes);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = &rows[static_cast<std::size_t>(y) * (1 + row_bytes)];
        const std::uint8_t* from = page.bits.data() + static_cast<std::size_t>(y) * row_bytes;
        row[0] = 0;
        for (std::size_t k = 0; k < row_bytes; ++k)
            row[1 + k] = static_cast<std::uint8_t>(~from[k]);
    }
    PngCompressor compressor(libdeflate_alloc_compressor(png_level));
    if (!compressor) {
        why = "out of memory";
        return false;
    }
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), rows_bytes);
    out.resize(before_idat_data + bound + png_chunk_frame + 4);
    auto* png = reinterpret_cast<std::uint8_t*>(out.data());
    const std::size_t packed = libdeflate_zlib_compress(compressor.get(), rows.get(), rows_bytes,
                                                        png + before_idat_data, bound);
    if (packed == 0 || packed > png_longest_chunk) {
        why = "the page is too large";
        return false;
    }
    std::uint8_t* at = png_put_header(png, width, height, 1, 0);
    auto per_metre = static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
    png_put_u32(at + 8, per_metre);
    png_put_u32(at + 12, per_metre);
    at[16] = 1; // the unit is the metre
    at = png_frame_chunk(at, "pHYs", phys_bytes);
    at = png_frame_chunk(at, "IDAT", packed);
    at = png_frame_chunk(at, "IEND", 0);
    out.resize(static_cast<std::size_t>(at - png));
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
    ~PngWriter() override { abandon(); }

    bool start(std::string&) override {
        int width = static_cast<int>(std::ceil(options_.paper_width_in * options_.png_dpi - 1e-6));
        int height =
            static_cast<int>(std::ceil(options_.paper_height_in * options_.png_dpi - 1e-6));
        bits_.width = width;
        bits_.height = height;
        bits_.stride = (static_cast<std::size_t>(width) + 7) / 8;
        bits_.bits.assign(bits_.stride * static_cast<std::size_t>(height), 0);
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
        std::fill(bits_.bits.begin(), bits_.bits.end(), 0);
        rects_.clear();
        Glyph glyph;
        for (const Mark& mark : page.marks) {
            if (mark.kind == MARK_RULE)
                add_rule_rects(mark, options_, rects_);
            else if (mark_glyph(mark, glyph))
                add_glyph_rects(mark, glyph, options_, rects_);
        }
        for (const Band& band : page.bands)
            add_band_rects(band, page.columns.data(), options_, rects_);
        for (const Rect& r : rects_)
            fill_rect(bits_, r, options_.png_dpi, options_.left_margin_in);
        std::string why;
        if (!encode_png(bits_, options_.png_dpi, png, why)) {
            error = "cannot make page " + std::to_string(page.number + 1) + " as PNG: " + why;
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
    PageBits bits_;
    std::string held_;
    std::size_t pages_ = 0;
    std::vector<Rect> rects_;
};

} // namespace

std::unique_ptr<PageWriter> make_png_writer(const VprinterOptions& options,
                                            const std::string& pattern) {
    return std::make_unique<PngWriter>(options, pattern);
}
