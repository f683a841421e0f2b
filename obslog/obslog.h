// The observation log lister: the frame file, the screen listing and the
// printed observation sheet.
#pragma once

#include <cstddef>
#include <cstdint>

struct DosFile;

// One frame as the frame file holds it: 24 bytes, the number little-endian,
// each text NUL-terminated within its width (a text without a NUL is taken
// to its full width).
constexpr int frame_record_size = 24;
constexpr int frame_time_width = 9;
constexpr int frame_wave_width = 6;
constexpr int frame_exposure_width = 7;

struct FrameRecord {
    std::int16_t number;
    char time[frame_time_width];
    char wave[frame_wave_width];
    char exposure[frame_exposure_width];
};

// Frames per wavelength line. Wider than the frame file's own counters so
// that a file of more than 32767 frames is counted whole.
struct WaveTally {
    long ha;
    long l5303a;
    long d3;
    long l6374a;
};

// Answer buffers with their NUL: directory 29 characters, date 9, print
// answer 1; the path built from them fits in 44.
constexpr int directory_size = 30;
constexpr int date_size = 10;
constexpr int answer_size = 2;
constexpr int frame_path_size = 45;

constexpr int frames_per_page = 40;

// Asks for the directory and the date until the frame file opens; returns it
// open, with its path and the date as typed. A path that names something
// other than a file (a directory, a FIFO, a device) ends the program with a
// line that says what it is, status 1.
DosFile* ask_frame_file(char path[frame_path_size], char date[date_size]);
// Writes the count line and closes the file.
long count_frames(DosFile* file, const char* path);
// The screen listing and the totals line; false, with a line on standard
// error, when the file cannot be opened again, a read fails or the file ends
// before the frame count (the listing stops at the frame that is not read).
// Unshown (nobody sees the dialogue), the rows are read and counted but not
// written.
bool list_frames(const char* path, long frame_count, WaveTally* tally, bool shown);
void tally_wave(WaveTally* tally, const char* wave);
long tally_total(const WaveTally* tally);

// How the read of the next record went. The count comes from the file's
// length; a file that has shrunk since ends before it. One that has grown
// is read only as far as the count: the totals are of the frames counted.
enum FrameRead {
    FRAME_READ,
    FRAME_FILE_ENDED,  // fewer bytes than a whole record were left
    FRAME_READ_FAILED, // dos_error says how
};
FrameRead read_frame_record(DosFile* file, FrameRecord* record);

// The lines on standard error for a frame file that failed: it cannot be
// opened (the reason as the files say it), or opened again for a pass
// ("listing", "sheet"), or a pass stopped at the record at position `read`
// (the records before it were read) of the frame_count counted.
void report_not_opened(const char* path);
void report_not_reopened(const char* path, const char* pass);
void report_stopped_read(const char* path, DosFile* file, FrameRead how, long read,
                         long frame_count);

// Asks whether to print and prints the sheet; false, with a line on standard
// error, when the file cannot be opened again, a read fails or the file ends
// before the frame count (the sheet stops at the frame that is not read).
bool print_sheet(const char* path, const char* date, long frame_count);
// The sheet goes to the printer in large writes: its bytes gather here, in
// the order written, and are handed on when the buffer is full and when the
// sheet ends (the program reads no input while printing).
struct SheetBuffer {
    char bytes[8192];
    std::size_t used;
};
// Hands the sheet's bytes gathered so far to the printer: print_sheet does
// at its end; the pages alone leave them gathered.
void sheet_flush(SheetBuffer* out);
// One page, counting into *read the frames it reads; anything but FRAME_READ
// when a record could not be read (the page stops there).
FrameRead print_sheet_page(SheetBuffer* out, long page, DosFile* file, const char* date,
                           long frame_count, WaveTally* tally, long* read);
