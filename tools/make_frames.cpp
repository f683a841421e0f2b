// Writes a synthetic observing day's frame file: fifty frames taken through
// the four lines in turn (Ha, 5303A, D3, 6374A) from 09:02 to about 14:00,
// with one frame in a line that is none of the four ("  CaK"), as 24-byte
// records. The sample samples/b/IPD/IP890715.DAT is its output. With a count,
// that many frames in the same pattern (the time of day going round), for
// longer days: 32767 frames make the 820 pages of the fullest sheet.
//   make_frames OUT [FRAMES]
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

} // namespace

int main(int argc, char** argv) {
    int frames = 50;
    char* end = nullptr;
    if (argc == 3)
        frames = static_cast<int>(std::strtol(argv[2], &end, 10));
    if ((argc != 2 && argc != 3) || (argc == 3 && (*end != '\0' || frames < 0 || frames > 32767))) {
        std::fprintf(stderr, "usage: make_frames OUT [FRAMES from 0 to 32767]\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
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
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
