// Writes a synthetic observing day's frame file: fifty frames taken through
// the four lines in turn (Ha, 5303A, D3, 6374A) from 09:02 to about 14:00,
// with one frame in a line that is none of the four ("  CaK"), as 24-byte
// records. The sample samples/b/IPD/IP890715.DAT is its output. With a count,
// that many frames in the same pattern (the time of day going round), for
// longer days: 32767 frames make the 820 pages of the fullest sheet.
//   make_frames OUT [FRAMES]   (--help for more)
#include "platform/util/command_line.h"
#include "platform/util/numbers.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Line {
    const char* code;
    const char* exposure;
};

const Line lines[4] = {
    {"   Ha", " 1/125"},
    {"5303A", "  1/15"},
    {"   D3", "  1/30"},
    {"6374A", "   1/8"},
};

void put_text(unsigned char* record, int offset, int width, const char* text) {
    std::memset(record + offset, 0, static_cast<std::size_t>(width));
    std::memcpy(record + offset, text, std::strlen(text));
}

const char help_text[] =
    "Usage: %1$s OUT [FRAMES]\n"
    "\n"
    "Writes the sample day's frame file to OUT, replacing it: fifty 24-byte frame\n"
    "records taken through the lines Ha, 5303A, D3 and 6374A in turn from 09:02,\n"
    "one of them through a fifth line (\"  CaK\") that the totals do not count.\n"
    "samples/b/IPD/IP890715.DAT is its output. FRAMES (0 to 32767) makes a day of\n"
    "that many frames in the same pattern, the time of day going round.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "Exit status: 0 written, 1 OUT could not be written, 2 bad usage.\n";
void print_help(const CommandLine& line) {
    std::printf(help_text, line.program);
}

} // namespace

int main(int argc, char** argv) {
    CommandLine line{command_name(argc, argv, "make_frames"), {}, print_help};
    int first = command_line_parse(line, argc, argv);
    int given = command_line_operands(line, argc, argv, first, 1, 2, "missing file operand");
    const char* program = line.program;
    const char* path = argv[first];
    int frames = 50;
    if (given == 2) {
        long count = 0;
        if (!whole_number(argv[first + 1], 0, 32767, &count))
            command_line_refuse(program, std::string("'") + argv[first + 1] +
                                             "' is not a number of frames from 0 to 32767");
        frames = static_cast<int>(count);
    }
    std::FILE* out = std::fopen(path, "wb");
    if (!out) {
        std::fprintf(stderr, "%s: %s: %s\n", program, path, std::strerror(errno));
        return 1;
    }
    int seconds = 9 * 3600 + 2 * 60 + 14;
    for (int frame = 1; frame <= frames; ++frame) {
        unsigned char record[24];
        record[0] = static_cast<unsigned char>(frame & 0xFF);
        record[1] = static_cast<unsigned char>(frame >> 8);
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60,
                      seconds % 60);
        put_text(record, 2, 9, time);
        const Line& line = lines[(frame - 1) % 4];
        // One frame through the calcium filter, which the sheet does not count.
        bool calcium = frame == 23;
        put_text(record, 11, 6, calcium ? "  CaK" : line.code);
        put_text(record, 17, 7, calcium ? "  1/60" : line.exposure);
        std::fwrite(record, 1, sizeof record, out);
        // A sequence of the four lines every few minutes, a longer pause after it.
        seconds += frame % 4 == 0 ? 1080 + (frame * 37) % 300 : 45 + (frame * 13) % 30;
    }
    bool written = !std::ferror(out);
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "%s: %s: write failed\n", program, path);
        return 1;
    }
    return 0;
}
