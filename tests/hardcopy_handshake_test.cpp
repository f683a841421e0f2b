// The hard copy's handshake against a scripted printer port put on the I/O
// ports in place of the printer interface.
#include "flareplot/plot/hard_copy.h"
#include "platform/graphics/gvram.h"
#include "platform/printer/printer_port.h"
#include "platform/program/machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct PortAccess {
    std::uint16_t port;
    bool write;
    std::uint8_t value;
    bool operator==(const PortAccess&) const = default;
};

struct ScriptedPort {
    int busy_reads_per_byte = 0; // status reads that find the printer busy, each byte
    int bytes_before_stall = -1; // after this many bytes the printer stays busy; -1 never
    int stall_reads = 0;         // how many reads the stall lasts; it then reads ready again
    int busy_left = 0;
    int stalled_reads = 0;
    int strobes = 0;
    std::vector<PortAccess> trace;
};

std::uint8_t scripted_in(void* user, std::uint16_t port) {
    auto& scripted = *static_cast<ScriptedPort*>(user);
    std::uint8_t value = 0xFF;
    if (port == 0x42) {
        bool stalled = scripted.bytes_before_stall >= 0 &&
                       scripted.strobes >= scripted.bytes_before_stall &&
                       scripted.stalled_reads < scripted.stall_reads;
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

void scripted_out(void* user, std::uint16_t port, std::uint8_t value) {
    auto& scripted = *static_cast<ScriptedPort*>(user);
    scripted.trace.push_back({port, true, value});
    if (port == 0x46 && value == 0x0E) {
        ++scripted.strobes;
        scripted.busy_left = scripted.busy_reads_per_byte;
    }
}

class Handshake : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(machine.gvram.plane, 0, sizeof machine.gvram.plane);
        IoPortsDesc desc = {scripted_in, scripted_out, &scripted};
        io_ports_connect(&desc);
    }
    void TearDown() override { io_ports_connect(nullptr); }
    ScriptedPort scripted;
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

// A printer that stops for a while: the handshake has no time-out of its own
// (how long a printer may stay busy is the printer device's matter), it
// reads the status until the printer is ready again and loses no byte.
TEST_F(Handshake, BusyPrinterIsWaitedForAndNoByteIsLost) {
    scripted.bytes_before_stall = 1000;
    scripted.stall_reads = 5000;
    hard_copy_screen();
    EXPECT_EQ(scripted.stalled_reads, 5000);
    EXPECT_EQ(scripted.strobes, 32650);
    EXPECT_EQ(scripted.trace.back(), (PortAccess{0x46, true, 0x0F}));
}

TEST_F(Handshake, PutStringSendsEveryByteOnce) {
    scripted.busy_reads_per_byte = 2;
    printer_put_string("ABCDE");
    EXPECT_EQ(scripted.strobes, 5);
    std::string sent;
    for (const PortAccess& a : scripted.trace)
        if (a.port == 0x40)
            sent += static_cast<char>(a.value);
    EXPECT_EQ(sent, "ABCDE");
}

} // namespace
