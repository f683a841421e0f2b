// Screenshots: the PNG read back with libpng matches the planes and palette.
#include "gfx_fixture.h"
#include "platform/program/machine.h"

#include "platform/graphics/planes_png.h"
#include "platform/graphics/screenshot.h"
#include "support/png_file.h"
#include "support/run_program.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <set>
#include <thread>
#include <vector>

namespace {

// Writes the screenshot and reads it back (not ok when either failed).
IndexedPng screenshot_read_back() {
    TempDir dir;
    std::string path = dir.file("shot.png");
    char message[200] = "";
    if (!screenshot_write_png(path.c_str(), message, sizeof message)) {
        ADD_FAILURE() << message;
        return {};
    }
    return read_indexed_png(path);
}

// Every pixel of the screenshot against the planes.
void expect_pixels_of_planes(const IndexedPng& png) {
    ASSERT_EQ(png.width, 640u);
    ASSERT_EQ(png.height, 400u);
    for (int y = 0; y < GVRAM_HEIGHT; ++y)
        for (int x = 0; x < GVRAM_WIDTH; ++x)
            ASSERT_EQ(png.at(x, y), pixel(x, y)) << x << "," << y;
}

// A PNG's bytes read strictly, apart from libpng: the signature, then IHDR,
// PLTE, IDAT chunks and IEND in that order and nothing after, each chunk's
// length within the file and its CRC as zlib computes it, and the joined
// IDAT data one zlib stream that ends exactly at the end of the data.
struct StrictPng {
    std::string fault; // empty when all of that holds
    std::vector<std::uint8_t> ihdr, plte, rows;
};

std::uint32_t big_endian(const std::uint8_t* at) {
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
           at[3];
}

StrictPng read_strictly(const std::string& file, std::size_t rows_bytes) {
    StrictPng png;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    const std::size_t size = file.size();
    if (file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        png.fault = "no PNG signature";
        return png;
    }
    std::vector<std::uint8_t> packed;
    std::string order;
    std::size_t at = 8;
    while (at < size && order.find("IEND") == std::string::npos) {
        if (size - at < 12) {
            png.fault = "a chunk cut short at " + std::to_string(at);
            return png;
        }
        std::uint32_t length = big_endian(bytes + at);
        if (length > size - at - 12) {
            png.fault = "a chunk longer than the file at " + std::to_string(at);
            return png;
        }
        std::string type = file.substr(at + 4, 4);
        std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, bytes + at + 4, 4 + length));
        if (crc != big_endian(bytes + at + 8 + length)) {
            png.fault = "the CRC of " + type + " is wrong";
            return png;
        }
        const std::uint8_t* data = bytes + at + 8;
        if (type == "IHDR")
            png.ihdr.assign(data, data + length);
        else if (type == "PLTE")
            png.plte.assign(data, data + length);
        else if (type == "IDAT")
            packed.insert(packed.end(), data, data + length);
        if (order.size() < 4 || order.compare(order.size() - 4, 4, type) != 0)
            order += type;
        at += 12 + length;
    }
    if (order != "IHDRPLTEIDATIEND") {
        png.fault = "chunks in the order " + order;
        return png;
    }
    if (at != size) {
        png.fault = std::to_string(size - at) + " bytes after IEND";
        return png;
    }
    // One byte more than the rows should need, to see that there are no more.
    png.rows.resize(rows_bytes + 1);
    z_stream stream{};
    inflateInit(&stream);
    stream.next_in = packed.data();
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = png.rows.data();
    stream.avail_out = static_cast<uInt>(png.rows.size());
    int result = inflate(&stream, Z_FINISH);
    if (result != Z_STREAM_END || stream.avail_in != 0)
        png.fault = "the IDAT data is not one whole zlib stream: " + std::to_string(result);
    png.rows.resize(stream.total_out);
    inflateEnd(&stream);
    return png;
}

