// A clean graphics memory and library state for each graphics test.
#pragma once

#include "flareplot/gfx/gfx.h"
#include "platform/graphics/gvram.h"
#include "platform/program/machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

class GfxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gfx_init(&state);
        std::memset(&machine.gvram, 0, sizeof machine.gvram);
        machine.gvram.fourth_plane = true;
        ASSERT_NE(gfx_set_video_mode(0x55), 0);
    }
    void TearDown() override {
        gfx_set_video_mode(-1);
        gfx_init(nullptr);
    }
    GfxState state;
};

inline int pixel(int x, int y) {
    return gvram_pixel(x, y);
}

// The pixels of row y from x0 to x1: '1' lit (any colour but 0), '0' not.
inline std::string row_pattern(int y, int x0, int x1) {
    std::string out;
    for (int x = x0; x <= x1; ++x)
        out += pixel(x, y) ? '1' : '0';
    return out;
}

inline std::string column_pattern(int x, int y0, int y1) {
    std::string out;
    for (int y = y0; y <= y1; ++y)
        out += pixel(x, y) ? '1' : '0';
    return out;
}

inline int lit_pixels() {
    int count = 0;
    for (int y = 0; y < GVRAM_HEIGHT; ++y)
        for (int x = 0; x < GVRAM_WIDTH; ++x)
            count += pixel(x, y) != 0;
    return count;
}
