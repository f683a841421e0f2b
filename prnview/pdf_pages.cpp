// PDF pages, written here operator by operator, each page's objects to the
// output as the page ends; the fonts, the page tree and the document's
// information follow the last page.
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

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr double join_slack_in = 1e-9;

bool same(double a, double b) {
    return std::fabs(a - b) <= join_slack_in;
}

// Rectangles in order of their rows (top, then bottom, then left) put in
// order of their columns (left, then right, then top): a column's
// rectangles are already in order of their tops, so they are only gathered
// column by column, the columns, which are few, in order.
void order_by_column(std::vector<Rect>& rects) {
    using Lane = std::pair<double, double>;
    std::vector<Lane> lanes; // sorted
    auto find = [&](const Rect& r) {
        return static_cast<std::size_t>(
            std::lower_bound(lanes.begin(), lanes.end(), Lane{r.x0, r.x1}) - lanes.begin());
    };
    for (const Rect& r : rects) {
        std::size_t at = find(r);
        if (at == lanes.size() || lanes[at] != Lane{r.x0, r.x1})
            lanes.insert(lanes.begin() + static_cast<std::ptrdiff_t>(at), Lane{r.x0, r.x1});
    }
    std::vector<std::uint32_t> lane_of(rects.size()), starts(lanes.size() + 1, 0);
    for (std::size_t k = 0; k < rects.size(); ++k) {
        lane_of[k] = static_cast<std::uint32_t>(find(rects[k]));
        ++starts[lane_of[k] + 1];
    }
    for (std::size_t k = 1; k < starts.size(); ++k)
        starts[k] += starts[k - 1];
    std::vector<Rect> ordered(rects.size());
    for (std::size_t k = 0; k < rects.size(); ++k)
        ordered[starts[lane_of[k]]++] = rects[k];
    rects.swap(ordered);
}

