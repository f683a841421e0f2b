// Fuzz target for the frame file through the DOS file layer: any bytes as a
// frame file on a drive, listed and printed as obslog does, and read whole
// in text and in binary mode in reads of many sizes. Checked:
//   - the listing is exactly its heading, one row a whole record (each text
//     up to its NUL or its width) and the totals, and the totals count the
//     records whose codes match, with the NUL after them;
//   - the sheet counts the same, shows every row in order and ends each page
//     with a form feed;
//   - a text read gives the bytes up to the first Ctrl-Z with each CR before
//     an LF dropped, a binary read every byte, whatever the sizes of reads;
//   - a DOS path made of the same bytes resolves inside its drive's folder.
// The console and the printer are stand-ins here that keep what they get.
#include "obslog/obslog.h"

#include "platform/console/console.h"
#include "platform/files/dosfile.h"
#include "platform/printer/printer.h"
#include "platform/program/start.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

std::string screen;
std::string paper;

void check(bool ok) {
    if (!ok)
        std::abort();
}

// The drive A folder, made once, with the frame file in it.
const std::string& drive_folder() {
    static std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/frame-fuzz-XXXXXX";
        check(mkdtemp(pattern.data()) != nullptr);
        std::string why;
        check(files_device.settings[0].read(nullptr, "PC98_DRIVE_A", pattern.c_str(), why));
        return pattern;
    }();
    return folder;
}

void write_frame_file(const std::uint8_t* data, std::size_t size) {
    std::string path = drive_folder() + "/IP000000.DAT";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    check(fd >= 0);
    check(size == 0 || write(fd, data, size) == static_cast<ssize_t>(size));
    close(fd);
}

std::string text_of(const std::uint8_t* field, std::size_t width) {
    std::size_t n = strnlen(reinterpret_cast<const char*>(field), width);
    return std::string(reinterpret_cast<const char*>(field), n);
}

std::string row_of(const std::uint8_t* r) {
    char number[16];
    std::snprintf(number, sizeof number, "%4d", static_cast<std::int16_t>(r[0] | r[1] << 8));
    return std::string(number) + "   " + text_of(r + 2, 9) + "   " + text_of(r + 11, 6) + "   " +
           text_of(r + 17, 7);
}

// The totals as the records give them: a code is its five bytes and a NUL.
void expected_totals(const std::uint8_t* data, long frames, long counts[4]) {
    static const char* const codes[4] = {"   Ha", "5303A", "   D3", "6374A"};
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < 4; ++c)
            if (std::memcmp(data + 24 * i + 11, codes[c], 6) == 0) {
                ++counts[c];
                break;
            }
}

void check_listing(const std::uint8_t* data, long frames) {
    screen.clear();
    WaveTally tally;
    check(list_frames("a:ip000000.dat", frames, &tally, true));
    long counts[4] = {};
    expected_totals(data, frames, counts);
    check(tally.ha == counts[0] && tally.l5303a == counts[1] && tally.d3 == counts[2] &&
          tally.l6374a == counts[3]);
    std::string expected = "\n  no.      time    wave     exp.\n----------------------------------";
    for (long i = 0; i < frames; ++i)
        expected += "\n" + row_of(data + 24 * i);
    char totals[160];
    std::snprintf(totals, sizeof totals,
                  "\nHa: %ld     5303A: %ld     D3: %ld     6374A: %ld   total: %ld\n", counts[0],
                  counts[1], counts[2], counts[3], counts[0] + counts[1] + counts[2] + counts[3]);
    check(screen == expected + totals);
}

void check_sheet(const std::uint8_t* data, long frames) {
    paper.clear();
    DosFile* file = dos_open("a:IP000000.DAT", "rb");
    check(file != nullptr);
    WaveTally tally = {};
    long pages = frames > 0 ? (frames + frames_per_page - 1) / frames_per_page : 1;
    std::size_t at = 0;
    long read = 0;
    SheetBuffer out = {};
    for (long page = 1; page <= pages; ++page) {
        check(print_sheet_page(&out, page, file, "000000", frames, &tally, &read) == FRAME_READ);
        sheet_flush(&out);
        check(!paper.empty() && paper.back() == '\f');
        // This page's rows, in order.
        long end = page * frames_per_page < frames ? page * frames_per_page : frames;
        for (long i = (page - 1) * frames_per_page; i < end; ++i) {
            at = paper.find(" " + row_of(data + 24 * i) + "  ", at);
            check(at != std::string::npos);
        }
    }
    dos_close(file);
    long counts[4] = {};
    expected_totals(data, frames, counts);
    check(tally.ha == counts[0] && tally.l5303a == counts[1] && tally.d3 == counts[2] &&
          tally.l6374a == counts[3]);
}

