// Makes a real-mode memory image for filersignal: an interrupt 2Eh vector
// that leads to a filer's handler, the filer's signature before its entry and
// its two flag bytes. Every other byte holds the fill value.
#include "command_line.h"
#include "memory_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace memory_image;

namespace {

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

// The numbers are unsigned long because parse_number stores through that type; its limits keep
// segment and offset within 16 bits and the byte values within 8. signature and file point at the
// caller's strings and own nothing. size means nothing until main or --size sets it.
struct Options {
    unsigned long segment = 0x1F00;
    unsigned long offset = 0x0100;
    const char* signature = "yes";
    unsigned long flag_a = 0, flag_b = 0;
    bool pattern = false;
    unsigned long fill = 0;
    unsigned long size = 0;
    // Needed because 0 is a size that --size accepts, so size alone cannot tell whether the option
    // was given.
    bool size_given = false;
    const char* file = nullptr;
};

// Splits at the first comma: "0x40,0x80" gives 0x40 and 0x80. A missing half or a second comma
// fails in parse_number, which refuses empty text and trailing characters. flag_a may already be
// changed when the second half is refused.
bool parse_flags(const char* text, Options& o) {
    const char* comma = std::strchr(text, ',');
    if (!comma)
        return false;
    std::string first(text, comma);
    return parse_number(first.c_str(), 0xFF, &o.flag_a) && parse_number(comma + 1, 0xFF, &o.flag_b);
}

// The option codes; getopt_long hands them back, none is a short option.
enum : int { SEGMENT = 1, OFFSET, SIGNATURE_OPTION, FLAGS, FILL, SIZE };

// One option's value into the options; false when it is malformed.
bool take_value(int choice, const char* value, Options& o) {
    // Each case returns whether the value was good, and parse turns false into the usage message.
    switch (choice) {
    case SEGMENT:
        return parse_number(value, 0xFFFF, &o.segment);
    case OFFSET:
        return parse_number(value, 0xFFFF, &o.offset);
    case SIGNATURE_OPTION:
        // Stored before it is checked, so the field is only meaningful when the function returns
        // true. Main relies on one of the three words being there.
        o.signature = value;
        return std::strcmp(value, "yes") == 0 || std::strcmp(value, "no") == 0 ||
               std::strcmp(value, "near") == 0;
    case FLAGS:
        return parse_flags(value, o);
    case FILL:
        // Assigned on every --fill, so the last one wins: a number after 'pattern' turns the
        // pattern off again.
        o.pattern = std::strcmp(value, "pattern") == 0;
        return o.pattern || parse_number(value, 0xFF, &o.fill);
    default:
        // The limit is one past the highest real-mode address: FFFF:FFFF is 0x10FFEF, so 0x10FFF0
        // bytes hold everything a segment and offset can reach.
        return o.size_given = parse_number(value, 0x10FFF0, &o.size);
    }
}

void parse(int argc, char** argv, Options& o) {
    static const option options[] = {
        {"segment", required_argument, nullptr, SEGMENT},
        {"offset", required_argument, nullptr, OFFSET},
        {"signature", required_argument, nullptr, SIGNATURE_OPTION},
        {"flags", required_argument, nullptr, FLAGS},
        {"fill", required_argument, nullptr, FILL},
        {"size", required_argument, nullptr, SIZE},
        {"help", no_argument, nullptr, command_line::HELP},
        {"version", no_argument, nullptr, command_line::VERSION},
        {nullptr, 0, nullptr, 0},
    };
    int choice;
    while ((choice = command_line::next_option(argc, argv, "", options, help_text)) != -1) {
        if (!take_value(choice, optarg, o)) {
            // Finds the long name for the message from the option's code. The walk has no end
            // test, so each code that take_value can refuse must have its row in the table.
            // "--fill 300" is reported under the name fill, as 300 exceeds 0xFF.
            const option* known = options;
            while (known->val != choice)
                ++known;
            command_line::refuse("invalid value for --%s: '%s'", known->name, optarg);
        }
    }
    if (argc - optind > 1)
        command_line::refuse("extra operand '%s'", argv[optind + 1]);
    // Without an operand file stays null, which makes image_path fall back to the environment or
    // the default.
    if (optind < argc)
        o.file = argv[optind];
}

} // namespace

