// The hard copy's handshake against a scripted printer port: this file
// provides the port functions in place of the 8255 stand-in.
#include "flareplot/hard_copy.h"
#include "platform/gvram.h"
#include "platform/i8255.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct ScriptedPort {
    int busy_reads_per_byte = 0; // status reads that find the printer busy, each byte
    int bytes_before_stall = -1; // after this many bytes the printer stays busy; -1 never
    int busy_reads_to_timeout = 1000;
    int busy_left = 0;
    int stalled_reads = 0;
    int strobes = 0;
    int timeout_answers = 0;
    std::vector<PortAccess> trace;
};

ScriptedPort scripted;

} // namespace

std::uint8_t port_in(std::uint16_t port) {
    std::uint8_t value = 0xFF;
    if (port == 0x42) {
        bool stalled =
            scripted.bytes_before_stall >= 0 && scripted.strobes >= scripted.bytes_before_stall;
        if (stalled) {
            ++scripted.stalled_reads;
            value = 0x00;
        } else if (scripted.busy_left > 0) {
            --scripted.busy_left;
            value = 0x00;
        } else {
            value = 0x04;
        }
    }
    scripted.trace.push_back({port, false, value});
    return value;
}

void port_out(std::uint16_t port, std::uint8_t value) {
    scripted.trace.push_back({port, true, value});
    if (port == 0x46 && value == 0x0E) {
        ++scripted.strobes;
        scripted.busy_left = scripted.busy_reads_per_byte;
    }
}

bool printer_port_timed_out() {
    if (scripted.stalled_reads < scripted.busy_reads_to_timeout)
        return false;
    ++scripted.timeout_answers;
    scripted.stalled_reads = 0;
    return true;
}

void port_trace(std::vector<PortAccess>*) {}

namespace {

class Handshake : public ::testing::Test {
  protected:
    void SetUp() override {
        scripted = ScriptedPort{};
        std::memset(gvram.plane, 0, sizeof gvram.plane);
    }
};

TEST_F(Handshake, EachByteWaitsForReadyThenDataAndOnePulse) {
    scripted.busy_reads_per_byte = 3;
    scripted.busy_left = 2;
    printer_put_byte(0x155);
    printer_put_byte(0x0A);
    const std::vector<PortAccess> expected = {
        {0x42, false, 0x00}, {0x42, false, 0x00}, {0x42, false, 0x04}, {0x40, true, 0x55},
        {0x46, true, 0x0E},  {0x46, true, 0x0F},  {0x42, false, 0x00}, {0x42, false, 0x00},
        {0x42, false, 0x00}, {0x42, false, 0x04}, {0x40, true, 0x0A},  {0x46, true, 0x0E},
        {0x46, true, 0x0F}};
    EXPECT_EQ(scripted.trace, expected);
}

TEST_F(Handshake, CopyUsesOnlyTheThreePrinterPorts) {
    hard_copy_screen();
    EXPECT_EQ(scripted.strobes, 32650);
    EXPECT_EQ(scripted.trace.size(), 4u * 32650);
    for (const PortAccess& a : scripted.trace)
        EXPECT_TRUE(a.port == 0x40 || a.port == 0x42 || a.port == 0x46);
}

// A printer that stops: the copy ends with the time-out, and a later copy
// tries again from its start.
TEST_F(Handshake, TimeOutEndsTheCopyAndTheNextCopyStartsAfresh) {
    scripted.bytes_before_stall = 1000;
    scripted.busy_reads_to_timeout = 5;
    hard_copy_screen();
    EXPECT_EQ(scripted.strobes, 1000);
    EXPECT_EQ(scripted.timeout_answers, 1);
    EXPECT_EQ(scripted.trace.back(), (PortAccess{0x42, false, 0x00}));
    EXPECT_EQ(scripted.stalled_reads, 0);

    // The printer takes bytes again: the next copy is whole.
    scripted.bytes_before_stall = -1;
    scripted.trace.clear();
    scripted.strobes = 0;
    hard_copy_screen();
    EXPECT_EQ(scripted.strobes, 32650);
    ASSERT_GE(scripted.trace.size(), 2u);
    EXPECT_EQ(scripted.trace[1], (PortAccess{0x40, true, 0x1B}));
    EXPECT_EQ(scripted.trace[1 + 4 * 1], (PortAccess{0x40, true, 'T'}));
}

TEST_F(Handshake, PutStringStopsAtTheFirstByteNotTaken) {
    scripted.bytes_before_stall = 2;
    scripted.busy_reads_to_timeout = 3;
    printer_put_string("ABCDE");
    EXPECT_EQ(scripted.strobes, 2);
    EXPECT_EQ(scripted.timeout_answers, 1);
}

} // namespace
