// The vector picture of the graphics screen: drawn through the graphics
// library into the planes and recorded alike, written as PDF and SVG, drawn
// back at 640 x 400 without smoothing (pdftoppm, rsvg-convert) and held
// against the planes pixel by pixel; the PDF's text read back with pdftotext.
#include "gfx_fixture.h"

#include "platform/cgrom/cgrom.h"
#include "platform/cgrom/cgrom_text.h"
#include "platform/graphics/vector_picture.h"
#include "support/run_program.h"

#include "support/png_file.h"

#include <png.h>

#include <array>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Checks the vector picture in three ways: rendered back to pixels, read back as text, and by its
// recorder, line walk and character functions directly. Both sends one drawing to the graphics
// library and the recorder, so that compare can hold a rendering against the planes; for
// flareplot's graphs compare_with_screenshot takes a PNG from a separate run as the reference.
// Both comparisons fill an Agreement and allow one pixel of displacement. Outside programs run
// through command_output, and a test whose renderer or text reader does not answer its probe is
// skipped.
bool command_output(const std::string& command, std::string& out) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return false;
    out.clear();
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    // True only for exit status 0. A shell that does not find the program ends with 127, which is
    // how tool_at_hand learns that it is missing.
    return pclose(pipe) == 0;
}

bool tool_at_hand(const std::string& probe) {
    std::string out;
    return command_output(probe, out);
}

