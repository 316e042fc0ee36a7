// Fuzzes the big-number, rate and time kinds with device messages: the first
// eight bytes of an input are the device clock's uptime and date and the
// milliseconds between two reads, the rest is a message read into one object
// twice; every value then writes its text, whatever the device sent.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/message.h"
#include "core/timer.h"
#include "fuzz/check.h"
#include "gen/deviceclock.h"
#include "gen/reader.h"
#include "gen/slots/plainscreen.h"
#include "gen/type/packer.h"
#include "gen/type/slot.h"
#include "gen/type/type.h"

namespace {

char const kType[] = "{name:'Row',path:[9,1],c:["
                     "{type:'number',name:'packets',id:'u1'},"
                     "{type:'bignumber',name:'bytes',id:'q2'},"
                     "{type:'bigbytes',name:'total',id:'Q3'},"
                     "{type:'bigdecimal',name:'errors',id:'q4'},"
                     "{type:'bigbitrate',name:'speed',id:'q5'},"
                     "{type:'bigunit',name:'unit',id:'q6'},"
                     "{type:'changerate',name:'pps',value:'packets'},"
                     "{type:'bigchangerate',name:'bps',value:'bytes'},"
                     "{type:'bigbitchangerate',name:'bits',value:'bytes',scale:3},"
                     "{type:'changerate',name:'wide',value:'bytes'},"
                     "{type:'date',name:'date',id:'u7'},"
                     "{type:'dateandtime',name:'when',id:'u8',tz:1},"
                     "{type:'dateandtime',name:'since',id:'u9',timeid:'ua',relative:1,scale:100},"
                     "{type:'clockdate',name:'day',id:'ub'},"
                     "{type:'clocktime',name:'time',id:'uc'},"
                     "{type:'timezone',name:'zone',id:'ud'},"
                     "{type:'interval',name:'every',id:'ue',scale:1000},"
                     "{type:'age',name:'age',id:'uf',scale:7}]}";

// A clock the input moves; no timer ever fires.
struct Clock : ITimers {
    unsigned addTimer(unsigned, EventListener*, void*, bool) override { return 1; }
    void removeTimer(EventListener*, void*) override {}
    void removeTimerByID(unsigned) override {}
    bool hasTimer(EventListener*, void*) override { return false; }
    uint64_t now() override { return ms; }
    uint64_t ms = 1;
};

CType* type()
{
    static CType* t = [] {
        CType* made = new CType;
        JSNodeReader reader;
        reader.feed(kType, uint32_t(sizeof kType - 1));
        made->read(reader.finish());
        made->resolve();
        return made;
    }();
    return t;
}

uint32_t word(uint8_t const* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// The program's start-up, as far as reading a description needs it.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startWithoutWindows();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 8 || size > 0x10000)
        return 0;
    static Clock clock;
    installTimers(&clock);
    DeviceClockReading reading;
    reading.uptime = word(data);
    reading.date = word(data + 4) & ~0xFFFFu;
    reading.timeOfDay = word(data + 4) & 0xFFFFu;
    reading.gmtOffset = int32_t(word(data + 4)) >> 16;
    setDeviceClock(reading);
    zq::message in;
    in.unflatten(data + 8, unsigned(size - 8));
    CType* t = type();
    Reference<IObject> a = t->createObject();
    t->packer->unpack(in, a.get());
    clock.ms += data[1] * 16u;
    t->packer->unpack(in, a.get());
    Reference<IObject> b = t->createObject();
    for (Slot* s : t->slots) {
        s->copy(b.get(), a.get());
        string shown = s->valueText(a.get());
        check(shown == s->valueText(b.get()));
    }
    zq::message out;
    t->packer->pack(out, a.get());
    installTimers(nullptr);
    resetDeviceClock();
    return 0;
}