// Joins rectangles that continue one another along a row, then along a
// column; what is inked stays the same.
void join_rects(std::vector<Rect>& rects) {
    auto join = [&](bool across) {
        // By lane, then along it.
        auto by_row = [](const Rect& a, const Rect& b) {
            if (a.y0 != b.y0)
                return a.y0 < b.y0;
            if (a.y1 != b.y1)
                return a.y1 < b.y1;
            return a.x0 < b.x0;
        };
        if (across)
            std::sort(rects.begin(), rects.end(), by_row);
        else
            order_by_column(rects); // the rows' order is left by the pass across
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

// Numbers as the page content gives them: rounded to `decimals` places,
// without trailing zeros.
void put_number(std::string& out, double value, int decimals) {
    static constexpr double scales[] = {1, 10, 100, 1000, 1e4, 1e5, 1e6};
    static constexpr std::int64_t units[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    auto scaled = static_cast<std::int64_t>(std::nearbyint(value * scales[decimals]));
    if (scaled < 0) {
        out += '-';
        scaled = -scaled;
    }
    std::int64_t whole = scaled / units[decimals], part = scaled % units[decimals];
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    while (n > 0)
        out += digits[--n];
    if (part == 0)
        return;
    out += '.';
    char fraction[8];
    for (int k = decimals - 1; k >= 0; --k) {
        fraction[k] = static_cast<char>('0' + part % 10);
        part /= 10;
    }
    int end = decimals;
    while (fraction[end - 1] == '0')
        --end;
    out.append(fraction, static_cast<std::size_t>(end));
}

// Lengths, positions and scales to six places; path coordinates to three.
void put_real(std::string& out, double value) {
    put_number(out, value, 6);
}
void put_coordinate(std::string& out, double value) {
    put_number(out, value, 3);
}

void put_integer(std::string& out, std::uint64_t value) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0)
        out += digits[--n];
}

void put_hex_byte(std::string& out, unsigned byte) {
    static constexpr char hex[] = "0123456789abcdef";
    out += hex[(byte >> 4) & 15];
    out += hex[byte & 15];
}

// Paths are laid on a grid of 1/256 unit of the space they are drawn in (a
// point on the page, a point of the character size in a glyph): a corner
// at its nearest grid point, the far corner by the width and height
// rounded to the grid.
std::int64_t on_grid(double at) {
    return std::llrint(at * 256);
}

// The grid of a path: the rectangles' units times scale_x and scale_y (plus
// shift_x across) are the grid's units; a coordinate is written as its grid
// position divided by unit_x or unit_y.
struct PathGrid {
    double scale_x, scale_y, shift_x, unit_x, unit_y;
};

// The rectangles filled: one as a rectangle, several as one path, each
// from its corner along the top, down, back and closed.
void put_fill(std::string& out, const std::vector<Rect>& rects, const PathGrid& grid) {
    auto coordinate = [&](std::int64_t v, double unit) {
        put_coordinate(out, static_cast<double>(v) / 256 / unit);
    };
    for (const Rect& r : rects) {
        std::int64_t x0 = on_grid(grid.scale_x * r.x0 + grid.shift_x);
        std::int64_t y0 = on_grid(grid.scale_y * r.y0);
        std::int64_t w = on_grid(grid.scale_x * (r.x1 - r.x0));
        std::int64_t h = on_grid(grid.scale_y * (r.y1 - r.y0));
        if (rects.size() == 1) {
            coordinate(x0, grid.unit_x);
            out += ' ';
            coordinate(y0, grid.unit_y);
            out += ' ';
            coordinate(w, grid.unit_x);
            out += ' ';
            coordinate(h, grid.unit_y);
            out += " re f\n";
            return;
        }
        auto point = [&](std::int64_t px, std::int64_t py, const char* op) {
            coordinate(px, grid.unit_x);
            out += ' ';
            coordinate(py, grid.unit_y);
            out += op;
        };
        point(x0, y0, " m ");
        point(x0 + w, y0, " l ");
        point(x0 + w, y0 + h, " l ");
        point(x0, y0 + h, " l h\n");
    }
    if (!rects.empty())
        out += "f\n";
}

struct CompressorFree {
    void operator()(libdeflate_compressor* compressor) const {
        libdeflate_free_compressor(compressor);
    }
};

// The UTF-8 text as UTF-16BE code units; false when it is not UTF-8.
bool utf16_of(const std::string& utf8, std::vector<std::uint16_t>& units) {
    units.clear();
    for (std::size_t k = 0; k < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[k]);
        char32_t c;
        int more;
        if (b < 0x80) {
            c = b;
            more = 0;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            more = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            more = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            more = 3;
        } else {
            return false;
        }
        if (k + 1 + static_cast<std::size_t>(more) > utf8.size())
            return false;
        for (int m = 1; m <= more; ++m) {
            auto t = static_cast<unsigned char>(utf8[k + static_cast<std::size_t>(m)]);
            if ((t & 0xC0) != 0x80)
                return false;
            c = c << 6 | (t & 0x3F);
        }
        k += 1 + static_cast<std::size_t>(more);
        if (c >= 0x10000) {
            c -= 0x10000;
            units.push_back(static_cast<std::uint16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<std::uint16_t>(c));
        }
    }
    return true;
}

// A text string of the document's information: plain ASCII as a literal
// string, anything else as UTF-16BE.
void put_text_string(std::string& out, const std::string& text) {
    bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
    });
    std::vector<std::uint16_t> units;
    if (plain || !utf16_of(text, units)) {
        out += '(';
        for (char c : text) {
            if (c == '(' || c == ')' || c == '\\')
                out += '\\';
            out += c;
        }
        out += ')';
        return;
    }
    out += "<FEFF";
    static constexpr char hex[] = "0123456789ABCDEF";
    for (std::uint16_t u : units)
        for (int shift = 12; shift >= 0; shift -= 4)
            out += hex[(u >> shift) & 15];
    out += '>';
}

