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
#include "pdf_content.h"
#include "pdf_fonts.h"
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

struct CompressorFree {
    void operator()(libdeflate_compressor* compressor) const {
        libdeflate_free_compressor(compressor);
    }
};

class PdfWriter : public PageWriter {
  public:
    PdfWriter(const VprinterOptions& options, const std::string& path)
        : options_(options), path_(path), font_x_(72 * wide_width(options)),
          font_y_(72 * glyph_height_in), text_left_(72 * options.left_margin_in),
          text_drop_(glyph_drop_in + font_baseline_units * glyph_height_in) {}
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
        put_stream(content, content_.data(), content_.size(), "");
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
        for (PdfFont& font : fonts_)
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
    void put_reference(std::uint32_t object) { ::put_reference(out_, object); }
    // A whole stream object, packed; extra goes in its dictionary.
    void put_stream(std::uint32_t object, const void* data, std::size_t size, const char* extra) {
        std::size_t bound = libdeflate_zlib_compress_bound(compressor_.get(), size);
        packed_.resize(bound);
        std::size_t packed =
            libdeflate_zlib_compress(compressor_.get(), data, size, packed_.data(), bound);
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
        Content& out = content_;
        out.put("1 0 0 -1 0 ");
        put_real(out, options_.paper_height_in * 72);
        out.put(" cm\nq\n0 0 0 rg\n");
        // One pass over the marks: the rules' rectangles, whether a glyph
        // is carried over from the page before and whether the characters
        // are in reading order (lines are mostly printed top down and left
        // to right already).
        rects_.clear();
        bool carried = false, in_order = true;
        const Mark* last = nullptr;
        for (const Mark& mark : page.marks) {
            if (mark.kind == MARK_RULE) {
                add_rule_rects(mark, options_, piece_rects_);
                for (const Rect& r : piece_rects_)
                    join_in_row(r);
                piece_rects_.clear();
            } else if (mark.y < 0) {
                carried = true;
            } else {
                if (last && reads_before(mark, *last))
                    in_order = false;
                last = &mark;
            }
        }
        joiner_.join(rects_);
        Glyph glyph;
        if (carried)
            for (const Mark& mark : page.marks)
                if (mark.kind != MARK_RULE && mark.y < 0 && mark_glyph(mark, glyph))
                    add_glyph_rects(mark, glyph, options_, rects_);
        put_fill(out, rects_, PathGrid{72, 72, 72 * options_.left_margin_in, 1, 1});
        draw_bands(page, out);
        draw_text(page, in_order, out);
        out.put("Q\n");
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
    void draw_bands(const LaidOutPage& page, Content& out) {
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
            draw_image(page, first, end, out);
            first = end;
        }
    }

    // The bands from first up to end as one 1-bit image mask, a pixel a dot.
    void draw_image(const LaidOutPage& page, std::size_t first, std::size_t end, Content& out) {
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
        put_stream(image, bits_.data(), bits_.size(), extra.c_str());
        page_images_.push_back(image);

        const Band& top = page.bands[first];
        double w = static_cast<double>(width) * dot_column_in * 72;
        double h = static_cast<double>(rows) * options_.band_dot_spacing_in * 72;
        double x = 72 * options_.left_margin_in +
                   72 * (top.text_x + static_cast<double>(left) * dot_column_in);
        double y = 72 * (top.y / 120.0);
        char* to = format_text(out.room(4 * number_chars + 32), "q\n");
        to = format_real(to, w);
        to = format_text(to, " 0 0 ");
        to = format_real(to, -h);
        *to++ = ' ';
        to = format_real(to, x);
        *to++ = ' ';
        to = format_real(to, y + h);
        to = format_text(to, " cm\n/x");
        to = format_integer(to, image);
        out.wrote(format_text(to, " Do\nQ\n"));
    }

    // The font and code of a character's glyph, added to a font at its first
    // use.
    Placed place(const CharacterText& character) {
        auto found = placed_.find(character.glyph);
        if (found != placed_.end())
            return found->second;
        if (fonts_.empty() || fonts_.back().glyphs.size() == 256) {
            fonts_.emplace_back();
            fonts_.back().object = new_object();
        }
        PdfFont& font = fonts_.back();
        Placed placed{static_cast<std::uint16_t>(fonts_.size() - 1),
                      static_cast<std::uint8_t>(font.glyphs.size())};
        font.glyphs.push_back(character.glyph);
        font.texts.emplace_back(character.utf8);
        placed_.emplace(character.glyph, placed);
        return placed;
    }