// Builds the whole image in memory in layers, fill first, then vector, signature and flag bytes,
// each overwriting what lies below it, and only then opens the output. The order of the layers
// therefore matters.
int main(int argc, char** argv) {
    command_line::start(argc, argv, "make_memory");
    Options o;
    parse(argc, argv, o);

    auto segment = static_cast<std::uint16_t>(o.segment);
    auto entry = static_cast<std::uint16_t>(o.offset);
    // One past the last byte of the handler's segment: 0x1F00 gives 0x2EFFF + 1 = 0x2F000. Only
    // segments above 0xF000 need more than the default 0x100000.
    std::size_t needed = linear(segment, 0xFFFF) + 1;
    if (!o.size_given)
        o.size = std::max<std::size_t>(needed, 0x100000);
    // The buffer covers the full segment even when a smaller --size was asked for, so the stores
    // below need no bounds checks. The cut to size happens at the write.
    std::vector<std::uint8_t> image(std::max<std::size_t>(needed, o.size));
    // In the pattern 37 is odd, so the 256 bytes of a page all differ, and the page term shifts
    // the next page: address 0 holds 5, address 1 holds 42, address 0x100 holds 16.
    for (std::size_t a = 0; a < image.size(); ++a)
        image[a] = o.pattern ? static_cast<std::uint8_t>(a * 37 + (a >> 8) * 11 + 5)
                             : static_cast<std::uint8_t>(o.fill);

    // Offset before segment, low byte first: the defaults 1F00:0100 are stored as 00 01 00 1F.
    image[VECTOR_2EH] = entry & 0xFF;
    image[VECTOR_2EH + 1] = entry >> 8;
    image[VECTOR_2EH + 2] = segment & 0xFF;
    image[VECTOR_2EH + 3] = segment >> 8;
    if (std::strcmp(o.signature, "no") != 0) {
        for (int i = 0; i < 5; ++i) {
            // The cast wraps the offset inside the segment: with entry 2 the five bytes go to
            // FFFD, FFFE, FFFF, 0000 and 0001.
            auto offset = static_cast<std::uint16_t>(entry - 5 + i);
            image[linear(segment, offset)] = SIGNATURE[i];
        }
        // Runs after the loop, which has just stored the right fifth byte; flipping its lowest bit
        // turns 0x33 into 0x32.
        if (std::strcmp(o.signature, "near") == 0)
            image[linear(segment, static_cast<std::uint16_t>(entry - 1))] = SIGNATURE[4] ^ 0x01;
    } else {
        // Make sure the fill cannot spell the signature by chance.
        image[linear(segment, static_cast<std::uint16_t>(entry - 5))] = SIGNATURE[0] ^ 0xFF;
    }
    // Stored last, so the requested flag values hold even where the signature reaches these
    // offsets, as with entry 0x05CC.
    image[linear(segment, FLAG_A_OFFSET)] = static_cast<std::uint8_t>(o.flag_a);
    image[linear(segment, FLAG_B_OFFSET)] = static_cast<std::uint8_t>(o.flag_b);

    std::string path = image_path(o.file);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "%s: %s: %s\n", command_line::program, path.c_str(),
                     std::strerror(errno));
        return 1;
    }
    // Writes size bytes, not the whole buffer; a size of 0 leaves an empty file and counts as
    // success.
    bool ok = std::fwrite(image.data(), 1, o.size, out) == o.size;
    // fclose stands first so that the file is closed even after a short write, and because
    // buffered data may fail only then.
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "%s: %s: write failed\n", command_line::program, path.c_str());
        return 1;
    }
    return 0;
}