// An RGB picture read back from a PNG.
struct RgbPicture {
    bool ok = false;
    unsigned width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    // Three bytes a pixel, rows without padding: (2, 1) at width 640 is at (640 + 2) * 3 = 1926.
    // Nothing checks the range here, so callers assert the size first.
    const std::uint8_t* at(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

RgbPicture read_rgb_png(const std::string& path) {
    RgbPicture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return picture;
    // Set before PNG_IMAGE_SIZE, which works out the bytes from the format: 640 x 400 x 3 =
    // 768000. libpng converts a palette or grey picture to this format.
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    picture.width = image.width;
    picture.height = image.height;
    // A row stride of 0 means rows packed tight, as at() expects.
    picture.ok = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
    return picture;
}

// Draws through the graphics library and records the same operation, as the
// library will once it calls the recorder itself.
class Both {
  public:
    explicit Both(VectorPicture& picture) : picture_(picture) {}
    // Colour and style are kept only in the library; the recorder gets them with an operation from
    // colour_now and style_now, so the two sides cannot drift apart.
    void colour(int c) { gfx_set_color(static_cast<std::int16_t>(c)); }
    void style(std::uint16_t mask) { gfx_set_line_style(mask); }
    void line(int x0, int y0, int x1, int y1) {
        gfx_move_to(s(x0), s(y0));
        gfx_line_to(s(x1), s(y1));
        vector_record_line(&picture_, x0, y0, x1, y1, colour_now(), style_now());
    }
    void box(bool filled, int x0, int y0, int x1, int y1) {
        gfx_rectangle(filled ? 3 : 2, s(x0), s(y0), s(x1), s(y1));
        vector_record_box(&picture_, filled, x0, y0, x1, y1, colour_now(), style_now());
    }
    void point(int x, int y) {
        gfx_set_pixel(s(x), s(y));
        vector_record_point(&picture_, x, y, colour_now());
    }
    void character(int x, int y, std::uint16_t code, int action) {
        // Recorded only when the library reports the character as drawn; otherwise the picture
        // would hold one that the planes lack.
        if (gfx_put_char(s(x), s(y), static_cast<std::int16_t>(code), s(action)))
            vector_record_character(&picture_, x, y, code, colour_now(), action);
    }
    // A label as the plotter draws one: a character every 10 pixels, XOR.
    void label(int x, int y, const char* text) {
        // Through unsigned char, or where char is signed a byte above 0x7F would be extended into
        // a wrong 16-bit code: 0xB1 would become 0xFFB1.
        for (const char* p = text; *p != '\0'; ++p, x += 10)
            character(x, y, static_cast<unsigned char>(*p), VECTOR_XOR);
    }

  private:
    static std::int16_t s(int v) { return static_cast<std::int16_t>(v); }
    static int colour_now() {
        // gfx_set_color returns the colour it replaces, so the current one is read by setting 0
        // and then put back. The mask keeps the four bits that reach the planes.
        std::int16_t c = gfx_set_color(0);
        gfx_set_color(c);
        return c & 15;
    }
    static std::uint16_t style_now() {
        // Read the same way; nothing may be drawn between the two calls, while the style is 0.
        std::uint16_t m = gfx_set_line_style(0);
        gfx_set_line_style(m);
        return m;
    }
    VectorPicture& picture_;
};

// A graph's kinds of drawing: frame, ticks, captions, solid, dashed, dotted
// and chain curves at every slope, dots and a filled box.
void draw_graph(Both& d) {
    d.colour(7);
    d.box(false, 60, 20, 620, 360);
    for (int x = 60; x <= 620; x += 40) {
        d.line(x, 360, x, 354);
        d.line(x, 20, x, 26);
    }
    for (int y = 20; y <= 360; y += 34)
        d.line(60, y, 66, y);
    d.label(250, 372, "TIME (UT)");
    d.label(80, 372, "10:00");
    d.label(540, 372, "14:00");
    d.label(0, 30, "1.5E-6");
    d.colour(6);
    d.label(200, 2, "1989/07/15 FLARE");
    d.character(400, 2, 0x2422, VECTOR_XOR); // a two-byte character
    // A solid curve: short segments of every slope.
    d.colour(2);
    int px = 61, py = 300;
    for (int k = 1; k <= 110; ++k) {
        int x = 61 + 5 * k;
        // y lies between 60 and 300, and each 17th point is pulled down to a fifth of its height,
        // for steep segments: k = 16 gives 63, k = 17 gives 300 - 46 = 254, a drop of 191 in 5
        // pixels.
        int y = 300 - static_cast<int>(120 * (1 + std::sin(k / 9.0)) * (k % 17 == 0 ? 0.2 : 1));
        d.line(px, py, x, y);
        px = x;
        py = y;
    }
    // As bits, 0xCCCC is two on and two off, 0x0001 one on in sixteen, and 0xF6F6 four on, one
    // off, two on, one off.
    const std::uint16_t styles[] = {0xCCCC, 0x0001, 0xF6F6};
    const int colours[] = {4, 5, 3};
    for (int s = 0; s < 3; ++s) {
        d.colour(colours[s]);
        d.style(styles[s]);
        // One line near the horizontal, two steep ones leaning opposite ways, a short level one of
        // 21 pixels, a little more than one turn of the 16-bit mask, and an upright one.
        d.line(61, 100 + 30 * s, 619, 110 + 30 * s);
        d.line(100 + 60 * s, 40, 160 + 60 * s, 340);
        d.line(400 + 30 * s, 359, 580 + 10 * s, 40);
        d.line(300, 200 + 10 * s, 320, 200 + 10 * s);
        d.line(500 + 5 * s, 60, 500 + 5 * s, 200);
        d.style(0xFFFF);
    }
    d.colour(1);
    d.style(0xF0F0);
    d.box(false, 80, 240, 200, 330);
    // The style lasts until it is changed, and box passes the current one on even for a filled
    // box.
    d.style(0xFFFF);
    d.colour(12);
    for (int k = 0; k < 40; ++k)
        d.point(420 + 4 * k, 250 + (k * 7) % 30);
    d.colour(14);
    d.box(true, 560, 300, 600, 340);
}

// Colour index of each rendered pixel: the palette entry it equals, or -1.
std::vector<int> indices_of(const RgbPicture& picture, const VectorOptions& options) {
    std::vector<int> out(GVRAM_WIDTH * GVRAM_HEIGHT, -1);
    for (int y = 0; y < GVRAM_HEIGHT; ++y)
        for (int x = 0; x < GVRAM_WIDTH; ++x) {
            const std::uint8_t* p = picture.at(x, y);
            int& index = out[y * GVRAM_WIDTH + x];
            if (options.print) {
                // Print has two colours, so white is 0 and black is 1; any other shade, such as a
                // smoothed edge, stays -1.
                index = p[0] == 255 && p[1] == 255 && p[2] == 255 ? 0
                        : p[0] == 0 && p[1] == 0 && p[2] == 0     ? 1
                                                                  : -1;
                continue;
            }
            // Stops at the first match, so the lowest index wins; the palette has to hold no
            // colour twice for a pixel to get the higher index.
            for (int c = 0; c < 16 && index < 0; ++c)
                if (std::memcmp(p, options.palette[c], 3) == 0)
                    index = c;
        }
    return out;
}

struct Agreement {
    long drawn = 0;   // pixels drawn in the planes
    long same = 0;    // of them drawn in the same colour in the picture
    long stray = 0;   // pixels drawn in the picture farther than one pixel from any drawn
    long foreign = 0; // pixels in no colour of the palette
    // Counts the strays as well, so extra - stray is the number within one pixel.
    long extra = 0;   // drawn in the picture, not in the planes (within one pixel)
    int stray_x = -1, stray_y = -1; // the first stray pixel
};

// Has to run while the planes still hold the drawing, since it reads them here for itself.
// rendered needs 640 x 400 entries, as indices_of returns.
Agreement compare(const std::vector<int>& rendered, bool print) {
    std::vector<std::uint8_t> planes(GVRAM_WIDTH * GVRAM_HEIGHT);
    gvram_to_indices(planes.data());
    auto drawn_near = [&](int x, int y) {
        for (int v = y - 1; v <= y + 1; ++v)
            for (int u = x - 1; u <= x + 1; ++u)
                if (u >= 0 && v >= 0 && u < GVRAM_WIDTH && v < GVRAM_HEIGHT &&
                    planes[v * GVRAM_WIDTH + u] != 0)
                    return true;
        return false;
    };
    Agreement a;
    for (int y = 0; y < GVRAM_HEIGHT; ++y)
        for (int x = 0; x < GVRAM_WIDTH; ++x) {
            int want = planes[y * GVRAM_WIDTH + x];
            int got = rendered[y * GVRAM_WIDTH + x];
            // Print turns drawn colours to black, so 2 and 14 both become 1, the index that
            // indices_of gives black.
            if (print && want != 0)
                want = 1;
            if (got < 0)
                ++a.foreign;
            if (want != 0) {
                ++a.drawn;
                a.same += got == want;
            } else if (got != 0) {
                ++a.extra;
                a.stray += !drawn_near(x, y);
            }
        }
    return a;
}

// One way of turning a picture into pixels: write makes the file, command makes the PNG from it,
// probe tells whether the program is there. The commands put paths in single quotes, so a path may
// not hold one.
struct Renderer {
    const char* name;
    const char* extension;
    const char* probe;
    // The command that draws file into png at 640 x 400.
    std::string (*command)(const std::string& file, const std::string& png);
    bool (*write)(const VectorPicture&, const char*, const VectorOptions&, std::string&);
};

// At 72 dots per inch one PDF point is one pixel, so the page size alone sets the PNG's size. png
// has to end in ".png": the last four characters are cut because pdftoppm adds the extension, and
// -singlefile keeps a page number out of the name. Smoothing is off because a blended shade would
// be in no colour of the palette.
const Renderer renderers[] = {
    {"pdf", ".pdf", "pdftoppm -v",
     [](const std::string& file, const std::string& png) {
         // pdftoppm adds -1.png to the root it is given.
         return "pdftoppm -r 72 -aa no -aaVector no -singlefile -png '" + file + "' '" +
                png.substr(0, png.size() - 4) + "'";
     },
     vector_picture_write_pdf},
    {"svg", ".svg", "rsvg-convert --version",
     [](const std::string& file, const std::string& png) {
         return "rsvg-convert -w 640 -h 400 -o '" + png + "' '" + file + "'";
     },
     vector_picture_write_svg},
};

struct Case {
    const Renderer* renderer;
    bool print;
};

// GfxTest is a test fixture already, so the parameter comes by WithParamInterface; TestWithParam
// would add a second ::testing::Test base.
class VectorPictureTest : public GfxTest, public ::testing::WithParamInterface<Case> {};

TEST_P(VectorPictureTest, DrawnBackAgreesWithThePlanes) {
    const Renderer& r = *GetParam().renderer;
    if (!tool_at_hand(r.probe))
        GTEST_SKIP() << r.name << " renderer not at hand";
    VectorPicture picture;
    vector_record_clear(&picture);
    Both both(picture);
    draw_graph(both);

    TempDir dir;
    std::string file = dir.file(std::string("graph") + r.extension), png = dir.file("back.png");
    // The same options go to the writer and to indices_of, so the palette that is written is the
    // one looked up.
    VectorOptions options = vector_options_from_screen(GetParam().print);
    std::string why;
    ASSERT_TRUE(r.write(picture, file.c_str(), options, why)) << why;
    std::string out;
    ASSERT_TRUE(command_output(r.command(file, png), out)) << out;
    RgbPicture back = read_rgb_png(png);
    ASSERT_TRUE(back.ok);
    // The size is asserted before indices_of, which reads 640 x 400 pixels unchecked.
    ASSERT_EQ(back.width, 640u);
    ASSERT_EQ(back.height, 400u);

    Agreement a = compare(indices_of(back, options), GetParam().print);
    std::printf("%s%s: %ld of %ld drawn pixels in their colour (%.2f %%), %ld more drawn "
                "beside them, %ld stray, %ld in no colour of the palette\n",
                r.name, GetParam().print ? " (print)" : "", a.same, a.drawn,
                100.0 * a.same / a.drawn, a.extra, a.stray, a.foreign);
    // Without this an empty drawing would pass, as 0 >= 0 holds below.
    ASSERT_GT(a.drawn, 5000);
    // same / drawn of at least 0.99 without rounding: of 6000 drawn pixels 5940 have to agree.
    EXPECT_GE(a.same * 100, a.drawn * 99);
    EXPECT_EQ(a.stray, 0);
    EXPECT_EQ(a.foreign, 0);
}

INSTANTIATE_TEST_SUITE_P(Renderers, VectorPictureTest,
                         ::testing::Values(Case{&renderers[0], false}, Case{&renderers[0], true},
                                           Case{&renderers[1], false}, Case{&renderers[1], true}),
                         [](const auto& info) {
                             return std::string(info.param.renderer->name) +
                                    (info.param.print ? "Print" : "Palette");
                         });

// ---- flareplot's graphs as PDF and SVG, from real batch runs -------------

struct GraphCase {
    int kind;
    bool mean;
    // A label of the kind's graph (kind 6's "Max/Local" is crossed by its
    // "(r-m)" with the running mean, there as on the screen).
    const char* title;
};

std::string graph_case_name(const ::testing::TestParamInfo<GraphCase>& info) {
    return "Kind" + std::to_string(info.param.kind) + (info.param.mean ? "Mean" : "");
}

// A batch run of the sample day's flare with the screenshot at name.
ProgramRun plot_sample(const TempDir& dir, const GraphCase& c, const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& env = {}) {
    ProgramOptions options;
    // The two hours from 10:00 to 12:00 fill the 120-minute axis. The extension of name picks PNG,
    // PDF or SVG.
    options.args = {"--date",       "07/15/89", "--start", "10:00:00", "--end",
                    "12:00:00",     "--axis",   "120",     "--kind",   std::to_string(c.kind),
                    "--screenshot", name};
    if (c.mean)
        options.args.push_back("--mean");
    options.env = {{"PC98_DRIVE_A", source_path("samples/a")},
                   {"FLAREPLOT_FIELDS",
                    "central_intensity=f8 local_intensity=f9 radius=f5 centre_x=f1 centre_y=f6"}};
    options.env.insert(options.env.end(), env.begin(), env.end());
    options.directory = dir.path();
    return run_program("flareplot", options);
}

// The rendered picture against the screenshot: drawn pixels are those not
// in the background's colour (in print colours: not white); a drawn pixel
// agrees when it has the screenshot's colour (print: black).
Agreement compare_with_screenshot(const RgbPicture& back, const IndexedPng& shot, bool print) {
    auto colour_of = [&](int x, int y) {
        const PaletteEntry& e = shot.palette[shot.at(x, y)];
        return std::array<std::uint8_t, 3>{e.red, e.green, e.blue};
    };
    const std::array<std::uint8_t, 3> white = {255, 255, 255}, black = {0, 0, 0};
    auto background = print ? white : std::array<std::uint8_t, 3>{0, 0, 0};
    // On the screen the background is palette entry 0, which need not be black.
    if (!print)
        background = {shot.palette[0].red, shot.palette[0].green, shot.palette[0].blue};
    auto drawn_near = [&](int x, int y) {
        for (int v = y - 1; v <= y + 1; ++v)
            for (int u = x - 1; u <= x + 1; ++u)
                if (u >= 0 && v >= 0 && u < GVRAM_WIDTH && v < GVRAM_HEIGHT && shot.at(u, v) != 0)
                    return true;
        return false;
    };
    // foreign stays 0 here: a colour that does not belong is counted as not the same or as extra.
    Agreement a;
    for (int y = 0; y < GVRAM_HEIGHT; ++y)
        for (int x = 0; x < GVRAM_WIDTH; ++x) {
            const std::uint8_t* p = back.at(x, y);
            std::array<std::uint8_t, 3> got = {p[0], p[1], p[2]};
            // Drawn goes by index and not by colour, so the one screenshot in screen colours
            // serves for print too.
            if (shot.at(x, y) != 0) {
                ++a.drawn;
                a.same += got == (print ? black : colour_of(x, y));
            } else if (got != background) {
                ++a.extra;
                // The order matters: stray grows only when nothing drawn is near, and the old
                // value is 0 just once, for the first stray pixel.
                if (!drawn_near(x, y) && a.stray++ == 0) {
                    a.stray_x = x;
                    a.stray_y = y;
                }
            }
        }
    return a;
}

class FlareplotVectorTest : public ::testing::TestWithParam<GraphCase> {};

// The PNG, the PDF and the SVG of one graph, each from its own batch run:
// the PDF and the SVG drawn back at 640 x 400 without smoothing agree with
// the PNG, in the screen's colours and in print colours.
TEST_P(FlareplotVectorTest, DrawnBackAgreesWithTheScreenshot) {
    // Both renderers are probed before the first run, since a skip leaves the whole test.
    for (const Renderer& r : renderers)
        if (!tool_at_hand(r.probe))
            GTEST_SKIP() << r.name << " renderer not at hand";
    const GraphCase& c = GetParam();
    TempDir dir;
    ProgramRun run = plot_sample(dir, c, "graph.png");
    ASSERT_EQ(run.status, 0) << run.err;
    IndexedPng shot = read_indexed_png(dir.file("graph.png"));
    ASSERT_TRUE(shot.ok && shot.width == 640 && shot.height == 400);
    for (bool print : {false, true})
        for (const Renderer& r : renderers) {
            std::string name = std::string(print ? "print" : "graph") + r.extension;
            run = plot_sample(dir, c, name,
                              {{"PC98_SCREENSHOT_COLOURS", print ? "print" : "screen"}});
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err.find("screenshot written: " + name + "\n") != std::string::npos, true)
                << run.err;
            // The whole name is kept, so "graph.pdf" gives "graph.pdf.png" and the SVG does not
            // overwrite it; the ".png" is also what the pdftoppm command cuts off.
            std::string png = dir.file(name + ".png"), out;
            ASSERT_TRUE(command_output(r.command(dir.file(name), png), out)) << out;
            RgbPicture back = read_rgb_png(png);
            ASSERT_TRUE(back.ok && back.width == 640 && back.height == 400) << name;
            Agreement a = compare_with_screenshot(back, shot, print);
            std::printf("kind %d%s, %s: %ld of %ld drawn pixels in their colour (%.2f %%), "
                        "%ld more drawn beside them, %ld stray\n",
                        c.kind, c.mean ? " with the mean" : "", name.c_str(), a.same, a.drawn,
                        100.0 * a.same / a.drawn, a.extra, a.stray);
            ASSERT_GT(a.drawn, 1000) << name;
            EXPECT_GE(a.same * 100, a.drawn * 99) << name;
            EXPECT_EQ(a.stray, 0) << name << ": the first at " << a.stray_x << ", " << a.stray_y;
        }
}

// The PDF's characters are text: the date, the times and the axis labels.
TEST_P(FlareplotVectorTest, PdfGivesTheLabels) {
    if (!tool_at_hand("pdftotext -v"))
        GTEST_SKIP() << "pdftotext not at hand";
    TempDir dir;
    ProgramRun run = plot_sample(dir, GetParam(), "graph.pdf");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string text;
    ASSERT_TRUE(command_output("pdftotext '" + dir.file("graph.pdf") + "' -", text)) << text;
    for (const char* label : {"07/15/89", "10:00:01", "time(min)", "120", GetParam().title})
        EXPECT_NE(text.find(label), std::string::npos) << label << " in\n" << text;
}

std::vector<GraphCase> graph_cases() {
    const char* titles[] = {"Apparent Flare Area",
                            "Total Flare Brightness/L-Intensity",
                            "Central-Intensity",
                            "Local-Intensity",
                            "Local-Intensity/Central-Intensity",
                            "C-I",
                            "Center-Y"};
    // Kind k has its label at titles[k - 1], so the order of the list matters: kind 7 takes
    // "Center-Y". Seven kinds with and without the mean make 14 cases.
    std::vector<GraphCase> cases;
    for (int kind = 1; kind <= 7; ++kind)
        for (bool mean : {false, true})
            cases.push_back({kind, mean, titles[kind - 1]});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, FlareplotVectorTest, ::testing::ValuesIn(graph_cases()),
                         graph_case_name);

// A colour setting that is neither is refused before the first question.
TEST(FlareplotVector, AColourSettingOfNeitherIsRefused) {
    TempDir dir;
    ProgramRun run =
        plot_sample(dir, {1, false, ""}, "graph.pdf", {{"PC98_SCREENSHOT_COLOURS", "grey"}});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "flareplot: PC98_SCREENSHOT_COLOURS: 'grey' is not screen or print\n");
}