// Reads the file whole in reads whose sizes the data picks: small ones at
// first (a small text read costs a system call), then ones that cross the
// blocks at the places the small ones left.
std::string read_whole(const char* mode, const std::uint8_t* data, std::size_t size) {
    static const std::size_t sizes[] = {1, 2, 3, 7, 24, 4095, 16383, 16384, 16385, 40000};
    DosFile* file = dos_open("a:ip000000.dat", mode);
    check(file != nullptr);
    std::string out;
    std::string buffer(40000, '\0');
    for (std::size_t k = 0;; ++k) {
        std::uint8_t pick = size > 0 ? data[k % size] : 0;
        if (pick % 11 == 10) {
            int c = dos_getc(file);
            if (c < 0)
                break;
            out += static_cast<char>(c);
            continue;
        }
        std::size_t want = k < 64 ? sizes[pick % 11 % 10] : sizes[5 + pick % 5];
        std::size_t n = dos_read(file, buffer.data(), want);
        check(n <= want);
        out.append(buffer, 0, n);
        if (n < want)
            break;
    }
    // After the end, nothing more.
    char more;
    check(dos_read(file, &more, 1) == 0 && dos_getc(file) == -1 && dos_error(file) == 0);
    dos_close(file);
    return out;
}

void check_reads(const std::uint8_t* data, std::size_t size) {
    std::string raw(reinterpret_cast<const char*>(data), size);
    check(read_whole("rb", data, size) == raw);
    std::string text;
    std::size_t end = raw.find('\x1A');
    if (end == std::string::npos)
        end = raw.size();
    for (std::size_t i = 0; i < end; ++i)
        if (!(raw[i] == '\r' && i + 1 < end && raw[i + 1] == '\n'))
            text += raw[i];
    check(read_whole("r", data, size) == text);
}

// A DOS path of the first bytes never leads out of the drive's folder.
void check_path(const std::uint8_t* data, std::size_t size) {
    std::string path(reinterpret_cast<const char*>(data), size < 48 ? size : 48);
    path = path.substr(0, path.find('\0'));
    if (path.size() >= 2 && path[1] == ':')
        path[0] = 'a';
    char host[4096];
    if (!dos_host_path(path.c_str(), host, sizeof host))
        return;
    std::string resolved = host;
    const std::string& root = drive_folder();
    check(resolved.compare(0, root.size(), root) == 0);
    std::string rest = resolved.substr(root.size());
    check(rest.empty() || rest[0] == '/');
    check((rest + "/").find("/../") == std::string::npos);
    check((rest + "/").find("/./") == std::string::npos);
}

} // namespace

// ---- the console and the printer, keeping what they get ----

void con_write(const char* bytes, std::size_t count) {
    screen.append(bytes, count);
}
void con_puts(const char* text) {
    screen += text;
}
void con_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* text = nullptr;
    int n = vasprintf(&text, format, args);
    va_end(args);
    check(n >= 0);
    screen.append(text, static_cast<std::size_t>(n));
    std::free(text);
}
bool con_read_line(char*, std::size_t) {
    std::abort();
}
void prn_write(const void* bytes, std::size_t count) {
    paper.append(static_cast<const char*>(bytes), count);
}
void program_input_ended(const char*) {
    std::abort();
}
void platform_exit(int) {
    std::abort();
}
bool program_is_batch() {
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    drive_folder();
    write_frame_file(data, size);
    long frames = static_cast<long>(size / frame_record_size);
    check_listing(data, frames);
    check_sheet(data, frames);
    check_reads(data, size);
    check_path(data, size);
    return 0;
}
