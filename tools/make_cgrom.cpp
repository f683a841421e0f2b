// Builds the character generator's glyph table from GNU Unifont's Japanese
// variant (a .hex file: "CODEPOINT:BITMAP", 32 hex digits for an 8 x 16
// glyph, 64 for a 16 x 16 one) into a C++ source.
//
//   one-byte codes   0x20..0x7E  JIS X 0201 roman: ASCII, but 0x5C is the yen
//                                sign and 0x7E the overline
//                    0xA1..0xDF  half-width katakana, U+FF61..U+FF9F
//                    all others  empty (the machine's block graphics are left out)
//   two-byte codes   rows 0x21..0x7E, cells 0x21..0x7E of JIS X 0208, mapped to
//                    Unicode by iconv (EUC-JP); row 0x2D, the PC-9801's row of
//                    circled numbers, Roman numerals and units, through
//                    EUC-JP-MS; row 0x2C cells 0x24..0x6F, the PC-9801's
//                    ruled-line codes, as the box-drawing characters
//                    U+2500..U+254B
//
// An 8-pixel-wide Unifont glyph in a two-byte cell is centred, except a
// box-drawing glyph, which is stretched so that its lines reach both edges.
// Only glyphs with set pixels are written; the others are empty.
//
//   make_cgrom UNIFONT_JP_HEX OUTPUT_CPP   (--help for more)

#include "platform/util/command_line.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct HexGlyph {
    int width; // 8 or 16
    std::array<std::uint8_t, 32> bytes;
};

using Font = std::map<std::uint32_t, HexGlyph>;

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool read_font(const char* path, Font& font, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            continue;
        std::uint32_t codepoint = 0;
        bool good = colon <= 6;
        for (std::size_t i = 0; good && i < colon; ++i) {
            int d = hex_digit(line[i]);
            good = d >= 0;
            codepoint = codepoint * 16 + static_cast<std::uint32_t>(d);
        }
        std::string bitmap = line.substr(colon + 1);
        if (!bitmap.empty() && bitmap.back() == '\r')
            bitmap.pop_back();
        if (!good || (bitmap.size() != 32 && bitmap.size() != 64)) {
            error = std::string(path) + ":" + std::to_string(number) + ": not a glyph line";
            return false;
        }
        HexGlyph glyph{static_cast<int>(bitmap.size() / 4), {}};
        for (std::size_t i = 0; i < bitmap.size() / 2; ++i) {
            int high = hex_digit(bitmap[2 * i]), low = hex_digit(bitmap[2 * i + 1]);
            if (high < 0 || low < 0) {
                error = std::string(path) + ":" + std::to_string(number) + ": bad hex digit";
                return false;
            }
            glyph.bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
        }
        font[codepoint] = glyph;
    }
    return true;
}

// One character of an 8-bit encoding pair to its code point, 0 when the
// encoding has none.
class Converter {
  public:
    explicit Converter(const char* from) : cd_(iconv_open("UTF-32BE", from)) {}
    ~Converter() {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    std::uint32_t convert(std::uint8_t first, std::uint8_t second) {
        char in[2] = {static_cast<char>(first), static_cast<char>(second)};
        unsigned char out[8] = {};
        char* in_ptr = in;
        char* out_ptr = reinterpret_cast<char*>(out);
        std::size_t in_left = 2, out_left = sizeof out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::size_t done = iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left);
        if (done == static_cast<std::size_t>(-1) || in_left != 0 || out_left != 4)
            return 0;
        return (std::uint32_t{out[0]} << 24) | (std::uint32_t{out[1]} << 16) |
               (std::uint32_t{out[2]} << 8) | out[3];
    }

  private:
    iconv_t cd_;
};

std::uint32_t one_byte_codepoint(int code) {
    if (code == 0x5C)
        return 0x00A5;
    if (code == 0x7E)
        return 0x203E;
    if (code >= 0x20 && code <= 0x7D)
        return static_cast<std::uint32_t>(code);
    if (code >= 0xA1 && code <= 0xDF)
        return static_cast<std::uint32_t>(0xFF61 + (code - 0xA1));
    return 0;
}

bool is_box_drawing(std::uint32_t codepoint) {
    return codepoint >= 0x2500 && codepoint <= 0x257F;
}

// An 8-wide glyph in a 16-wide cell. Box-drawing glyphs keep a one-pixel
// centre column and reach both edges; others are centred.
std::array<std::uint8_t, 32> widen(const HexGlyph& glyph, bool stretch) {
    static constexpr int source_column[16] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6, 7, 7, 7};
    std::array<std::uint8_t, 32> out{};
    for (int row = 0; row < 16; ++row) {
        unsigned narrow = glyph.bytes[static_cast<std::size_t>(row)];
        unsigned wide = 0;
        if (stretch) {
            for (int column = 0; column < 16; ++column)
                if (narrow & (0x80u >> source_column[column]))
                    wide |= 0x8000u >> column;
        } else {
            wide = narrow << 4;
        }
        out[static_cast<std::size_t>(2 * row)] = static_cast<std::uint8_t>(wide >> 8);
        out[static_cast<std::size_t>(2 * row + 1)] = static_cast<std::uint8_t>(wide & 0xFF);
    }
    return out;
}

bool all_zero(const std::array<std::uint8_t, 32>& bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

void write_bytes(std::ostream& out, const std::uint8_t* bytes, std::size_t count) {
    char text[8];
    out << "{";
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, "%s0x%02X", i ? "," : "", bytes[i]);
        out << text;
    }
    out << "}";
}

