#include "core/convert/device.h"

#include "core/listener.h"
#include "core/stream.h"

namespace {

struct DeviceClock {
    uint32_t uptime = 0;
    uint32_t date = 0;
    uint32_t timeOfDay = 0;
    int32_t gmtOffset = 0;
    uint32_t jiffies = 0;
    bool hasJiffies = false;
    uint64_t bootTime = 0;
    bool hidePasswords = false;
};

DeviceClock clockValues;

class SettingEvent : public IEvent {};

Notifier& hideNotifier()
{
    // Lives for the whole process: secret convertors hold it.
    static Notifier* notifier = [] {
        Notifier* n = new Notifier();
        n->addRef();
        return n;
    }();
    return *notifier;
}

}  // namespace

uint32_t getUptime() { return clockValues.uptime; }
void setUptime(uint32_t seconds) { clockValues.uptime = seconds; }
uint32_t getClockTime() { return clockValues.timeOfDay; }
uint32_t getClockDate() { return clockValues.date; }
void setClock(uint32_t date, uint32_t timeOfDay)
{
    clockValues.date = date;
    clockValues.timeOfDay = timeOfDay;
}
int32_t getGmtOffset() { return clockValues.gmtOffset; }
void setGmtOffset(int32_t seconds) { clockValues.gmtOffset = seconds; }

bool hasJiffies() { return clockValues.hasJiffies; }
uint32_t getJiffies() { return clockValues.jiffies; }
void setJiffies(bool has, uint32_t jiffies)
{
    clockValues.hasJiffies = has;
    clockValues.jiffies = has ? jiffies : 0;
}

uint64_t updateBootTime()
{
    DeviceClock& c = clockValues;
    // The device adds its date and time of day as 32-bit numbers.
    uint32_t seconds = c.date + c.timeOfDay;
    if (c.uptime == 0 || seconds == 0)
        return 0;
    uint64_t now = uint64_t(seconds) * 100;
    uint64_t up = c.hasJiffies ? c.jiffies : uint64_t(c.uptime) * 100;
    // An uptime longer than the clock's age would wrap to a boot time in the
    // far future; such a device booted at the epoch as far as we can tell.
    uint64_t boot = now > up ? now - up : 0;
    if (c.bootTime == 0) {
        c.bootTime = boot;
        return c.bootTime;
    }
    // The whole difference: a jump of a multiple of 2^32 hundredths is a jump.
    uint64_t diff = boot > c.bootTime ? boot - c.bootTime : c.bootTime - boot;
    if (diff > 200) {
        logStream << "INF: updating bootTime " << c.bootTime << " -> " << boot << " diff:" << diff << endl;
        c.bootTime = boot;
    }
    return c.bootTime;
}

void resetDeviceClock()
{
    bool hide = clockValues.hidePasswords;
    clockValues = DeviceClock();
    clockValues.hidePasswords = hide;
}

bool getHidePasswords() { return clockValues.hidePasswords; }

void setHidePasswords(bool hide)
{
    if (hide == clockValues.hidePasswords)
        return;
    clockValues.hidePasswords = hide;
    hideNotifier().notify(new SettingEvent());
}

INotifier* getHidePasswordsNotifier() { return &hideNotifier(); }
