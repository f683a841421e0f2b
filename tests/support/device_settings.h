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

// From a source of the test's own instead of the environment.
inline SettingsOutcome read_device_settings(const Device& device, const SettingSource& source) {
    SettingsOutcome outcome;
    outcome.ok =
        settings_read(device.settings, device.setting_count, source, outcome.failed, outcome.why);
    return outcome;
}

inline SettingsOutcome read_device_settings(const Device& device) {
    SettingsOutcome outcome;
    outcome.ok = settings_read(device.settings, device.setting_count, outcome.failed, outcome.why);
    return outcome;
}