    // What a character mark shows: nothing, or a code of a font.
    struct Shown {
        bool known = false;
        bool drawn = false;
        std::uint16_t font = 0;
        std::uint8_t code = 0;
    };
    // A font as it is kept beside a code that shows a glyph.
    static std::uint32_t font_code(std::uint16_t font) { return 1u << 24 | font << 8; }
    Shown shown(const Mark& mark) {
        if (mark.kind == MARK_NARROW && narrow_shown_[mark.code & 0xFF].known)
            return narrow_shown_[mark.code & 0xFF];
        CharacterText character = font_.text(mark);
        Shown result{true, character.drawn, 0, 0};
        if (character.drawn) {
            Placed placed = place(character);
            result.font = placed.font;
            result.code = placed.code;
        }
        if (mark.kind == MARK_NARROW) {
            narrow_shown_[mark.code & 0xFF] = result;
            if (result.drawn)
                narrow_codes_[mark.code & 0xFF] = font_code(result.font) | result.code;
        }
        return result;
    }

    // Where the text stands: the line being shown and, within it, the
    // string and array of the glyphs.
    struct TextState {
        bool begun = false, in_line = false, in_string = false, in_array = false;
        std::int32_t line = 0; // the marks' y
        double y = 0;          // the line's baseline, points
        double line_x = 0, line_y = 0;
        double at = 0; // where the next glyph goes without a move, text space
        int font = -1;
    };

    // The most the start of a line or of a font adds to the content.
    static constexpr std::size_t line_bytes = 6 * number_chars + 64;

    static bool reads_before(const Mark& a, const Mark& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    }

    // The characters a line at a time, in reading order (in_order: as they
    // are): the first line placed on the page, each next one from the
    // start of the one before, and along a line each glyph after the one
    // before, with the distance where they do not touch.
    void draw_text(const LaidOutPage& page, bool in_order, Content& out) {
        TextState text;
        if (in_order) {
            put_characters(
                page.marks, [](const Mark& mark) -> const Mark& { return mark; }, text, out);
        } else {
            characters_.clear();
            for (const Mark& mark : page.marks)
                if (is_character(mark))
                    characters_.push_back(&mark);
            std::stable_sort(characters_.begin(), characters_.end(),
                             [](const Mark* a, const Mark* b) { return reads_before(*a, *b); });
            put_characters(
                characters_, [](const Mark* mark) -> const Mark& { return *mark; }, text, out);
        }
        if (text.in_array)
            out.put(">]TJ\n");
        if (text.begun)
            out.put("ET\n");
    }

    static bool is_character(const Mark& mark) { return mark.kind != MARK_RULE && mark.y >= 0; }

    // The characters in order, each glyph's code after a move where it
    // does not touch the one before. Most follow the one before on their
    // line in the same font: only a glyph that starts a line or a font, or
    // has no glyph, goes through begin_glyph.
    template <typename Marks, typename Get>
    void put_characters(const Marks& marks, Get get, TextState& text, Content& out) {
        // What a glyph that follows needs, in locals: the bytes stored
        // through a char pointer would make the compiler read members
        // again after each of them.
        const std::uint32_t* codes = narrow_codes_.data();
        const double left = text_left_, size_x = font_x_;
        bool in_string = text.in_string;
        std::int32_t array_line = text.in_array ? text.line : -1; // the line of the glyphs shown
        std::uint32_t array_font = font_code(static_cast<std::uint16_t>(text.font));
        double line_x = text.line_x, at = text.at;
        for (const auto& item : marks) {
            const Mark& mark = get(item);
            if (!is_character(mark))
                continue;
            std::uint32_t code = codes[mark.code & 0xFF];
            double advance = narrow_advance_units;
            if (mark.kind != MARK_NARROW || mark.y != array_line ||
                (code & ~std::uint32_t{0xFF}) != array_font) {
                text.in_string = in_string, text.line_x = line_x, text.at = at;
                Shown glyph;
                bool shows = begin_glyph(mark, text, out, glyph);
                in_string = text.in_string, line_x = text.line_x, at = text.at;
                array_line = text.in_array ? text.line : -1;
                array_font = font_code(static_cast<std::uint16_t>(text.font));
                if (!shows)
                    continue;
                code = glyph.code;
                advance = mark.kind == MARK_NARROW ? narrow_advance_units : 1.0;
            }
            double wanted = (left + 72 * mark.x - line_x) / size_x;
            char* to = out.room(number_chars + 4);
            if (std::fabs(wanted - at) > position_slack) {
                long move = std::lround((wanted - at) * -1000);
                if (in_string)
                    *to++ = '>';
                to = format_integer_signed(to, move);
                *to++ = '<';
                in_string = true;
                at -= static_cast<double>(move) / 1000;
            }
            out.wrote(format_hex_byte(to, code & 0xFF));
            at += advance;
        }
        text.in_string = in_string, text.line_x = line_x, text.at = at;
    }