// The picture's bytes checked strictly against the indices and the palette
// that the graphics library set.
void expect_strict_png(const std::string& file, int width, int height,
                       const std::vector<std::uint8_t>& indices) {
    const std::size_t stride = 1 + static_cast<std::size_t>(width + 1) / 2;
    StrictPng png = read_strictly(file, stride * height);
    ASSERT_EQ(png.fault, "");
    const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    const std::vector<std::uint8_t> ihdr = {static_cast<std::uint8_t>(w >> 24),
                                            static_cast<std::uint8_t>(w >> 16),
                                            static_cast<std::uint8_t>(w >> 8),
                                            static_cast<std::uint8_t>(w),
                                            static_cast<std::uint8_t>(h >> 24),
                                            static_cast<std::uint8_t>(h >> 16),
                                            static_cast<std::uint8_t>(h >> 8),
                                            static_cast<std::uint8_t>(h),
                                            4,
                                            3,
                                            0,
                                            0,
                                            0};
    EXPECT_EQ(png.ihdr, ihdr);
    std::uint8_t rgb[16][3];
    gvram_palette_rgb(rgb);
    EXPECT_EQ(png.plte, std::vector<std::uint8_t>(&rgb[0][0], &rgb[0][0] + sizeof rgb));
    ASSERT_EQ(png.rows.size(), stride * height);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = &png.rows[y * stride];
        ASSERT_EQ(row[0], 0) << "filter of row " << y;
        for (int x = 0; x < width; ++x) {
            int index = (x % 2 ? row[1 + x / 2] : row[1 + x / 2] >> 4) & 15;
            ASSERT_EQ(index, indices[static_cast<std::size_t>(y) * width + x]) << x << "," << y;
        }
    }
}

bool append_to(void* user, const void* bytes, std::size_t count) {
    static_cast<std::string*>(user)->append(static_cast<const char*>(bytes), count);
    return true;
}

bool refuse(void*, const void*, std::size_t) {
    return false;
}

} // namespace

TEST_F(GfxTest, ScreenshotHoldsThePlanesAndThePalette) {
    for (int c = 0; c < 16; ++c) {
        gfx_set_color(static_cast<std::int16_t>(c));
        gfx_rectangle(3, static_cast<std::int16_t>(c * 40), 0,
                      static_cast<std::int16_t>(c * 40 + 39), 399);
    }
    gfx_set_color(9);
    gfx_put_char(101, 203, 0x3021, 4);
    gfx_set_pixel(0, 0);
    gfx_set_pixel(639, 399);

    IndexedPng png = screenshot_read_back();
    ASSERT_TRUE(png.ok) << "not an indexed PNG";
    EXPECT_EQ(png.bit_depth, 4);

    std::uint8_t rgb[16][3];
    gvram_palette_rgb(rgb);
    ASSERT_EQ(png.palette.size(), 16u);
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(png.palette[c].red, rgb[c][0]) << c;
        EXPECT_EQ(png.palette[c].green, rgb[c][1]) << c;
        EXPECT_EQ(png.palette[c].blue, rgb[c][2]) << c;
    }
    // Spot checks of the colours the graphics library set.
    EXPECT_EQ(png.palette[2].green, 255);
    EXPECT_EQ(png.palette[2].red, 0);
    EXPECT_EQ(png.palette[8].red, 119);
    EXPECT_EQ(png.palette[15].blue, 204);
    expect_pixels_of_planes(png);
}

// Lone pixels on a blank screen, each colour alone, at the first and last
// pixels of plane bytes and of runs of eight plane bytes (64 pixels), in
// rows of their own and sharing rows: the blank parts of a row are made
// apart from the rest.
TEST_F(GfxTest, ScreenshotOfLonePixelsOnABlankScreen) {
    const int columns[] = {0, 1, 7, 8, 63, 64, 65, 127, 128, 319, 320, 575, 576, 632, 638, 639};
    int n = 0;
    for (int y : {0, 1, 199, 200, 398, 399})
        for (int x : columns) {
            if ((n + y) % 3 == 0) { // leave some places blank
                ++n;
                continue;
            }
            gfx_set_color(static_cast<std::int16_t>(1 + n++ % 15));
            gfx_set_pixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
        }
    // One plane alone in a byte of its own, each plane once.
    for (int p = 0; p < GVRAM_PLANES; ++p)
        machine.gvram.plane[p][100 * GVRAM_ROW_BYTES + 8 * p + 7] = 0x01;
    ASSERT_GT(lit_pixels(), 60);
    IndexedPng png = screenshot_read_back();
    ASSERT_TRUE(png.ok) << "not an indexed PNG";
    expect_pixels_of_planes(png);
}

TEST_F(GfxTest, ScreenshotIntoAMissingDirectoryFails) {
    TempDir dir;
    std::string path = dir.file("no/such/dir/shot.png");
    char message[200] = "";
    EXPECT_FALSE(screenshot_write_png(path.c_str(), message, sizeof message));
    EXPECT_STRNE(message, "");
    EXPECT_FALSE(file_exists(path));
}

