/*
 * Moves separate clock readings into one struct and back, resetting before setting.
 */
#include "gen/deviceclock.h"

#include "core/timer.h"

DeviceClockReading deviceClock()
{
    DeviceClockReading r;
    r.uptime = getUptime();
    r.date = getClockDate();
    r.timeOfDay = getClockTime();
    r.gmtOffset = getGmtOffset();
    r.hasJiffies = hasJiffies();
    r.jiffies = getJiffies();
    return r;
}

void setDeviceClock(DeviceClockReading const& reading)
{
    resetDeviceClock();
    setUptime(reading.uptime);
    setClock(reading.date, reading.timeOfDay);
    setGmtOffset(reading.gmtOffset);
    setJiffies(reading.hasJiffies, reading.jiffies);
}

// Wraps after about 49.7 days; unsigned differences survive it: 5 - 0xFFFFFFFB gives 10.
uint32_t tickCount() { return uint32_t(timerNow()); }
