// The frame file: the dialogue that finds it, the count line, the screen
// listing and the per-wavelength tally.
#include "obslog.h"

#include "platform/console/console.h"
#include "platform/files/dosfile.h"
#include "platform/program/start.h"
#include "platform/util/report.h"

#include <cstdio>
#include <cstring>

namespace {

// Turns the observer's answers into an open frame file, then counts, reads and tallies its 24-byte
// records. ask_frame_file returns an open file, count_frames takes the count from its length and
// closes it, and list_frames opens the same path again to read that many records from the start.
// Because the count is taken before the reading, a file that ends early shows up as a failed pass
// and is reported as shrunk. The record reader and the tally hold no state of their own, so the
// printed sheet uses them for its own pass.
const char default_directory[] = "b:\\ipd\\";

// Wavelength codes in the order they are tried.
const char* const wave_codes[4] = {"   Ha", "5303A", "   D3", "6374A"};

// The host path of a frame file, for the lines on standard error.
const char* host_path(const char* path, char* host, std::size_t size) {
    // The result is either the caller's buffer or a literal, so it must not be written to and is
    // good only as long as that buffer.
    return dos_host_path(path, host, size) ? host : "no such drive or directory";
}

} // namespace

void report_not_opened(const char* path) {
    char host[1024];
    if (dos_host_path(path, host, sizeof host))
        note("cannot open the frame file %s (%s): %s", path, host, dos_open_error_text());
    else
        note("cannot open the frame file %s (no such drive or directory)", path);
}

DosFile* ask_frame_file(char path[frame_path_size], char date[date_size]) {
    for (;;) {
        char directory[directory_size];
        con_puts("\ndirectory of ip_data files ? ");
        con_puts("\n ( if 'b:ipd' <return> )  : ");
        if (!con_read_line(directory, sizeof directory))
            program_input_ended("directory of ip_data files ?");
        // An empty answer selects the default; batch runs without a directory come through here
        // too.
        if (directory[0] == '\0')
            std::strcpy(directory, default_directory);

        con_puts("\ndate of the observation ( yymmdd ) ? : ");
        if (!con_read_line(date, date_size))
            program_input_ended("date of the observation ( yymmdd ) ?");

        // No separator is put between directory and name: "b:\ipd\" and "940101" give
        // "b:\ipd\ip940101.dat", but "b:\ipd" would give "b:\ipdip940101.dat". The longest answers
        // make 29 + 2 + 9 + 4 = 44 characters, which with the NUL fill the path buffer exactly.
        std::snprintf(path, frame_path_size, "%sip%s.dat", directory, date);
        DosFile* file = dos_open(path, "rb");
        if (file)
            return file;
        report_not_opened(path);
        // Something that is not a file is never waited on, nor asked for again.
        if (dos_open_error().kind)
            platform_exit(1);
        con_printf("\nip_data file '%s' is not found !!", path);
        // Options gave the answers, and would give the same again.
        if (program_is_batch())
            platform_exit(1);
    }
}

long count_frames(DosFile* file, const char* path) {
    long length = dos_file_length(file);
    // Division drops an incomplete record at the end: 50 bytes count as 2 frames. A length of zero
    // or below counts as none.
    long frame_count = length > 0 ? length / frame_record_size : 0;
    con_printf("\n  --  %ld  frames are countted in %s  --\n", frame_count, path);
    dos_close(file);
    return frame_count;
}

FrameRead read_frame_record(DosFile* file, FrameRecord* record) {
    unsigned char bytes[frame_record_size];
    std::size_t got = dos_read(file, bytes, sizeof bytes);
    // The error is tested before the length, since a failed read can also come back short and
    // would then pass for the end of the file.
    if (dos_error(file) != 0)
        return FRAME_READ_FAILED;
    if (got < sizeof bytes)
        return FRAME_FILE_ENDED;
    // Put together low byte first, whatever the host's byte order: 0x2C 0x01 is 300, and 0xFF 0xFF
    // is -1.
    record->number = static_cast<std::int16_t>(bytes[0] | bytes[1] << 8);
    // The offsets follow from the widths: 2, 2 + 9 = 11, 11 + 6 = 17, and 17 + 7 = 24 ends the
    // record. No NUL is added, so whoever prints these fields must limit them by width.
    std::memcpy(record->time, bytes + 2, frame_time_width);
    std::memcpy(record->wave, bytes + 11, frame_wave_width);
    std::memcpy(record->exposure, bytes + 17, frame_exposure_width);
    return FRAME_READ;
}

void report_not_reopened(const char* path, const char* pass) {
    note("the frame file %s cannot be opened again for the %s: %s", path, pass,
         dos_open_error_text());
}

// Call it before the file is closed, as the read error is taken from the open file.
void report_stopped_read(const char* path, DosFile* file, FrameRead how, long read,
                         long frame_count) {
    char host[1024];
    const char* where = host_path(path, host, sizeof host);
    if (how == FRAME_READ_FAILED)
        note("cannot read the frame file %s (%s): %s", path, where, std::strerror(dos_error(file)));
    else
        note("the frame file %s (%s) has shrunk: it ends after %ld frames of the %ld counted", path,
             where, read, frame_count);
}

void tally_wave(WaveTally* tally, const char* wave) {
    // Same order as wave_codes: the index of the matching code picks the counter.
    long* counters[4] = {&tally->ha, &tally->l5303a, &tally->d3, &tally->l6374a};
    for (int i = 0; i < 4; ++i) {
        // The codes have five characters, so the sixth byte compared is their NUL: "5303A"
        // followed by anything else does not match. A record that matches no code is counted
        // nowhere, so the total can be lower than the number of frames.
        if (std::strncmp(wave, wave_codes[i], frame_wave_width) == 0) {
            ++*counters[i];
            return;
        }
    }
}

long tally_total(const WaveTally* tally) {
    return tally->ha + tally->l5303a + tally->d3 + tally->l6374a;
}

bool list_frames(const char* path, long frame_count, WaveTally* tally, bool shown) {
    DosFile* file = dos_open(path, "rb");
    if (!file) {
        report_not_reopened(path, "listing");
        return false;
    }
    *tally = WaveTally{};
    if (shown) {
        con_puts("\n  no.      time    wave     exp.");
        con_puts("\n----------------------------------");
    }
    for (long i = 0; i < frame_count; ++i) {
        FrameRecord record;
        FrameRead how = read_frame_record(file, &record);
        if (how != FRAME_READ) {
            // i counts from zero, so at this point it equals the number of records already read.
            report_stopped_read(path, file, how, i, frame_count);
            dos_close(file);
            return false;
        }
        tally_wave(tally, record.wave);
        if (shown)
            con_printf("\n%4d   %.*s   %.*s   %.*s", record.number, frame_time_width, record.time,
                       frame_wave_width, record.wave, frame_exposure_width, record.exposure);
    }
    if (shown)
        con_printf("\nHa: %ld     5303A: %ld     D3: %ld     6374A: %ld   total: %ld\n", tally->ha,
                   tally->l5303a, tally->d3, tally->l6374a, tally_total(tally));
    dos_close(file);
    return true;
}