// An ISO 8601 date and time (2026-12-31T05:14:01Z, or with +hh:mm) as a PDF
// date; empty when it is not one.
std::string pdf_date(const std::string& iso) {
    std::string digits;
    std::size_t k = 0;
    for (; k < iso.size() && digits.size() < 14; ++k) {
        char c = iso[k];
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c != '-' && c != ':' && c != 'T')
            return {};
    }
    if (digits.size() != 14)
        return {};
    std::string zone = iso.substr(k);
    std::string date = "D:" + digits;
    if (zone == "Z")
        return date + "Z";
    if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':')
        return date + zone.substr(0, 3) + "'" + zone.substr(4, 2) + "'";
    return zone.empty() ? date : std::string();
}

class PdfWriter : public PageWriter {
  public:
    PdfWriter(const VprinterOptions& options, const std::string& path)
        : options_(options), path_(path), font_x_(72 * wide_width(options)),
          font_y_(72 * glyph_height_in) {}
    ~PdfWriter() override { abandon(); }

    bool start(std::string& error) override {
        compressor_.reset(libdeflate_alloc_compressor(level));
        if (!compressor_) {
            error = "cannot make the PDF " + path_ + ": out of memory";
            return false;
        }
        if (!open_page_output(file_, path_, error))
            return false;
        out_ = "%PDF-1.5\n%\xB5\xED\xAE\xFB\n";
        pages_object_ = new_object();
        return true;
    }

    bool page(LaidOutPage& page, std::string& error) override {
        content_.clear();
        draw(page);
        std::uint32_t content = new_object(), resources = new_object(), page_object = new_object();
        std::vector<std::uint32_t> images;
        images.swap(page_images_);
        put_stream(content, content_, "");
        begin_object(resources);
        out_ += "<< /Font <<";
        for (std::size_t f = 0; f < fonts_.size(); ++f) {
            out_ += " /f-0-";
            put_integer(out_, f);
            out_ += ' ';
            put_reference(fonts_[f].object);
        }
        out_ += " >>";
        if (!images.empty()) {
            out_ += "\n   /XObject <<";
            for (std::uint32_t image : images) {
                out_ += " /x";
                put_integer(out_, image);
                out_ += ' ';
                put_reference(image);
            }
            out_ += " >>";
        }
        out_ += "\n>>\n";
        end_object();
        begin_object(page_object);
        out_ += "<< /Type /Page\n   /Parent ";
        put_reference(pages_object_);
        out_ += "\n   /MediaBox [ 0 0 ";
        put_real(out_, options_.paper_width_in * 72);
        out_ += ' ';
        put_real(out_, options_.paper_height_in * 72);
        out_ += " ]\n   /Contents ";
        put_reference(content);
        out_ += "\n   /Resources ";
        put_reference(resources);
        out_ += "\n>>\n";
        end_object();
        page_objects_.push_back(page_object);
        return flush(error);
    }

