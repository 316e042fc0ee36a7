// The device's yardstick for the table benchmarks: a reader that logs in,
// follows the simulator's big table under the same credit rule as an object
// map, deciphers and reads every notification and drops its elements (only their ids are kept, to tell when
// every object has come). No map, no window: what the device takes to send the table to a client that keeps
// up, measured in the same run as the program (tools/benchmarks/ table_window_device.py and objmap_device.py
// alternate the two).
//
// Usage: bench_win_bare_reader port=N password=TEXT [rows=100000] [ack=1]
// "OPEN" and "OPENED" on standard output mark the stream's ends (with ack=1
// each waits for the driver's line on standard input); the figures
// go to standard error as "key value" lines: open_full_ms (from the subscribe
// to the last element read), open_cpu_ms (this thread's CPU time over it) and
// objects. Without port= (tools/bench-win) it only says so.
#include <stdio.h>

#include <unordered_set>

#include "api/connection/handler.h"
#include "api/connection/win/platform.h"
#include "qaw/platform/sockets.h"
#include "api/container/objectmapimpl.h"
#include "tests/api/win/devsim_rows.h"
#include "tests/support/program_start.h"
#include "tools/benchmarks/win_bench.h"

namespace {

using bench::now;
using bench::option;
using bench::threadCpu;
using namespace devsimRows;

unsigned const kBigPath[] = {40, 3, kPathEnd};

class Reader {
public:
    explicit Reader(unsigned rows) : handler(createHandler(nullptr, kAnyHandlerId)) { seen.reserve(rows); }

    void start()
    {
        listener = newMemberListener(this, &Reader::onNotify);
        zq::message msg;
        msg.set(objmap::kSelectorField, objmap::kDefaultSelector);
        msg.set(objmap::kCreditField, objmap::kCredit);
        msg.set(objmap::kStreamField, true);
        credit = objmap::kCredit;
        handler->subscribe(listener, kBigPath, msg);
    }

    void stop()
    {
        zq::message msg;
        msg.set(objmap::kStreamField, true);
        handler->unsubscribe(listener, kBigPath, msg);
        handler->close();
    }

    unsigned got = 0;  // distinct objects read

private:
    // Reads each element in place and drops it; gives back the credit used
    // as the object map does, so that the device sends as it would to one.
    void onNotify(IEvent* event)
    {
        zq::message const& msg = static_cast<MessageEvent*>(event)->getMessageRef();
        if (!msg.has(zq::STD_OBJS))
            return;
        RecordWalker walker(msg, zq::STD_OBJS.key());
        RecordView view;
        unsigned n = 0;
        while (walker.next(view)) {
            ++n;
            // Under a flood an object already read may come again.
            if (seen.insert(view.getU32(zq::STD_ID.key(), kNoKey)).second)
                ++got;
        }
        credit = n >= credit ? 0 : credit - n;
        if (credit < objmap::kCreditLow) {
            zq::message top;
            top.set(objmap::kCreditField, objmap::kCredit - credit);
            credit = objmap::kCredit;
            handler->sendCmd(objmap::kCreditCommand, kBigPath, top);
        }
    }

    Reference<Handler> handler;
    Reference<EventListener> listener;
    std::unordered_set<unsigned> seen;
    unsigned credit = 0;
};

void print(char const* key, double value) { fprintf(stderr, "%s %.3f\n", key, value); }

}  // namespace

int main(int argc, char** argv)
{
    startTestProgram();
    unsigned port = option(argc, argv, "port", 0);
    if (!port) {
        fprintf(stderr, "needs a simulator with the big table: tools/benchmarks/table_window_device.py\n");
        return 0;
    }
    unsigned rows = option(argc, argv, "rows", 100000);
    Session session;
    if (!session.open(port, textOption(argc, argv, "password"), 30000)) {
        line("LOGIN failed");
        return 1;
    }
    bool ack = option(argc, argv, "ack", 0) != 0;
    Reader reader(rows);
    mark("OPEN", ack);
    double t0 = now();
    double c0 = threadCpu();
    reader.start();
    while (reader.got < rows && now() - t0 < 600)
        pump(100);
    double full = now() - t0;
    double cpu = threadCpu() - c0;
    mark("OPENED", ack);
    print("open_full_ms", full * 1e3);
    print("open_cpu_ms", cpu * 1e3);
    print("objects", reader.got);
    fflush(stderr);
    reader.stop();
    session.close();
    line("END");
    return reader.got >= rows ? 0 : 1;
}
