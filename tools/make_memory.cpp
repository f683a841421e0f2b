// Makes a real-mode memory image for filersignal: an interrupt 2Eh vector
// that leads to a filer's handler, the filer's signature before its entry and
// its two flag bytes. Every other byte holds the fill value. The file is
// replaced whole (written beside it and renamed into place, its permission
// bits kept), so a program that has the old one mapped is never cut short.
#include "memory_image.h"
#include "platform/util/command_line.h"
#include "platform/util/numbers.h"
#include "platform/util/output_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace memory_image;

namespace {

// This text is itself the printf format, with %1$s standing for the program's name, so a literal
// percent sign added here would have to be doubled.
const char help_text[] =
    "Usage: %1$s [OPTION]... [FILE]\n"
    "\n"
    "Writes a real-mode memory image with a resident filer for filersignal to\n"
    "FILE (default: $PC98_MEMORY, else /dev/shm/pc98-memory), replacing it.\n"
    "The vector of interrupt 2Eh at 0xB8 leads to the handler at SEG:OFF; the\n"
    "five bytes below OFF (wrapping inside the segment) hold the signature\n"
    "\"[KV]3\"; the flag bytes lie at 0x05CB and 0x05CF of the segment.\n"
    "\n"
    "Options (numbers in C notation: 0x1F00, 255):\n"
    "  --segment SEG    handler's segment (default 0x1F00)\n"
    "  --offset OFF     handler's entry offset (default 0x0100)\n"
    "  --signature S    yes: the signature (default); no: none; near: the first\n"
    "                   four bytes of it and a wrong fifth byte\n"
    "  --flags A,B      starting values of the bytes at 0x05CB and 0x05CF\n"
    "                   (default 0x00,0x00)\n"
    "  --fill V         every other byte: a value, or 'pattern' for bytes that\n"
    "                   differ from address to address (default 0x00)\n"
    "  --size N         length of the image in bytes (default 0x100000, or up\n"
    "                   to the end of the handler's segment when that is\n"
    "                   further); a shorter image cuts the filer's bytes short\n"
    "  --help           this text\n"
    "  --version        the version\n"
    "\n"
    "Exit status: 0 written, 1 the file could not be written, 2 bad usage.\n";

// The numbers stay unsigned long because c_number stores through a pointer to that type; main
// narrows them once parsing is done.
struct Options {
    unsigned long segment = 0x1F00;
    unsigned long offset = 0x0100;
    const char* signature = "yes";
    unsigned long flag_a = 0, flag_b = 0;
    bool pattern = false;
    unsigned long fill = 0;
    unsigned long size = 0;
    // Tells an explicit --size 0 from no --size at all, since size is 0 in both cases until main
    // works out the default.
    bool size_given = false;
    const char* file = nullptr;
};

// Splits at the first comma, so "0x01,0x80" gives flag_a 0x01 and flag_b 0x80; text without a
// comma is refused.
bool parse_flags(const char* text, Options& o) {
    const char* comma = std::strchr(text, ',');
    if (!comma)
        return false;
    // The first number is copied out to end it at the comma; the second already runs to the end of
    // the text.
    std::string first(text, comma);
    return c_number(first.c_str(), 0xFF, &o.flag_a) && c_number(comma + 1, 0xFF, &o.flag_b);
}

bool take_signature(const char* value, Options& o) {
    // Only the pointer is kept, so the text must outlive the options; main compares it again
    // later.
    o.signature = value;
    return std::strcmp(value, "yes") == 0 || std::strcmp(value, "no") == 0 ||
           std::strcmp(value, "near") == 0;
}

bool take_fill(const char* value, Options& o) {
    // Assigned on each call, so a later numeric --fill switches an earlier 'pattern' off again.
    o.pattern = std::strcmp(value, "pattern") == 0;
    return o.pattern || c_number(value, 0xFF, &o.fill);
}

// An option whose value check is done by take.
CommandOption value_option(const char* name, std::function<bool(const char*)> take) {
    // An empty string means the value was accepted; otherwise the string is the problem to report.
    // The lambda keeps name as a bare pointer, which suits the literals passed in parse.
    return {name, "VALUE", nullptr, [name, take](const char* value) {
                return take(value)
                           ? std::string()
                           : std::string("invalid value for --") + name + ": '" + value + "'";
            }};
}

void print_help(const CommandLine& line) {
    std::printf(help_text, line.program);
}

const char* parse(int argc, char** argv, Options& o) {
    CommandLine line{command_name(argc, argv, "make_memory"), {}, print_help};
    // Each lambda writes straight into the caller's options by reference. The limit for --size,
    // 0x10FFF0, is one past the highest real-mode address, FFFF:FFFF (0xFFFF0 + 0xFFFF + 1).
    line.options = {
        value_option("segment", [&o](const char* v) { return c_number(v, 0xFFFF, &o.segment); }),
        value_option("offset", [&o](const char* v) { return c_number(v, 0xFFFF, &o.offset); }),
        value_option("signature", [&o](const char* v) { return take_signature(v, o); }),
        value_option("flags", [&o](const char* v) { return parse_flags(v, o); }),
        value_option("fill", [&o](const char* v) { return take_fill(v, o); }),
        value_option("size",
                     [&o](const char* v) { return o.size_given = c_number(v, 0x10FFF0, &o.size); }),
    };
    int first = command_line_parse(line, argc, argv);
    command_line_operands(line, argc, argv, first, 0, 1, "");
    // Without an operand the file stays null, and main hands that null to image_path to settle the
    // default.
    if (first < argc)
        o.file = argv[first];
    return line.program;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    const char* program = parse(argc, argv, o);

    auto segment = static_cast<std::uint16_t>(o.segment);
    auto entry = static_cast<std::uint16_t>(o.offset);
    // One past the last byte of the handler's segment: 0x1F00 gives 0x1F000 + 0xFFFF + 1 =
    // 0x2F000. A segment above 0xF000 pushes this beyond 0x100000, and the default size then grows
    // with it.
    std::size_t needed = linear(segment, 0xFFFF) + 1;
    if (!o.size_given)
        o.size = std::max<std::size_t>(needed, 0x100000);
    // The buffer covers the whole segment even when --size is smaller, so the writes below stay in
    // bounds; the cut to o.size comes only when the file is written.
    std::vector<std::uint8_t> image(std::max<std::size_t>(needed, o.size));
    // The fill has to come first, as it covers every byte. In the pattern, the a >> 8 term keeps
    // 256-byte blocks from repeating: address 0 gets 0x05, address 0x100 gets 0x10.
    for (std::size_t a = 0; a < image.size(); ++a)
        image[a] = o.pattern ? static_cast<std::uint8_t>(a * 37 + (a >> 8) * 11 + 5)
                             : static_cast<std::uint8_t>(o.fill);

    // A real-mode vector is the offset and then the segment, each low byte first: the defaults
    // give 00 01 00 1F.
    image[VECTOR_2EH] = entry & 0xFF;
    image[VECTOR_2EH + 1] = entry >> 8;
    image[VECTOR_2EH + 2] = segment & 0xFF;
    image[VECTOR_2EH + 3] = segment >> 8;
    if (std::strcmp(o.signature, "no") != 0) {
        for (int i = 0; i < 5; ++i) {
            // The cast wraps below zero within the segment: entry 0x0002 puts the five bytes at
            // 0xFFFD, 0xFFFE, 0xFFFF, 0x0000 and 0x0001.
            auto offset = static_cast<std::uint16_t>(entry - 5 + i);
            image[linear(segment, offset)] = SIGNATURE[i];
        }
        // Flipping the lowest bit of the last byte leaves a signature that fails only on its fifth
        // comparison.
        if (std::strcmp(o.signature, "near") == 0)
            image[linear(segment, static_cast<std::uint16_t>(entry - 1))] = SIGNATURE[4] ^ 0x01;
    } else {
        // Make sure the fill cannot spell the signature by chance.
        image[linear(segment, static_cast<std::uint16_t>(entry - 5))] = SIGNATURE[0] ^ 0xFF;
    }
    image[linear(segment, FLAG_A_OFFSET)] = static_cast<std::uint8_t>(o.flag_a);
    image[linear(segment, FLAG_B_OFFSET)] = static_cast<std::uint8_t>(o.flag_b);

    // A new file put in place of the old one, never the old one rewritten: a
    // program that has the old image mapped keeps it whole.
    std::string path = image_path(o.file), why;
    // The string is built from iterators, so zero bytes do not end it. o.size never exceeds the
    // buffer, which was sized as the larger of the two lengths.
    if (!write_whole_file(path, std::string(image.begin(), image.begin() + o.size), why)) {
        std::fprintf(stderr, "%s: %s\n", program, why.c_str());
        return 1;
    }
    return 0;
}