    bool finish(std::string& error) override {
        for (Font& font : fonts_)
            put_font(font);
        begin_object(pages_object_);
        out_ += "<< /Type /Pages\n   /Kids [";
        for (std::uint32_t page : page_objects_) {
            out_ += ' ';
            put_reference(page);
        }
        out_ += " ]\n   /Count ";
        put_integer(out_, page_objects_.size());
        out_ += "\n>>\n";
        end_object();
        std::uint32_t info = new_object(), catalog = new_object();
        begin_object(info);
        out_ += "<<";
        if (!options_.title.empty()) {
            out_ += " /Title ";
            put_text_string(out_, options_.title);
            out_ += "\n  ";
        }
        out_ += " /Creator (prnview " STATION_VERSION ")";
        std::string date =
            pdf_date(options_.creation_date.empty() ? now() : options_.creation_date);
        if (!date.empty())
            out_ += "\n   /CreationDate (" + date + ")";
        out_ += "\n>>\n";
        end_object();
        begin_object(catalog);
        out_ += "<< /Type /Catalog\n   /Pages ";
        put_reference(pages_object_);
        out_ += "\n>>\n";
        end_object();
        std::size_t xref = written_ + out_.size();
        out_ += "xref\n0 ";
        put_integer(out_, offsets_.size() + 1);
        out_ += "\n0000000000 65535 f \n";
        for (std::size_t offset : offsets_) {
            char entry[24];
            std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
            out_ += entry;
        }
        out_ += "trailer\n<< /Size ";
        put_integer(out_, offsets_.size() + 1);
        out_ += "\n   /Root ";
        put_reference(catalog);
        out_ += "\n   /Info ";
        put_reference(info);
        out_ += "\n>>\nstartxref\n";
        put_integer(out_, xref);
        out_ += "\n%%EOF\n";
        if (!flush(error)) {
            abandon();
            return false;
        }
        return output_commit(file_, error);
    }

    void abandon() override {
        out_.clear();
        if (file_.fd >= 0)
            output_discard(file_);
    }

  private:
    // The fastest level packs the pages smaller than zlib's default level did.
    static constexpr int level = 1;

    // A font of up to 256 glyphs, numbered in the order of their first use.
    struct Font {
        std::uint32_t object = 0;
        std::vector<unsigned long> glyphs; // glyph index in the character font
        std::vector<std::string> texts;    // the UTF-8 text of each
    };
    struct Placed {
        std::uint16_t font;
        std::uint8_t code;
    };

