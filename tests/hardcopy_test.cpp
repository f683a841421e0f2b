#include "flareplot/plot/hard_copy.h"
#include "platform/graphics/gvram.h"
#include "platform/printer/printer.h"
#include "platform/printer/printer_port.h"
#include "platform/program/machine.h"
#include "support/device_settings.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

namespace {

constexpr std::size_t STREAM_LENGTH = 32650;
constexpr std::size_t HEAD = 6;      // ESC T16, ESC D
constexpr std::size_t BAND = 408;    // ESC S0400, 400 data bytes, CR LF
constexpr std::size_t BAND_HEAD = 6; // ESC S0400

// The offset in the stream of the data byte of band b (0 is the first
// printed, screen byte column 79) for screen row y.
std::size_t data_byte(int band, int y) {
    return HEAD + band * BAND + BAND_HEAD + y;
}

void set_pixel(int x, int y, int colour) {
    int offset = y * GVRAM_ROW_BYTES + x / 8;
    auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
    for (int p = 0; p < GVRAM_PLANES; ++p) {
        if (colour >> p & 1)
            machine.gvram.plane[p][offset] |= bit;
        else
            machine.gvram.plane[p][offset] &= static_cast<std::uint8_t>(~bit);
    }
}

// The copy of whatever the planes hold, worked out from the picture on the
// paper: dot d (bit d, 0 at the top) of row y in band b is screen pixel
// (8 * (79 - b) + 7 - d, y), printed when any of colour bits 0 to 2 is set.
std::string expected_stream() {
    std::string s = "\x1BT16\x1B"
                    "D";
    for (int band = 0; band < 80; ++band) {
        s += "\x1BS0400";
        for (int y = 0; y < 400; ++y) {
            int byte = 0;
            for (int d = 0; d < 8; ++d)
                if (gvram_pixel(8 * (79 - band) + 7 - d, y) & 7)
                    byte |= 1 << d;
            s += static_cast<char>(byte);
        }
        s += "\r\n";
    }
    s += "\x1B"
         "A\x1BM";
    return s;
}

struct PortAccess {
    std::uint16_t port;
    bool write;
    std::uint8_t value;
    bool operator==(const PortAccess&) const = default;
};

// A printer interface of the test's own on the I/O ports, every access
// recorded on its way through.
struct TracedInterface {
    PrinterInterface interface;
    std::vector<PortAccess>* trace = nullptr;
};

// The interface's printer is the machine's, whose output the test reads.
bool printer_ready(void*, int wait_ms) {
    return prn_ready(wait_ms);
}

void printer_byte(void*, std::uint8_t byte) {
    prn_put_byte(byte);
}

std::uint8_t traced_in(void* user, std::uint16_t port) {
    auto* t = static_cast<TracedInterface*>(user);
    std::uint8_t value = printer_interface_in(&t->interface, port);
    if (t->trace)
        t->trace->push_back({port, false, value});
    return value;
}

void traced_out(void* user, std::uint16_t port, std::uint8_t value) {
    auto* t = static_cast<TracedInterface*>(user);
    if (t->trace)
        t->trace->push_back({port, true, value});
    printer_interface_out(&t->interface, port, value);
}

class HardCopy : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(machine.gvram.plane, 0, sizeof machine.gvram.plane);
        use_printer("file:" + output);
        PrinterLines printer = {printer_ready, printer_byte, nullptr};
        printer_interface_init(&ports.interface, &printer);
        IoPortsDesc desc = {traced_in, traced_out, &ports};
        io_ports_connect(&desc);
    }
    void TearDown() override { io_ports_connect(nullptr); }
    void use_printer(const std::string& destination) {
        SettingSource source = host_settings();
        source.set("PC98_PRINTER", destination);
        SettingsOutcome printer = read_device_settings(printer_device, source);
        ASSERT_TRUE(printer.ok) << printer.why;
    }
    void port_trace(std::vector<PortAccess>* trace) { ports.trace = trace; }
    // The bytes that reached the printer.
    std::string printed() {
        EXPECT_TRUE(prn_finish());
        return file_exists(output) ? read_file(output) : std::string();
    }
    std::string copy() {
        hard_copy_screen();
        return printed();
    }

    TempDir dir;
    std::string output = dir.file("printer.prn");
    TracedInterface ports;
};

