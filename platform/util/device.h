// A stand-in as a program's start and end see it: the settings it reads, what
// it does once they are read, and how it completes what it holds at the end.
#pragma once

#include "platform/util/settings.h"

#include <cstddef>

// Each callback takes the context the program started with: the program's
// own record (ProgramInfo::user), where a device of the program keeps what
// its settings said; the stand-ins keep theirs in the machine and ignore it.
struct Device {
    const Setting* settings;
    std::size_t setting_count;
    // After every setting is read: what the device does before the program
    // begins (null: nothing).
    void (*start)(void* context);
    // At the end: completes what it holds; false when it failed (null:
    // nothing to do).
    bool (*finish)(void* context);
};