TEST_F(GfxTest, ScreenshotThatCannotBeWrittenFails) {
    gfx_set_color(7);
    gfx_rectangle(3, 10, 10, 100, 100);
    char message[200] = "";
    EXPECT_FALSE(screenshot_write_png("/dev/full", message, sizeof message));
    EXPECT_NE(std::string(message).find("/dev/full"), std::string::npos) << message;

    std::string why;
    EXPECT_FALSE(planes_to_png(refuse, nullptr, why));
    EXPECT_EQ(why, "the picture could not be written");
}

// The screenshot's file, and pictures given as indices (odd widths leave half
// a byte at the end of each row), read strictly chunk by chunk.
TEST_F(GfxTest, PngChunksAndStreamHoldStrictly) {
    gfx_set_color(12);
    gfx_rectangle(3, 0, 0, 639, 399);
    gfx_set_color(5);
    gfx_put_char(300, 180, 0x3021, 4);
    TempDir dir;
    std::string path = dir.file("shot.png");
    char message[200] = "";
    ASSERT_TRUE(screenshot_write_png(path.c_str(), message, sizeof message)) << message;
    std::vector<std::uint8_t> planes(GVRAM_WIDTH * GVRAM_HEIGHT);
    for (int y = 0; y < GVRAM_HEIGHT; ++y)
        for (int x = 0; x < GVRAM_WIDTH; ++x)
            planes[y * GVRAM_WIDTH + x] = static_cast<std::uint8_t>(pixel(x, y));
    {
        SCOPED_TRACE("screenshot");
        expect_strict_png(read_file(path), GVRAM_WIDTH, GVRAM_HEIGHT, planes);
    }

    struct Shape {
        int width, height;
        bool busy; // every pixel its own colour, else one dot on colour 0
    };
    for (Shape shape : {Shape{1, 1, false}, Shape{2, 1, true}, Shape{5, 3, true},
                        Shape{641, 7, false}, Shape{640, 400, true}}) {
        SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height));
        std::vector<std::uint8_t> indices(static_cast<std::size_t>(shape.width) * shape.height);
        for (std::size_t i = 0; i < indices.size(); ++i)
            indices[i] = shape.busy ? static_cast<std::uint8_t>(i * 7 % 16 ^ i / 5 % 16) : 0;
        indices.back() = 9;
        std::string file, why;
        ASSERT_TRUE(
            indices_to_png(indices.data(), shape.width, shape.height, append_to, &file, why))
            << why;
        expect_strict_png(file, shape.width, shape.height, indices);
    }
}

// Busy screens packed for the screenshot, read strictly and checked pixel by
// pixel: noise that no packing shrinks (stored as it is), a third of noise
// above diagonal stripes of every colour, a blank screen (one run of a
// single byte) and a blank top half above noise (such a run, then the rest).
namespace {

// Colour c at pixel (x, y) of the machine's planes.
void put_colour(int x, int y, int c) {
    const int at = y * GVRAM_ROW_BYTES + x / 8;
    const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
    for (int p = 0; p < GVRAM_PLANES; ++p) {
        if (c >> p & 1)
            machine.gvram.plane[p][at] |= bit;
        else
            machine.gvram.plane[p][at] &= static_cast<std::uint8_t>(~bit);
    }
}

// Colours of pixel (x, y) by row: noise (a fixed sequence) in rows
// [noise_from, noise_to), stripes of each colour 8 pixels wide, running
// down to the left, in [stripes_from, 400), the rest blank.
struct BusyScreen {
    const char* name;
    int noise_from, noise_to, stripes_from;
};
void PrintTo(const BusyScreen& screen, std::ostream* out) {
    *out << screen.name;
}

class BusyScreenshot : public GfxTest, public ::testing::WithParamInterface<BusyScreen> {};

} // namespace

