// A stand-in as a program's start and end see it: the settings it reads, what
// it does once they are read, and how it completes what it holds at the end.
#pragma once

#include "platform/util/settings.h"

#include <cstddef>

struct Device {
    const Setting* settings;
    std::size_t setting_count;
    // After every setting is read: what the device does before the program
    // begins (null: nothing).
    void (*start)();
    // At the end: completes what it holds; false when it failed (null:
    // nothing to do).
    bool (*finish)();
};