TEST_F(HardCopy, EmptyScreenGivesEightyBandsOfZeros) {
    std::string s = copy();
    ASSERT_EQ(s.size(), STREAM_LENGTH);
    EXPECT_EQ(s.substr(0, HEAD), "\x1BT16\x1B"
                                 "D");
    for (int band = 0; band < 80; ++band) {
        std::string b = s.substr(HEAD + band * BAND, BAND);
        EXPECT_EQ(b.substr(0, 6), "\x1BS0400") << "band " << band;
        EXPECT_EQ(b.substr(6, 400), std::string(400, '\0')) << "band " << band;
        EXPECT_EQ(b.substr(406), "\r\n") << "band " << band;
    }
    EXPECT_EQ(s.substr(STREAM_LENGTH - 4), "\x1B"
                                           "A\x1BM");
}

TEST_F(HardCopy, FourthPlaneIsNotRead) {
    std::memset(machine.gvram.plane[3], 0xFF, GVRAM_PLANE_BYTES);
    std::string s = copy();
    std::memset(machine.gvram.plane[3], 0, GVRAM_PLANE_BYTES);
    EXPECT_EQ(s, expected_stream());
    EXPECT_EQ(s.find_first_not_of('\0', data_byte(0, 0)), data_byte(0, 400));
}

struct Dot {
    const char* name;
    int x, y, colour;
    int band, row, value; // the data byte it shows in, and that byte; value 0: no dot
};

void PrintTo(const Dot& d, std::ostream* out) {
    *out << d.name;
}

class OnePixel : public HardCopy, public ::testing::WithParamInterface<Dot> {};