TEST_F(GfxTest, PdfCharactersAreText) {
    if (!tool_at_hand("pdftotext -v"))
        GTEST_SKIP() << "pdftotext not at hand";
    VectorPicture picture;
    Both both(picture);
    draw_graph(both);
    TempDir dir;
    std::string pdf = dir.file("graph.pdf"), why, text;
    ASSERT_TRUE(
        vector_picture_write_pdf(picture, pdf.c_str(), vector_options_from_screen(false), why))
        << why;
    ASSERT_TRUE(command_output("pdftotext '" + pdf + "' -", text)) << text;
    // The last label is the UTF-8 of the character that draw_graph places by its two-byte code
    // 0x2422.
    for (const char* label :
         {"TIME (UT)", "10:00", "14:00", "1.5E-6", "1989/07/15 FLARE", "\xE3\x81\x82"})
        EXPECT_NE(text.find(label), std::string::npos) << label << " in\n" << text;
}

TEST(VectorPicture, AClearStartsThePictureAgain) {
    VectorPicture picture;
    vector_record_line(&picture, 0, 0, 10, 10, 7, 0xFFFF);
    vector_record_clear(&picture);
    // 18 is 16 + 2, and 18 & 15 leaves 2.
    vector_record_point(&picture, 3, 4, 18);
    ASSERT_EQ(picture.operations.size(), 1u);
    EXPECT_EQ(picture.operations[0].kind, VECTOR_POINT);
    EXPECT_EQ(picture.operations[0].colour, 2) << "only the low four bits reach the planes";
}