TEST_P(BusyScreenshot, HoldsEveryPixel) {
    const BusyScreen& screen = GetParam();
    std::uint32_t noise = 12345;
    for (int y = 0; y < GVRAM_HEIGHT; ++y)
        for (int x = 0; x < GVRAM_WIDTH; ++x) {
            noise = noise * 1103515245u + 12345u;
            if (y >= screen.noise_from && y < screen.noise_to)
                put_colour(x, y, static_cast<int>(noise >> 16 & 15));
            else if (y >= screen.stripes_from)
                put_colour(x, y, (x + y) / 8 % 16);
        }
    std::vector<std::uint8_t> indices(GVRAM_WIDTH * GVRAM_HEIGHT);
    for (int y = 0; y < GVRAM_HEIGHT; ++y)
        for (int x = 0; x < GVRAM_WIDTH; ++x)
            indices[y * GVRAM_WIDTH + x] = static_cast<std::uint8_t>(pixel(x, y));
    std::string file, why;
    ASSERT_TRUE(planes_to_png(append_to, &file, why)) << why;
    expect_strict_png(file, GVRAM_WIDTH, GVRAM_HEIGHT, indices);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, BusyScreenshot,
    ::testing::Values(BusyScreen{"Noise", 0, GVRAM_HEIGHT, GVRAM_HEIGHT},
                      BusyScreen{"NoiseAboveStripes", 0, GVRAM_HEIGHT / 3, GVRAM_HEIGHT / 3},
                      BusyScreen{"Blank", 0, 0, GVRAM_HEIGHT},
                      BusyScreen{"BlankAboveNoise", GVRAM_HEIGHT / 2, GVRAM_HEIGHT, GVRAM_HEIGHT}),
    [](const ::testing::TestParamInfo<BusyScreen>& info) { return info.param.name; });

// ---- flareplot's screenshots by name, from real batch runs ----------------

