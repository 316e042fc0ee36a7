// The device's clock as the description kinds read it: its uptime, date,
// time of day and GMT offset, and the local tick count that rates sample.
//
// The readings are settable until the main window's clock monitors feed them;
// they live with the convertors (core/convert/device.h) so that ages, dates
// and kinds all read one clock. The tick count comes from the installed
// timers (core/timer.h), so a test that installs virtual timers moves it.
#pragma once

#include <stdint.h>

#include "core/convert/device.h"

// One reading of the device's clock, all fields at once.
struct DeviceClockReading {
    uint32_t uptime = 0;     // seconds since the device started
    uint32_t date = 0;       // seconds since 1970-01-01, at midnight
    uint32_t timeOfDay = 0;  // seconds since midnight
    int32_t gmtOffset = 0;   // seconds east of universal time
    bool hasJiffies = false;
    uint32_t jiffies = 0;  // hundredths of a second since the device started
};

DeviceClockReading deviceClock();
// Replaces every reading (the kept boot time is recomputed on next use).
void setDeviceClock(DeviceClockReading const& reading);

// Milliseconds of the local monotonic clock, wrapping at 32 bits: the time
// base of rate samples. Differences of two ticks are taken unsigned.
uint32_t tickCount();