const char help_text[] =
    "Usage: %1$s UNIFONT_JP_HEX OUTPUT_CPP\n"
    "\n"
    "Builds the character generator's glyph table from GNU Unifont's Japanese\n"
    "variant (unifont_jp.hex, Debian package unifont) into the C++ source\n"
    "OUTPUT_CPP: 8 x 16 glyphs for the one-byte codes, 16 x 16 for the JIS X 0208\n"
    "codes with the PC-9801's row 13 and ruled-line row. OUTPUT_CPP is replaced\n"
    "only when the whole table was made.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "Exit status: 0 written, 1 the font is unreadable, lacks glyphs or the\n"
    "output could not be written, 2 bad usage.\n";

void print_help(const CommandLine& line) {
    std::printf(help_text, line.program);
}

// The one-byte table into out; returns how many codes have a glyph.
int write_one_byte_table(const Font& font, std::ostream& out) {
    out << "extern const std::uint8_t cgrom_one_byte_table[256][16] = {\n";
    int one_byte_count = 0;
    for (int code = 0; code < 256; ++code) {
        std::array<std::uint8_t, 32> rows{};
        auto found = font.find(one_byte_codepoint(code));
        if (one_byte_codepoint(code) != 0 && found != font.end() && found->second.width == 8) {
            rows = found->second.bytes;
            ++one_byte_count;
        }
        write_bytes(out, rows.data(), 16);
        out << ",\n";
    }
    out << "};\n\n";
    return one_byte_count;
}

// The code point of a JIS X 0208 code (row and cell from 0x21), 0 when none.
std::uint32_t two_byte_codepoint(int row, int cell, Converter& euc, Converter& euc_ms) {
    auto first = static_cast<std::uint8_t>(row | 0x80);
    auto second = static_cast<std::uint8_t>(cell | 0x80);
    if (row == 0x2C && cell >= 0x24 && cell <= 0x6F)
        return static_cast<std::uint32_t>(0x2500 + (cell - 0x24));
    if (row == 0x2D)
        return euc_ms.convert(first, second);
    return euc.convert(first, second);
}

// Two-byte glyphs: an index over the 94 x 94 JIS codes (0: empty, else one
// more than the glyph's slot) and the glyphs themselves, into out; returns
// how many glyphs there are.
std::size_t write_two_byte_table(const Font& font, Converter& euc, Converter& euc_ms,
                                 std::ostream& out) {
    std::vector<std::uint16_t> index(94 * 94, 0);
    std::vector<std::array<std::uint8_t, 32>> glyphs;
    for (int row = 0x21; row <= 0x7E; ++row) {
        for (int cell = 0x21; cell <= 0x7E; ++cell) {
            std::uint32_t codepoint = two_byte_codepoint(row, cell, euc, euc_ms);
            if (codepoint == 0)
                continue;
            auto found = font.find(codepoint);
            if (found == font.end())
                continue;
            std::array<std::uint8_t, 32> bytes =
                found->second.width == 16 ? found->second.bytes
                                          : widen(found->second, is_box_drawing(codepoint));
            if (all_zero(bytes, 32))
                continue;
            glyphs.push_back(bytes);
            index[static_cast<std::size_t>((row - 0x21) * 94 + (cell - 0x21))] =
                static_cast<std::uint16_t>(glyphs.size());
        }
    }

    out << "extern const std::uint16_t cgrom_two_byte_index[94 * 94] = {\n";
    for (std::size_t i = 0; i < index.size(); ++i)
        out << index[i] << ((i % 16 == 15) ? ",\n" : ",");
    out << "};\n\n";
    out << "extern const unsigned cgrom_two_byte_count = " << glyphs.size() << ";\n";
    out << "extern const std::uint8_t cgrom_two_byte_table[" << glyphs.size() << "][32] = {\n";
    for (const auto& glyph : glyphs) {
        write_bytes(out, glyph.data(), 32);
        out << ",\n";
    }
    out << "};\n";
    return glyphs.size();
}

// The source written beside the output and renamed into place.
bool write_output(const char* program, const char* output_path, const std::string& text) {
    std::string temporary = std::string(output_path) + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary);
        file << text;
        file.close();
        if (!file) {
            std::fprintf(stderr, "%s: cannot write %s\n", program, temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), output_path) != 0) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", program, output_path,
                     std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    CommandLine line{command_name(argc, argv, "make_cgrom"), {}, print_help};
    int first = command_line_parse(line, argc, argv);
    command_line_operands(line, argc, argv, first, 2, 2,
                          argc == first ? "missing operands: the font and the output"
                                        : "missing operand: the output");
    const char* program = line.program;
    const char* font_path = argv[first];
    const char* output_path = argv[first + 1];
    Font font;
    std::string error;
    if (!read_font(font_path, font, error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 1;
    }
    Converter euc("EUC-JP"), euc_ms("EUC-JP-MS");
    if (!euc.ok() || !euc_ms.ok()) {
        std::fprintf(stderr, "%s: iconv has no EUC-JP or EUC-JP-MS\n", program);
        return 1;
    }

    std::ostringstream out;
    out << "// Generated by make_cgrom from " << font_path << "; do not edit.\n"
        << "#include <cstdint>\n\n";
    int one_byte_count = write_one_byte_table(font, out);
    std::size_t two_byte_count = write_two_byte_table(font, euc, euc_ms, out);
    if (one_byte_count < 0x7E - 0x20 + 1 + 0xDF - 0xA1 + 1 || two_byte_count < 6000) {
        std::fprintf(stderr, "%s: %s lacks glyphs (%d one-byte, %zu two-byte)\n", program,
                     font_path, one_byte_count, two_byte_count);
        return 1;
    }
    return write_output(program, output_path, out.str()) ? 0 : 1;
}
