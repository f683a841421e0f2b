// A device's settings read from the environment as a program's start reads
// them.
#pragma once

#include "flareplot/dialogue/answers.h"

#include "platform/util/device.h"

#include <cstdlib>
#include <string>

struct SettingsOutcome {
    bool ok;
    std::string failed; // the variable refused
    std::string why;
    // The program's record that the reads took, one of the test's own, as a
    // program's start hands its own: flareplot's devices read into it, the
    // stand-ins keep what they read in the machine.
    FlareplotProgram program{};
};

// From a source of the test's own instead of the environment.
inline SettingsOutcome read_device_settings(const Device& device, const SettingSource& source) {
    SettingsOutcome outcome;
    outcome.ok = settings_read(device.settings, device.setting_count, source, outcome.failed,
                               outcome.why, &outcome.program);
    return outcome;
}

// A source without the settings of any device: only the host's variables
// that the devices read beside their own (PATH, TMPDIR), as the test runs.
inline SettingSource host_settings() {
    SettingSource source;
    for (const char* name : {"PATH", "TMPDIR"})
        if (const char* value = std::getenv(name))
            source.set(name, value);
    return source;
}

inline SettingsOutcome read_device_settings(const Device& device) {
    SettingsOutcome outcome;
    outcome.ok = settings_read(device.settings, device.setting_count, outcome.failed, outcome.why,
                               &outcome.program);
    return outcome;
}
