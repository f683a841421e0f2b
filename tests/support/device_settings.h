// A device's settings read from the environment as a program's start reads
// them.
#pragma once

#include "platform/util/device.h"

#include <string>

struct SettingsOutcome {
    bool ok;
    std::string failed; // the variable refused
    std::string why;
};

inline SettingsOutcome read_device_settings(const Device& device) {
    SettingsOutcome outcome;
    outcome.ok = settings_read(device.settings, device.setting_count, outcome.failed, outcome.why);
    return outcome;
}