    std::uint32_t new_object() {
        offsets_.push_back(0);
        return static_cast<std::uint32_t>(offsets_.size());
    }
    void begin_object(std::uint32_t object) {
        offsets_[object - 1] = written_ + out_.size();
        put_integer(out_, object);
        out_ += " 0 obj\n";
    }
    void end_object() { out_ += "endobj\n"; }
    void put_reference(std::uint32_t object) {
        put_integer(out_, object);
        out_ += " 0 R";
    }
    // A whole stream object, packed; extra goes in its dictionary.
    void put_stream(std::uint32_t object, const std::string& data, const char* extra) {
        std::size_t bound = libdeflate_zlib_compress_bound(compressor_.get(), data.size());
        packed_.resize(bound);
        std::size_t packed = libdeflate_zlib_compress(compressor_.get(), data.data(), data.size(),
                                                      packed_.data(), bound);
        begin_object(object);
        out_ += "<< /Length ";
        put_integer(out_, packed);
        out_ += "\n   /Filter /FlateDecode";
        out_ += extra;
        out_ += "\n>>\nstream\n";
        out_.append(reinterpret_cast<const char*>(packed_.data()), packed);
        out_ += "\nendstream\n";
        end_object();
    }
    bool flush(std::string& error) {
        if (!output_write(file_, out_.data(), out_.size(), error))
            return false;
        written_ += out_.size();
        out_.clear();
        return true;
    }
    static std::string now() {
        std::time_t when = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&when, &utc);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
        return text;
    }

    void draw(LaidOutPage& page) {
        content_ += "1 0 0 -1 0 ";
        put_real(content_, options_.paper_height_in * 72);
        content_ += " cm\nq\n0 0 0 rg\n";
        rects_.clear();
        for (const Mark& mark : page.marks)
            if (mark.kind == MARK_RULE) {
                add_rule_rects(mark, options_, piece_rects_);
                for (const Rect& r : piece_rects_)
                    join_in_row(r);
                piece_rects_.clear();
            }
        join_rects(rects_);
        Glyph glyph;
        for (const Mark& mark : page.marks)
            if (mark.kind != MARK_RULE && mark.y < 0 && mark_glyph(mark, glyph))
                add_glyph_rects(mark, glyph, options_, rects_);
        put_fill(content_, rects_, PathGrid{72, 72, 72 * options_.left_margin_in, 1, 1});
        draw_bands(page);
        draw_text(page);
        content_ += "Q\n";
    }

    // Rules arrive left to right along their lines: a piece that continues
    // one of the last few rectangles of its row (the same top and bottom,
    // starting on or after it and before its end) is joined at once, as the
    // row's joining would, and the sorts have far fewer to order.
    void join_in_row(const Rect& r) {
        std::size_t look = std::min<std::size_t>(rects_.size(), 4);
        for (std::size_t k = rects_.size() - look; k < rects_.size(); ++k) {
            Rect& last = rects_[k];
            if (last.y0 == r.y0 && last.y1 == r.y1 && r.x0 >= last.x0 &&
                r.x0 <= last.x1 + join_slack_in) {
                last.x1 = std::max(last.x1, r.x1);
                return;
            }
        }
        rects_.push_back(r);
    }

    // Bands that lie one under the other without a gap or an overlap, from
    // the same character position, make one image.
    void draw_bands(const LaidOutPage& page) {
        double extent = band_extent(options_);
        bool whole = std::fabs(extent - std::round(extent)) < 1e-6;
        auto step = static_cast<std::int32_t>(std::lround(extent));
        std::size_t first = 0;
        while (first < page.bands.size()) {
            std::size_t end = first + 1;
            while (whole && end < page.bands.size() &&
                   page.bands[end].y == page.bands[end - 1].y + step &&
                   page.bands[end].text_x == page.bands[first].text_x)
                ++end;
            draw_image(page, first, end);
            first = end;
        }
    }

    // The bands from first up to end as one 1-bit image mask, a pixel a dot.
    void draw_image(const LaidOutPage& page, std::size_t first, std::size_t end) {
        std::int64_t left = page.bands[first].first_dot, right = left;
        for (std::size_t k = first; k < end; ++k) {
            left = std::min(left, page.bands[k].first_dot);
            right = std::max(right, page.bands[k].first_dot + page.bands[k].count);
        }
        std::size_t width = static_cast<std::size_t>(right - left);
        std::size_t rows = 8 * (end - first);
        if (width == 0)
            return;
        std::size_t stride = (width + 7) / 8;
        bits_.assign(stride * rows, 0);
        for (std::size_t k = first; k < end; ++k) {
            const Band& band = page.bands[k];
            auto shift = static_cast<std::size_t>(band.first_dot - left);
            for (std::size_t dot = 0; dot < 8; ++dot) {
                std::uint8_t* row = bits_.data() + (8 * (k - first) + dot) * stride;
                for (std::uint32_t c = 0; c < band.count; ++c)
                    if (page.columns[band.first + c] & (1u << dot)) {
                        std::size_t x = shift + c;
                        row[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
                    }
            }
        }
        std::uint32_t image = new_object();
        std::string extra =
            "\n   /Type /XObject\n   /Subtype /Image\n   /ImageMask true\n   /Width ";
        put_integer(extra, width);
        extra += "\n   /Height ";
        put_integer(extra, rows);
        extra += "\n   /Interpolate false\n   /BitsPerComponent 1\n   /Decode [1 0]";
        put_stream(image, std::string(bits_.begin(), bits_.end()), extra.c_str());
        page_images_.push_back(image);

        const Band& top = page.bands[first];
        double w = static_cast<double>(width) * dot_column_in * 72;
        double h = static_cast<double>(rows) * options_.band_dot_spacing_in * 72;
        double x = 72 * options_.left_margin_in +
                   72 * (top.text_x + static_cast<double>(left) * dot_column_in);
        double y = 72 * (top.y / 120.0);
        content_ += "q\n";
        put_real(content_, w);
        content_ += " 0 0 ";
        put_real(content_, -h);
        content_ += ' ';
        put_real(content_, x);
        content_ += ' ';
        put_real(content_, y + h);
        content_ += " cm\n/x";
        put_integer(content_, image);
        content_ += " Do\nQ\n";
    }

    // The font and code of a character's glyph, added to a font at its first
    // use.
    Placed place(const CharacterText& character) {
        if (character.glyph < placed_narrow_.size() && placed_narrow_[character.glyph].font != 0)
            return Placed{static_cast<std::uint16_t>(placed_narrow_[character.glyph].font - 1),
                          placed_narrow_[character.glyph].code};
        auto found = placed_.find(character.glyph);
        if (found != placed_.end())
            return found->second;
        if (fonts_.empty() || fonts_.back().glyphs.size() == 256) {
            fonts_.emplace_back();
            fonts_.back().object = new_object();
        }
        Font& font = fonts_.back();
        Placed placed{static_cast<std::uint16_t>(fonts_.size() - 1),
                      static_cast<std::uint8_t>(font.glyphs.size())};
        font.glyphs.push_back(character.glyph);
        font.texts.emplace_back(character.utf8);
        placed_.emplace(character.glyph, placed);
        if (character.glyph < placed_narrow_.size())
            placed_narrow_[character.glyph] = {static_cast<std::uint16_t>(placed.font + 1),
                                               placed.code};
        return placed;
    }

    // The characters a line at a time, in reading order: the first line
    // placed on the page, each next one from the start of the one before,
    // and along a line each glyph after the one before, with the distance
    // where they do not touch.
    void draw_text(const LaidOutPage& page) {
        characters_.clear();
        for (const Mark& mark : page.marks)
            if (mark.kind != MARK_RULE && mark.y >= 0)
                characters_.push_back(&mark);
        // Lines are mostly printed top down and left to right already.
        auto before = [](const Mark* a, const Mark* b) {
            return a->y != b->y ? a->y < b->y : a->x < b->x;
        };
        if (!std::is_sorted(characters_.begin(), characters_.end(), before))
            std::stable_sort(characters_.begin(), characters_.end(), before);
        double drop = glyph_drop_in + font_baseline_units * glyph_height_in;
        double left = 72 * options_.left_margin_in;
        bool begun = false;
        double line_x = 0, line_y = 0;
        int font = -1;
        std::size_t first = 0;
        while (first < characters_.size()) {
            std::size_t end = first;
            bool in_string = false, in_array = false;
            double at = 0; // where the next glyph goes without a move, text space
            while (end < characters_.size() && characters_[end]->y == characters_[first]->y) {
                const Mark& mark = *characters_[end++];
                CharacterText character = font_.text(mark);
                if (!character.drawn)
                    continue;
                Placed placed = place(character);
                double x = left + 72 * mark.x, y = 72 * (mark.y / 120.0 + drop);
                if (!in_array) {
                    if (!begun) {
                        content_ += "BT\n";
                        put_real(content_, font_x_);
                        content_ += " 0 0 ";
                        put_real(content_, -font_y_);
                        content_ += ' ';
                        put_real(content_, x);
                        content_ += ' ';
                        put_real(content_, y);
                        content_ += " Tm\n";
                        begun = true;
                    } else {
                        put_real(content_, (x - line_x) / font_x_);
                        content_ += ' ';
                        put_real(content_, -(y - line_y) / font_y_);
                        content_ += " Td\n";
                    }
                    line_x = x;
                    line_y = y;
                    if (placed.font != font) {
                        font = placed.font;
                        content_ += "/f-0-";
                        put_integer(content_, static_cast<unsigned>(font));
                        content_ += " 1 Tf\n";
                    }
                    content_ += "[<";
                    in_array = in_string = true;
                } else if (placed.font != font) {
                    // Another font: the line so far is shown, the rest goes on from here.
                    if (in_string)
                        content_ += '>';
                    content_ += "]TJ\n";
                    put_real(content_, (x - line_x) / font_x_);
                    content_ += " 0 Td\n";
                    line_x = x;
                    at = 0;
                    font = placed.font;
                    content_ += "/f-0-";
                    put_integer(content_, static_cast<unsigned>(font));
                    content_ += " 1 Tf\n[<";
                    in_string = true;
                }
                double wanted = (x - line_x) / font_x_;
                if (std::fabs(wanted - at) > position_slack) {
                    long move = std::lround((wanted - at) * -1000);
                    if (in_string)
                        content_ += '>';
                    put_integer_signed(content_, move);
                    content_ += '<';
                    in_string = true;
                    at -= static_cast<double>(move) / 1000;
                }
                put_hex_byte(content_, placed.code);
                at += mark.kind == MARK_NARROW ? narrow_advance_units : 1.0;
            }
            if (in_array)
                content_ += ">]TJ\n";
            first = end;
        }
        if (begun)
            content_ += "ET\n";
    }

    // How far (text space) a glyph may lie from where the one before leaves
    // off and still follow it without a move.
    static constexpr double position_slack = 0.001;

    static void put_integer_signed(std::string& out, long value) {
        if (value < 0) {
            out += '-';
            value = -value;
        }
        put_integer(out, static_cast<std::uint64_t>(value));
    }

    // A font's glyphs, its encoding, its Unicode map and the font itself.
    void put_font(const Font& font) {
        std::vector<std::uint32_t> procs;
        double box[4] = {0, 0, 0, 0}; // around the glyphs and the origin
        std::string proc;
        for (unsigned long index : font.glyphs) {
            proc.clear();
            Glyph glyph{};
            auto code = static_cast<std::uint16_t>(index);
            bool has = index <= 0xFFFF && cgrom_glyph(code, &glyph) &&
                       (glyph.width == 8 || glyph.width == 16);
            double advance = has && glyph.width == 8 ? narrow_advance_units : 1.0;
            double left = has && glyph.width == 8 ? narrow_left_units : 0, dot = 1.0 / 16;
            glyph_rects_.clear();
            double gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
            bool inked = false;
            if (has)
                for_each_glyph_run(glyph, [&](int row, int first, int end) {
                    Rect r{left + first * dot, row * dot - font_baseline_units, left + end * dot,
                           (row + 1) * dot - font_baseline_units};
                    glyph_rects_.push_back(r);
                    if (!inked) {
                        gx0 = r.x0, gy0 = r.y0, gx1 = r.x1, gy1 = r.y1;
                        inked = true;
                    }
                    gx0 = std::min(gx0, r.x0), gy0 = std::min(gy0, r.y0);
                    gx1 = std::max(gx1, r.x1), gy1 = std::max(gy1, r.y1);
                });
            // The glyph's box: its ink out to whole points of the character
            // size, on the grid.
            auto out_to = [](double v, double scale, bool up) {
                double whole = up ? std::ceil(v * scale) : std::floor(v * scale);
                return std::nearbyint(whole / scale * 256) / 256;
            };
            if (inked) {
                gx0 = out_to(gx0, font_x_, false), gy0 = out_to(gy0, font_y_, false);
                gx1 = out_to(gx1, font_x_, true), gy1 = out_to(gy1, font_y_, true);
            }
            put_real(proc, advance);
            proc += " 0 ";
            put_real(proc, gx0);
            proc += ' ';
            put_real(proc, gy0);
            proc += ' ';
            put_real(proc, gx1);
            proc += ' ';
            put_real(proc, gy1);
            proc += " d1\nq\n";
            put_fill(proc, glyph_rects_, PathGrid{font_x_, font_y_, 0, font_x_, font_y_});
            proc += "Q\n";
            if (inked) {
                box[0] = std::min(box[0], gx0), box[1] = std::min(box[1], gy0);
                box[2] = std::max(box[2], gx1), box[3] = std::max(box[3], gy1);
            }
            widths_.push_back(advance);
            std::uint32_t object = new_object();
            put_stream(object, proc, "");
            procs.push_back(object);
        }
        std::string map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                          "/CIDSystemInfo\n<< /Registry (Adobe)\n   /Ordering (UCS)\n"
                          "   /Supplement 0\n>> def\n/CMapName /Adobe-Identity-UCS def\n"
                          "/CMapType 2 def\n1 begincodespacerange\n<00> <ff>\nendcodespacerange\n";
        std::vector<std::uint16_t> units;
        for (std::size_t first = 0; first < font.glyphs.size(); first += 100) {
            std::size_t end = std::min(font.glyphs.size(), first + 100);
            put_integer(map, end - first);
            map += " beginbfchar\n";
            for (std::size_t k = first; k < end; ++k) {
                map += '<';
                put_hex_byte(map, static_cast<unsigned>(k));
                map += "> <";
                if (!utf16_of(font.texts[k], units) || units.empty())
                    units = {0xFFFD};
                for (std::uint16_t u : units) {
                    put_hex_byte(map, u >> 8);
                    put_hex_byte(map, u & 0xFF);
                }
                map += ">\n";
            }
            map += "endbfchar\n";
        }
        map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        std::uint32_t unicode = new_object();
        put_stream(unicode, map, "");

        begin_object(font.object);
        out_ += "<< /Type /Font\n   /Subtype /Type3\n   /FontBBox [";
        for (double v : box) {
            out_ += ' ';
            put_real(out_, v);
        }
        out_ += " ]\n   /FontMatrix [ 1 0 0 -1 0 0 ]\n   /Encoding << /Type /Encoding\n"
                "      /Differences [0";
        for (std::size_t k = 0; k < font.glyphs.size(); ++k) {
            out_ += " /";
            put_integer(out_, k);
        }
        out_ += "]\n   >>\n   /CharProcs <<";
        for (std::size_t k = 0; k < procs.size(); ++k) {
            out_ += " /";
            put_integer(out_, k);
            out_ += ' ';
            put_reference(procs[k]);
        }
        out_ += " >>\n   /FirstChar 0\n   /LastChar ";
        put_integer(out_, font.glyphs.size() - 1);
        out_ += "\n   /Widths [";
        for (double w : widths_) {
            out_ += ' ';
            put_real(out_, w);
        }
        widths_.clear();
        out_ += " ]\n   /Resources << >>\n   /ToUnicode ";
        put_reference(unicode);
        out_ += "\n>>\n";
        end_object();
    }

    VprinterOptions options_;
    std::string path_;
    double font_x_, font_y_; // the character size across and down, points
    CharacterFont font_;
    OutputFile file_;
    std::unique_ptr<libdeflate_compressor, CompressorFree> compressor_;
    std::string out_;                  // written at the end of each page
    std::size_t written_ = 0;          // bytes before out_
    std::vector<std::size_t> offsets_; // of each object, from 1
    std::uint32_t pages_object_ = 0;
    std::vector<std::uint32_t> page_objects_;
    std::vector<Font> fonts_;
    std::unordered_map<unsigned long, Placed> placed_;
    // The one-byte codes' glyphs, found without the map: the font from 1
    // (0 while unplaced) and the code.
    struct PlacedNarrow {
        std::uint16_t font = 0;
        std::uint8_t code = 0;
    };
    std::array<PlacedNarrow, 256> placed_narrow_{};
    // Kept from page to page.
    std::string content_;
    std::vector<std::uint8_t> packed_, bits_;
    std::vector<std::uint32_t> page_images_;
    std::vector<double> widths_;
    std::vector<Rect> rects_, glyph_rects_, piece_rects_;
    std::vector<const Mark*> characters_;
};

} // namespace

std::unique_ptr<PageWriter> make_pdf_writer(const VprinterOptions& options,
                                            const std::string& path) {
    return std::make_unique<PdfWriter>(options, path);
}
