// The two monitors that keep the device's clock and uptime running between
// the device's own updates, and feed them to the convertors
// (core/convert/device.h). The resource object [24, 2] gives "Uptime" (and
// "jiffies" when its type has them), the clock object [24, 0] "Time", "Date"
// and "GMT Offset". Platform-free; GUI thread only.
#pragma once

#include <stdint.h>

class IObject;

namespace zq {
class message;
}

// The device paths of the clock and the resource object, ended by 0xFFFFFFFF.
extern unsigned const kClockPath[3];
extern unsigned const kResourcePath[3];
// The clock's notice: its time changed (also the value of the subscription).
constexpr unsigned kClockNotice = 0x60001;
// One tick of the local stand-in for the device's clock.
constexpr unsigned kClockTickMs = 1000;
// After this many local ticks the uptime monitor asks the device again.
constexpr unsigned kUptimeRefreshTicks = 60;
// Changes of the resource object read before the uptime monitor ticks alone.
constexpr unsigned kUptimeChangesRead = 4;

// Replaces the monitors (either object may be null: no monitor for it).
void startClockMonitors(IObject* resources, IObject* clock);
// Drops both monitors; every clock reading goes back to 0.
void stopClockMonitors();
// Asks the device, through the global handler without a reply, to notice
// the program when the clock's time changes.
void subscribeToClock();
// True when request is the clock's notice (from [24, 0], command 0x60001);
// the clock monitor then reads the clock object again.
bool clockNoticeArrived(zq::message const& request);