    // A character's line and font begun where it starts them; false when
    // it shows nothing.
    bool begin_glyph(const Mark& mark, TextState& text, Content& out, Shown& glyph) {
        if (!text.in_line || mark.y != text.line) {
            if (text.in_array)
                out.put(">]TJ\n");
            text.in_line = true;
            text.line = mark.y;
            text.y = 72 * (mark.y / 120.0 + text_drop_);
            text.in_string = text.in_array = false;
            text.at = 0;
        }
        glyph = shown(mark);
        if (!glyph.drawn)
            return false;
        double x = text_left_ + 72 * mark.x;
        char* to = out.room(line_bytes);
        if (!text.in_array) {
            if (!text.begun) {
                to = format_text(to, "BT\n");
                to = format_real(to, font_x_);
                to = format_text(to, " 0 0 ");
                to = format_real(to, -font_y_);
                *to++ = ' ';
                to = format_real(to, x);
                *to++ = ' ';
                to = format_real(to, text.y);
                to = format_text(to, " Tm\n");
                text.begun = true;
            } else {
                to = format_real(to, (x - text.line_x) / font_x_);
                *to++ = ' ';
                to = format_real(to, -(text.y - text.line_y) / font_y_);
                to = format_text(to, " Td\n");
            }
            text.line_x = x;
            text.line_y = text.y;
            if (glyph.font != text.font) {
                text.font = glyph.font;
                to = format_text(to, "/f-0-");
                to = format_integer(to, glyph.font);
                to = format_text(to, " 1 Tf\n");
            }
            to = format_text(to, "[<");
            text.in_array = text.in_string = true;
        } else if (glyph.font != text.font) {
            // Another font: the line so far is shown, the rest goes on from here.
            if (text.in_string)
                *to++ = '>';
            to = format_text(to, "]TJ\n");
            to = format_real(to, (x - text.line_x) / font_x_);
            to = format_text(to, " 0 Td\n");
            text.line_x = x;
            text.at = 0;
            text.font = glyph.font;
            to = format_text(to, "/f-0-");
            to = format_integer(to, glyph.font);
            to = format_text(to, " 1 Tf\n[<");
            text.in_string = true;
        }
        out.wrote(to);
        return true;
    }

    // How far (text space) a glyph may lie from where the one before leaves
    // off and still follow it without a move.
    static constexpr double position_slack = 0.001;

    // A font's glyphs, its Unicode map and the font itself.
    void put_font(const PdfFont& font) {
        std::vector<std::uint32_t> procs;
        double box[4] = {0, 0, 0, 0}; // around the glyphs and the origin
        Content proc;
        for (unsigned long index : font.glyphs) {
            proc.clear();
            widths_.push_back(put_glyph_proc(proc, index, font_x_, font_y_, glyph_rects_, box));
            std::uint32_t object = new_object();
            put_stream(object, proc.data(), proc.size(), "");
            procs.push_back(object);
        }
        std::uint32_t unicode = new_object();
        std::string map = font_unicode_map(font);
        put_stream(unicode, map.data(), map.size(), "");
        begin_object(font.object);
        put_font_dictionary(out_, font, box, procs, widths_, unicode);
        widths_.clear();
        end_object();
    }

    VprinterOptions options_;
    std::string path_;
    double font_x_, font_y_; // the character size across and down, points
    double text_left_;       // the first print column, points
    double text_drop_;       // from a line's top to its baseline, inches
    CharacterFont font_;
    OutputFile file_;
    std::unique_ptr<libdeflate_compressor, CompressorFree> compressor_;
    std::string out_;                  // written at the end of each page
    std::size_t written_ = 0;          // bytes before out_
    std::vector<std::size_t> offsets_; // of each object, from 1
    std::uint32_t pages_object_ = 0;
    std::vector<std::uint32_t> page_objects_;
    std::vector<PdfFont> fonts_;
    std::unordered_map<unsigned long, Placed> placed_;
    // What each one-byte code shows, found once.
    std::array<Shown, 256> narrow_shown_{};
    // The same for those that show a glyph: font_code of the font, and the
    // code; 0 for the others.
    std::array<std::uint32_t, 256> narrow_codes_{};
    // Kept from page to page.
    Content content_;
    std::vector<std::uint8_t> packed_, bits_;
    std::vector<std::uint32_t> page_images_;
    std::vector<double> widths_;
    std::vector<Rect> rects_, glyph_rects_, piece_rects_;
    RectJoiner joiner_;
    std::vector<const Mark*> characters_;
};

} // namespace

std::unique_ptr<PageWriter> make_pdf_writer(const VprinterOptions& options,
                                            const std::string& path) {
    return std::make_unique<PdfWriter>(options, path);
}
