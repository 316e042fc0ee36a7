// The device's clock and the display settings that convertors read. The main
// window owns them; until it does, they are plain settable values here (the
// tests set them too). All on the GUI thread.
#pragma once

#include <stdint.h>

class INotifier;

// Device uptime in seconds.
uint32_t getUptime();
void setUptime(uint32_t seconds);
// The device clock: time of day in seconds, and the date in seconds since
// 1970-01-01 at midnight. Zero while unknown.
uint32_t getClockTime();
uint32_t getClockDate();
void setClock(uint32_t date, uint32_t timeOfDay);
// The device clock's "GMT Offset" in seconds.
int32_t getGmtOffset();
void setGmtOffset(int32_t seconds);
// The device's "jiffies" (hundredths of a second since boot), for devices
// whose resource type has them; they then stand in for the uptime.
bool hasJiffies();
uint32_t getJiffies();
void setJiffies(bool has, uint32_t jiffies);
// The device's boot time in hundredths of a second since 1970, from its
// clock and its jiffies (or uptime). The first result is kept and replaced
// (with a log line) only when a new computation differs by more than 200; 0
// while the clock or the uptime is unknown.
uint64_t updateBootTime();
// Forgets the clock, uptime, offset and kept boot time (a new session).
void resetDeviceClock();

// "Hide Passwords".
bool getHidePasswords();
// Fires the notifier when the setting changes.
void setHidePasswords(bool hide);
INotifier* getHidePasswordsNotifier();