TEST_P(OnePixel, PrintsWhereThePaperShowsIt) {
    const Dot& d = GetParam();
    set_pixel(d.x, d.y, d.colour);
    std::string s = copy();
    ASSERT_EQ(s.size(), STREAM_LENGTH);
    std::string blank = [&] {
        std::memset(machine.gvram.plane, 0, sizeof machine.gvram.plane);
        return expected_stream();
    }();
    blank[data_byte(d.band, d.row)] = static_cast<char>(d.value);
    EXPECT_TRUE(s == blank) << "byte at " << data_byte(d.band, d.row) << " is "
                            << int(static_cast<std::uint8_t>(s[data_byte(d.band, d.row)]));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OnePixel,
    ::testing::Values(Dot{"top_right_is_bit0_of_first_byte", 639, 0, 15, 0, 0, 0x01},
                      Dot{"bottom_left_is_bit7_of_last_byte", 0, 399, 15, 79, 399, 0x80},
                      Dot{"colour8_leaves_no_dot", 100, 200, 8, 67, 200, 0x00},
                      Dot{"colour9_prints", 100, 200, 9, 67, 200, 0x08},
                      Dot{"colour15_prints", 100, 200, 15, 67, 200, 0x08},
                      Dot{"plane0_alone", 7, 5, 1, 79, 5, 0x01},
                      Dot{"plane1_alone", 8, 5, 2, 78, 5, 0x80},
                      Dot{"plane2_alone", 632, 399, 4, 0, 399, 0x80}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HardCopy, WholeScreenTurnsAQuarterAndLeavesTheScreenAsItWas) {
    std::minstd_rand random(7);
    for (auto& plane : machine.gvram.plane)
        for (auto& byte : plane)
            byte = static_cast<std::uint8_t>(random());
    GraphicsMemory before = machine.gvram;
    std::string s = copy();
    EXPECT_EQ(s.size(), STREAM_LENGTH);
    EXPECT_TRUE(s == expected_stream());
    EXPECT_EQ(std::memcmp(before.plane, machine.gvram.plane, sizeof machine.gvram.plane), 0);
}

TEST_F(HardCopy, PutStringAndPutByte) {
    printer_put_string("");
    printer_put_string("AB");
    printer_put_byte(0x1FF); // the low 8 bits only
    printer_put_byte(-1);
    printer_put_string("\x1B"
                       "A");
    EXPECT_EQ(printed(), "AB\xFF\xFF\x1B"
                         "A");
}

TEST_F(HardCopy, OneByteOnThePorts) {
    std::vector<PortAccess> trace;
    port_trace(&trace);
    printer_put_byte(0x41);
    port_trace(nullptr);
    std::vector<PortAccess> expected = {
        {0x42, false, 0x04}, {0x40, true, 0x41}, {0x46, true, 0x0E}, {0x46, true, 0x0F}};
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(printed(), "A");
}

// The 8255 as the printer sees it: the latch goes out when the strobe falls,
// and only then.
TEST_F(HardCopy, ByteReachesThePrinterOnTheStrobesFallingEdge) {
    port_out(0x40, 'a');
    port_out(0x46, 0x0F); // already high: nothing
    port_out(0x46, 0x0C); // another bit of port C
    port_out(0x46, 0x8A); // a mode word
    port_out(0x40, 'b');  // the latch is replaced
    port_out(0x46, 0x0E); // falls: 'b'
    port_out(0x46, 0x0E); // stays low: nothing
    port_out(0x46, 0x0F);
    port_out(0x46, 0x0E); // falls again: 'b' again
    port_out(0x46, 0x0F);
    EXPECT_EQ(port_in(0x42), 0x04);
    EXPECT_EQ(printed(), "bb");
}

// A printer that takes the first bytes and then nothing for a while: the
// status reads busy until it takes bytes again, and no byte is lost.
TEST_F(HardCopy, StatusReadsBusyUntilThePrinterTakesBytes) {
    use_printer("pipe:sleep 0.5; cat > '" + output + "'");
    std::memset(machine.gvram.plane[1], 0x5A, GVRAM_PLANE_BYTES);
    std::vector<PortAccess> trace;
    port_trace(&trace);
    hard_copy_screen();
    port_trace(nullptr);
    std::string s = printed();
    EXPECT_TRUE(s == expected_stream());

    // Every byte: status reads, the last of them ready, then data, strobe low, high.
    std::size_t i = 0, bytes = 0, busy_reads = 0;
    while (i < trace.size()) {
        while (i < trace.size() && trace[i] == PortAccess{0x42, false, 0x00}) {
            ++busy_reads;
            ++i;
        }
        ASSERT_LE(i + 4, trace.size());
        ASSERT_EQ(trace[i], (PortAccess{0x42, false, 0x04})) << "access " << i;
        ASSERT_EQ(trace[i + 1].port, 0x40);
        ASSERT_TRUE(trace[i + 1].write);
        ASSERT_EQ(trace[i + 1].value, static_cast<std::uint8_t>(s[bytes]));
        ASSERT_EQ(trace[i + 2], (PortAccess{0x46, true, 0x0E}));
        ASSERT_EQ(trace[i + 3], (PortAccess{0x46, true, 0x0F}));
        i += 4;
        ++bytes;
    }
    EXPECT_EQ(bytes, STREAM_LENGTH);
    EXPECT_GT(busy_reads, 0u) << "the printer never read busy";
    // Busy reads wait for the printer instead of spinning.
    EXPECT_LT(busy_reads, 100u);
}

// A printer that never takes a byte: after the time-out one line on standard
// error, and the rest of the copy is dropped at once (the device has failed
// and reads ready).
TEST_F(HardCopy, PrinterThatNeverBecomesReadyEndsTheCopy) {
    use_printer("pipe:exec sleep 11 >/dev/null 2>&1");
    // The command starts at the first byte; started before standard error is
    // captured, it holds no copy of the test's own standard error.
    printer_put_byte(0);
    std::vector<PortAccess> trace;
    port_trace(&trace);
    testing::internal::CaptureStderr();
    hard_copy_screen();
    std::string err = testing::internal::GetCapturedStderr();
    port_trace(nullptr);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("not been ready for 10 seconds"), std::string::npos) << err;
    EXPECT_TRUE(prn_failed());
    std::size_t busy_reads = std::count(trace.begin(), trace.end(), PortAccess{0x42, false, 0x00});
    EXPECT_GT(busy_reads, 0u);
    EXPECT_LT(busy_reads, 1000u) << "busy reads wait for the printer instead of spinning";
    std::size_t strobes = std::count(trace.begin(), trace.end(), PortAccess{0x46, true, 0x0E});
    EXPECT_EQ(strobes, STREAM_LENGTH) << "the rest of the copy went to the ports";
    // The command is never waited for here; prn_configure of the next test
    // lets it go.
}

} // namespace