namespace {

const char* const sample_fields =
    "central_intensity=f8 local_intensity=f9 radius=f5 centre_x=f1 centre_y=f6";

ProgramRun plot_in(const TempDir& dir, const std::string& kinds,
                   std::vector<std::string> more = {}) {
    ProgramOptions options;
    options.args = {"--date",   "07/15/89", "--start", "10:00:00", "--end",
                    "12:00:00", "--axis",   "120",     "--kind",   kinds};
    options.args.insert(options.args.end(), more.begin(), more.end());
    options.env = {{"PC98_DRIVE_A", source_path("samples/a")}, {"FLAREPLOT_FIELDS", sample_fields}};
    options.directory = dir.path();
    return run_program("flareplot", options);
}

std::vector<std::string> files_in_folder(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> written_names(const std::string& err) {
    std::vector<std::string> names;
    const std::string said = "flareplot: screenshot written: ";
    for (std::size_t at = err.find(said); at != std::string::npos; at = err.find(said, at)) {
        at += said.size();
        names.push_back(err.substr(at, err.find('\n', at) - at));
    }
    return names;
}

} // namespace

// Seven runs started at once in one folder, each with the default name and
// its own graph kind, past nine digits: seven files, each graph its own,
// each name said by one run only.
TEST(FlareplotScreenshots, RunsStartedTogetherKeepEveryGraph) {
    TempDir dir;
    write_file(dir.file("flareplot-999999999.png"), "an earlier graph");
    std::vector<ProgramRun> runs(7);
    std::vector<std::thread> threads;
    for (int k = 0; k < 7; ++k)
        threads.emplace_back([&, k] { runs[k] = plot_in(dir, std::to_string(k + 1)); });
    for (std::thread& t : threads)
        t.join();
    std::set<std::string> names;
    std::set<std::string> graphs;
    for (int k = 0; k < 7; ++k) {
        ASSERT_EQ(runs[k].status, 0) << runs[k].err;
        std::vector<std::string> said = written_names(runs[k].err);
        ASSERT_EQ(said.size(), 1u) << runs[k].err;
        EXPECT_TRUE(names.insert(said[0]).second) << said[0] << " said twice";
        IndexedPng png = read_indexed_png(dir.file(said[0]));
        ASSERT_TRUE(png.ok) << said[0];
        graphs.insert(std::string(png.pixels.begin(), png.pixels.end()));
    }
    EXPECT_EQ(graphs.size(), 7u) << "a graph was overwritten by another";
    std::set<std::string> expected;
    for (long n = 1000000000; n < 1000000007; ++n)
        expected.insert("flareplot-" + std::to_string(n) + ".png");
    EXPECT_EQ(names, expected);
    EXPECT_EQ(read_file(dir.file("flareplot-999999999.png")), "an earlier graph");
}

// A name without %d takes the first graph; the others are numbered beside
// it, which is said once.
TEST(FlareplotScreenshots, ANameWithoutANumberKeepsEveryGraph) {
    TempDir dir;
    ProgramRun run = plot_in(dir, "1,2,3", {"--screenshot", "shot.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "flareplot: screenshot written: shot.png\n"
                       "flareplot: shot.png has no %d: the graphs after the first are written "
                       "as shot-2.png\n"
                       "flareplot: screenshot written: shot-2.png\n"
                       "flareplot: screenshot written: shot-3.png\n");
    std::set<std::string> graphs;
    for (const char* name : {"shot.png", "shot-2.png", "shot-3.png"}) {
        IndexedPng png = read_indexed_png(dir.file(name));
        ASSERT_TRUE(png.ok) << name;
        graphs.insert(std::string(png.pixels.begin(), png.pixels.end()));
    }
    EXPECT_EQ(graphs.size(), 3u);
}

// A name as long as a name can be is written, although its temporary would
// be longer with the name in it.
class LongScreenshotName : public ::testing::TestWithParam<int> {};

TEST_P(LongScreenshotName, IsWritten) {
    TempDir dir;
    std::string name = std::string(static_cast<std::size_t>(GetParam()) - 4, 'g') + ".png";
    ProgramRun run = plot_in(dir, "1", {"--screenshot", name});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "flareplot: screenshot written: " + name + "\n");
    EXPECT_TRUE(read_indexed_png(dir.file(name)).ok);
    EXPECT_EQ(files_in_folder(dir.path()), std::vector<std::string>{name});
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongScreenshotName, ::testing::Values(247, 248, 251, 255));

// A screenshot name that another output of the run names too is refused
// before the first question, in one line, naming the option.
struct SharedNameCase {
    const char* label;
    std::vector<std::pair<std::string, std::string>> printer; // its settings
    const char* screenshot;                                   // --screenshot
    const char* why;                                          // after the name
};

class SharedScreenshotName : public ::testing::TestWithParam<SharedNameCase> {};

TEST_P(SharedScreenshotName, IsRefusedAtStart) {
    const SharedNameCase& c = GetParam();
    TempDir dir;
    ProgramOptions options;
    options.args = {"--date", "07/15/89", "--start", "10:00:00", "--end",        "12:00:00",
                    "--axis", "120",      "--kind",  "1,2",      "--screenshot", c.screenshot};
    options.env = {{"PC98_DRIVE_A", source_path("samples/a")}};
    options.env.insert(options.env.end(), c.printer.begin(), c.printer.end());
    options.directory = dir.path();
    ProgramRun run = run_program("flareplot", options);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              std::string("flareplot: --screenshot: '") + c.screenshot + "': " + c.why + "\n");
    EXPECT_EQ(files_in_folder(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, SharedScreenshotName,
    ::testing::Values(SharedNameCase{"a_png_page",
                                     {{"PC98_PRINTER", "png:page-%d.png"}},
                                     "page-1.png",
                                     "the printer (PC98_PRINTER) writes page-1.png"},
                      SharedNameCase{"a_later_png_page",
                                     {{"PC98_PRINTER", "png:g.png"}},
                                     "g-%d.png",
                                     "the printer (PC98_PRINTER) writes g-2.png"},
                      SharedNameCase{"the_pdf_file",
                                     {{"PC98_PRINTER", "pdf:out.pdf"}},
                                     "./out.pdf",
                                     "the printer (PC98_PRINTER) writes out.pdf"},
                      SharedNameCase{
                          "the_raw_stream",
                          {{"PC98_PRINTER", "pdf:out.pdf"}, {"PC98_PRINTER_RAW", "shot-2.png"}},
                          "shot-%d.png",
                          "the raw printer stream (PC98_PRINTER_RAW) goes to shot-2.png"},
                      SharedNameCase{"the_file",
                                     {{"PC98_PRINTER", "file:graph.png"}},
                                     "graph.png",
                                     "the printer (PC98_PRINTER) writes graph.png"}),
    [](const auto& info) { return std::string(info.param.label); });

// Graphs shown nowhere go to the default names here: a folder that cannot
// take them is refused before the first question.
TEST(FlareplotScreenshots, DefaultNamesInAFolderThatCannotBeWrittenAreRefused) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes in any folder";
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    ProgramRun run = plot_in(dir, "1");
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "flareplot: PC98_SCREENSHOT: unset, and the graphs cannot be saved here "
                       "as flareplot-N.png (Permission denied)\n");
}
