// Cost of the local services, run as a Windows program (under Wine).
//
// 1. 5,000 managed addresses: the list file opened (command 3) and read
//    into a subscribed object map's worth of GETALL pages (264 round trips
//    through the router and the request queue), wall time per run.
// 2. Saving the 5,000 addresses enciphered under a master password
//    (encode, encipher, temporary file, move into place).
// 3. Neighbour discovery: replies handled per second, each a new neighbour
//    announced to one subscriber, and again for replies about known ones.
//
// Usage: bench_win_localservices [runs=N]   (other key=value options are ignored)
// The figures go to standard error: standard output carries the log lines.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "api/connection/handler.h"
#include "api/connection/win/platform.h"
#include "app/win/datafolder.h"
#include "app/local/addressstore.h"
#include "app/local/win/discovery.h"
#include "app/local/neighbourreply.h"
#include "core/msgnames.h"
#include "qaw/platform/sockets.h"
#include "tests/support/program_start.h"
#include "tools/benchmarks/win_bench.h"

namespace {

using bench::median;
using bench::now;

// Keeps replies in arrival order. The cast is unchecked, so this listener may only be attached
// where the events delivered are MessageEvents.
struct Recorder : EventListener {
    std::vector<zq::message> got;
    void invoke(IEvent* e) override { got.push_back(static_cast<MessageEvent*>(e)->getMessage()); }
};

// Plays the program's side of a local service: requests go out through its own handler, and
// requests sent to that handler are merely counted.
struct Client : IHandlerHooks {
    Reference<Handler> handler = createHandler(this, kAnyHandlerId);
    unsigned notifications = 0;
    void handleRequest(zq::message const&) override { ++notifications; }
    // Turns an asynchronous request into a blocking call by running the message loop until the
    // recorder holds a reply. WM_QUIT also ends the wait, and the result is then an empty message.
    zq::message request(unsigned service, unsigned command, zq::message m = zq::message())
    {
        Reference<Recorder> r = new Recorder;
        unsigned const path[] = {kLocalHop, service, kPathEnd};
        handler->requestCmd(command, path, m, r, 0);
        MSG msg;
        // The reply is tested before GetMessageW, which would otherwise block if requestCmd had
        // already delivered it. The loop has no time limit of its own.
        while (r->got.empty() && GetMessageW(&msg, nullptr, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return r->got.empty() ? zq::message() : r->got[0];
    }
};

// Times opening, paging and saving over one generated list in a temporary folder, which is removed
// at the end.
void benchAddresses(unsigned runs)
{
    string folder = tempFileName();
    // A file of this name would make CreateDirectoryW fail.
    DeleteFileW(widen(folder).c_str());
    CreateDirectoryW(widen(folder).c_str(), nullptr);
    string list = folder + "\\Addresses.cdb";
    {
        vector<zq::message> records;
        for (unsigned i = 0; i < 5000; ++i) {
            char host[32];
            // The index is spread over the last three bytes so that each record gets a distinct
            // address: 4999 ends in 19 and 135.
            snprintf(host, sizeof host, "10.%u.%u.%u", i >> 16, (i >> 8) & 255, i & 255);
            zq::message m;
            m.set(addr::Address, string(host));
            m.set(addr::User, string("admin"));
            m.set(addr::Password, string("secret-password"));
            m.set(addr::Note, string("rack 4, row 2"));
            m.set(addr::Group, string(i % 7 ? "lab" : "core"));
            m.set(addr::SecureMode, true);
            m.set(addr::KeepPassword, true);
            records.push_back(m);
        }
        replaceFile(list, encodeAddressList(records, string(), nullptr));
    }
    Reference<AddressStore> store = new AddressStore;
    Client client;
    client.request(kAddressStoreId, CMD_SUBSCRIBE);
    std::vector<double> loads, saves, opens;
    unsigned pages = 0, objects = 0;
    // There is no warm-up run here: the first run counts too, and the median keeps one slow run
    // from deciding the figure.
    for (unsigned r = 0; r < runs; ++r) {
        // This clock runs until the last page is read, so the load time includes the open time.
        double t0 = now();
        zq::message open;
        open.set(zq::string_id(1), list);
        open.set(zq::string_id(3), string());
        client.request(kAddressStoreId, 3, open);
        opens.push_back(now() - t0);
        pages = objects = 0;
        // The first request carries no id. While a reply has STD_GETALLID, that id goes back in a
        // fresh message to ask for the next page; a reply without it is the last page, and is
        // already counted.
        zq::message req;
        for (;;) {
            zq::message reply = client.request(kAddressStoreId, zq::CMD_GETALL, req);
            ++pages;
            objects += reply.countMessageArray(zq::STD_OBJS);
            if (!reply.has(zq::STD_GETALLID))
                break;
            req = zq::message();
            req.set(zq::STD_GETALLID, reply.get(zq::STD_GETALLID));
        }
        loads.push_back(now() - t0);
        double t1 = now();
        // Called on the store directly, so no round trip is timed. The separate name leaves the
        // list that the next run opens untouched.
        store->saveAddressList(folder + "\\copy.cdb", string("master"));
        saves.push_back(now() - t1);
    }
    // The counts are those of the last run, and the added 1 is the open request.
    fprintf(stderr,
        "5,000 addresses opened and read by GETALL: %u round trips, %u objects, median %.1f ms (goal 200)\n",
        pages + 1, objects, median(loads) * 1000);
    fprintf(stderr, "  of which the open (read, decode, 5,000 records added): median %.1f ms\n",
        median(opens) * 1000);
    fprintf(stderr, "5,000 addresses saved enciphered: median %.1f ms (goal 20)\n", median(saves) * 1000);
    // Unsubscribing needs the store still there to answer, so the reference is dropped afterwards.
    client.request(kAddressStoreId, CMD_UNSUBSCRIBE);
    store = nullptr;
    // RemoveDirectoryW removes only an empty directory, so both files go first.
    DeleteFileW(widen(list).c_str());
    DeleteFileW(widen(folder + "\\copy.cdb").c_str());
    RemoveDirectoryW(widen(folder).c_str());
}

// Collects rates rather than times, so a higher figure is better and the medians are printed
// unscaled.
void benchDiscovery(unsigned runs)
{
    std::vector<double> fresh, known;
    for (unsigned r = 0; r < runs; ++r) {
        // A new object for each run, so that the first pass meets unknown neighbours again.
        Reference<Discovery> d = new Discovery;
        Client client;
        client.request(kDiscoveryId, CMD_SUBSCRIBE);
        unsigned char reply[] = {
            0, 0, 0, 0, 0, 1, 0, 6, 0, 0x0c, 0x42, 0, 0, 0, 0, 5, 0, 6, 'r', 'o', 'u', 't', 'e', 'r'};
        zq::addr6 from = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 0, 0, 1}};
        // Both passes send the same 4,000 replies: the first introduces them, the second repeats
        // them.
        for (int pass = 0; pass < 2; ++pass) {
            double t0 = now();
            for (unsigned i = 0; i < 4000; ++i) {
                // Only these two bytes differ between replies. They hold the index high byte
                // first, so 3999 becomes 15 and 159, and no two replies in a pass are alike.
                reply[12] = (unsigned char)(i >> 8);
                reply[13] = (unsigned char)i;
                d->handleReply(reply, sizeof reply, from, 0, false);
            }
            (pass ? known : fresh).push_back(4000 / (now() - t0));
        }
        client.request(kDiscoveryId, CMD_UNSUBSCRIBE);
    }
    fprintf(stderr, "discovery replies, each a new neighbour: median %.0f per second (goal 1,000)\n",
        median(fresh));
    fprintf(stderr, "discovery replies about known neighbours: median %.0f per second\n", median(known));
}

}  // namespace

int main(int argc, char** argv)
{
    startTestProgram();
    // A value of zero, a negative one or plain text becomes 1, so the medians have at least one
    // sample.
    unsigned runs = 7;
    for (int a = 1; a < argc; ++a)
        if (!strncmp(argv[a], "runs=", 5))
            runs = std::max(1, atoi(argv[a] + 5));
    benchAddresses(runs);
    benchDiscovery(runs);
    return 0;
}