TEST(VectorPicture, AFailedWriteLeavesThePath) {
    TempDir dir;
    std::string why;
    VectorPicture picture;
    std::string missing = dir.file("no/such/graph.svg");
    EXPECT_FALSE(vector_picture_write_svg(picture, missing.c_str(), VectorOptions{}, why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(file_exists(missing));
}

// The line walk gives the pixels that the library sets, style and all.
struct WalkCase {
    int x0, y0, x1, y1;
    std::uint16_t style;
};

class LineWalkTest : public GfxTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(LineWalkTest, SetsThePixelsTheLibrarySets) {
    const WalkCase& c = GetParam();
    // Both sides get the same end points and style. No colour is set, so the fixture has to leave
    // one other than 0 for the library's pixels to show.
    gfx_set_line_style(c.style);
    gfx_move_to(static_cast<std::int16_t>(c.x0), static_cast<std::int16_t>(c.y0));
    gfx_line_to(static_cast<std::int16_t>(c.x1), static_cast<std::int16_t>(c.y1));
    std::vector<LinePixel> pixels;
    vector_line_pixels(c.x0, c.y0, c.x1, c.y1, c.style, pixels);
    std::vector<std::uint8_t> walked(GVRAM_WIDTH * GVRAM_HEIGHT);
    // The walk may list unlit pixels and pixels off the screen, and both are dropped here. Without
    // the range test a line from (-40, -30) could index outside walked.
    for (const LinePixel& p : pixels)
        if (p.lit && p.x >= 0 && p.y >= 0 && p.x < GVRAM_WIDTH && p.y < GVRAM_HEIGHT)
            walked[p.y * GVRAM_WIDTH + p.x] = 1;
    // ASSERT ends at the first difference, instead of reporting up to 256000 of them.
    for (int y = 0; y < GVRAM_HEIGHT; ++y)
        for (int x = 0; x < GVRAM_WIDTH; ++x)
            ASSERT_EQ(walked[y * GVRAM_WIDTH + x], pixel(x, y) != 0) << "pixel " << x << ", " << y;
}

// Several lines come in both directions, which shows whether the walk starts the mask from the
// same end as the library. Two leave the screen, and the line from (7, 7) to itself has only the
// top bit set, so the two sides have to agree on which bit comes first.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineWalkTest,
    ::testing::Values(WalkCase{10, 10, 300, 10, 0xCCCC}, WalkCase{300, 12, 10, 12, 0xF6F6},
                      WalkCase{20, 5, 20, 390, 0xF6F6}, WalkCase{22, 390, 22, 5, 0xCCCC},
                      WalkCase{0, 0, 639, 399, 0xF6F6}, WalkCase{639, 0, 0, 399, 0x0001},
                      WalkCase{5, 300, 600, 290, 0xF00F}, WalkCase{600, 290, 5, 300, 0xF00F},
                      WalkCase{100, 10, 130, 390, 0xCCCC}, WalkCase{130, 390, 100, 10, 0xCCCC},
                      WalkCase{50, 50, 150, 150, 0x0F0F}, WalkCase{150, 50, 50, 150, 0x0F0F},
                      WalkCase{-40, -30, 700, 420, 0xCCCC}, WalkCase{-5, 200, 10, -300, 0xF6F6},
                      WalkCase{7, 7, 7, 7, 0x8000}, WalkCase{3, 3, 9, 6, 0xFFFF}));

// The text of the character generator's codes.
struct TextCase {
    std::uint16_t code;
    const char* utf8;
};

class CgromTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(CgromTextTest, IsTheCodePagesCharacter) {
    EXPECT_EQ(cgrom_text(GetParam().code), GetParam().utf8);
}

// Control codes give empty text, 0xB1 gives half-width katakana in UTF-8, and 0x5C gives a
// backslash, not a yen sign.
INSTANTIATE_TEST_SUITE_P(Codes, CgromTextTest,
                         ::testing::Values(TextCase{'A', "A"}, TextCase{' ', " "},
                                           TextCase{0x5C, "\\"}, TextCase{0xB1, "\xEF\xBD\xB1"},
                                           TextCase{0x2422, "\xE3\x81\x82"},
                                           TextCase{0x2C24, "\xE2\x94\x80"}, TextCase{0x01, ""},
                                           TextCase{0x7F, ""}, TextCase{0x2121, "\xE3\x80\x80"}));

TEST(CgromText, ShiftJisOfEveryJisCodeLeadsBack) {
    // 0x21 to 0x7E is 94 values, so 94 x 94 = 8836 codes go there and back; two codes sharing a
    // Shift JIS pair could not both come back.
    for (unsigned row = 0x21; row <= 0x7E; ++row)
        for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
            auto code = static_cast<std::uint16_t>(row << 8 | cell);
            std::uint8_t lead, trail;
            ASSERT_TRUE(cgrom_jis_to_sjis(code, &lead, &trail));
            ASSERT_EQ(cgrom_sjis_to_jis(lead, trail), code) << std::hex << code;
        }
    std::uint8_t lead, trail;
    // 0x2120 has a cell one below the first, and 0x41 has row 0, so neither is a two-byte code.
    EXPECT_FALSE(cgrom_jis_to_sjis(0x2120, &lead, &trail));
    EXPECT_FALSE(cgrom_jis_to_sjis(0x41, &lead, &trail));
}

} // namespace
