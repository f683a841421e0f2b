// Shows where the interrupt 2Eh vector of a real-mode memory image leads,
// whether the filer's signature is there, and the filer's two flag bytes.
#include "memory_image.h"
#include "platform/util/command_line.h"
#include "platform/util/report.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

using namespace memory_image;

namespace {

// A printf format, not plain text: print_help passes the program name for %1$s, so a literal
// percent sign added here must be doubled.
const char help_text[] =
    "Usage: %1$s [FILE]\n"
    "\n"
    "Shows the resident filer in a real-mode memory image (FILE, default\n"
    "$PC98_MEMORY, else /dev/shm/pc98-memory): the handler that the vector of\n"
    "interrupt 2Eh at 0xB8 leads to, whether the signature \"[KV]3\" lies just\n"
    "before its entry, and the flag bytes at 0x05CB (bit 0x40) and 0x05CF\n"
    "(bit 0x80) of the handler's segment.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "Exit status: 0 shown, 1 the image cannot be read or is too short for\n"
    "the vector or the flag bytes, 2 bad usage.\n";

void print_help(const CommandLine& line) {
    std::printf(help_text, line.program);
}

// The whole image file, filled once in main before the first call of at(), whose pointers lead
// into this buffer and would dangle if it were resized.
std::vector<std::uint8_t> image;

// Null when the address lies past the end of the image. The sum is not wrapped at 1 MB: FFFF:FFFF
// gives 0x10FFEF.
const std::uint8_t* at(std::uint16_t segment, std::uint16_t offset) {
    std::uint32_t a = linear(segment, offset);
    return a < image.size() ? &image[a] : nullptr;
}

// Dereferences the byte unchecked, so the caller must first make sure that at() finds it.
void show_flag(std::uint16_t segment, std::uint16_t offset, std::uint8_t mask) {
    const std::uint8_t* byte = at(segment, offset);
    std::printf("flag %04X:%04X  0x%02X  bit 0x%02X %s\n", segment, offset, *byte, mask,
                (*byte & mask) ? "set" : "clear");
}

} // namespace

int main(int argc, char** argv) {
    CommandLine line{command_name(argc, argv, "show_flags"), {}, print_help};
    int first = command_line_parse(line, argc, argv);
    command_line_operands(line, argc, argv, first, 0, 1, "");
    const char* program = line.program;
    const char* file = first < argc ? argv[first] : nullptr;
    std::string path = image_path(file);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: %s: %s\n", program, path.c_str(), std::strerror(errno));
        return 1;
    }
    image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());

    if (image.size() < VECTOR_2EH + 4) {
        std::fprintf(stderr, "%s: %s: too short for the vector of interrupt 2Eh\n", program,
                     path.c_str());
        return 1;
    }
    // Low byte first: the bytes 34 12 give 0x1234. The offset comes before the segment.
    auto entry = static_cast<std::uint16_t>(image[VECTOR_2EH] | image[VECTOR_2EH + 1] << 8);
    auto segment = static_cast<std::uint16_t>(image[VECTOR_2EH + 2] | image[VECTOR_2EH + 3] << 8);
    std::printf("vector 2Eh      %04X:%04X\n", segment, entry);

    std::printf("signature       ");
    bool match = true;
    for (int i = 0; i < 5; ++i) {
        // The cast keeps the offset in 16 bits, so an entry of 0002 starts the signature at FFFD
        // of the same segment.
        const std::uint8_t* byte = at(segment, static_cast<std::uint16_t>(entry - 5 + i));
        if (byte)
            std::printf("%02X ", *byte);
        else
            std::printf("-- ");
        // A byte outside the image counts as a mismatch, but the loop goes on so that all five
        // places are printed.
        match = match && byte && *byte == SIGNATURE[i];
    }
    std::printf("%s\n", match ? "[KV]3: filer resident" : "no filer signature");

    // Both flags are checked before either is shown, since show_flag relies on it.
    if (!at(segment, FLAG_A_OFFSET) || !at(segment, FLAG_B_OFFSET)) {
        // Pushes out the buffered vector and signature lines so that they precede the error
        // message.
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s: too short for the flag bytes\n", program, path.c_str());
        return 1;
    }
    show_flag(segment, FLAG_A_OFFSET, FLAG_A_MASK);
    show_flag(segment, FLAG_B_OFFSET, FLAG_B_MASK);
    report_set_program(program);
    // A missing signature does not affect the exit status; only the output's success does here.
    return stdout_report() ? 0 : 1;
}
