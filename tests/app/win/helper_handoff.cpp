// Both ends of a session hand-off, against the device simulator:
//
//   helper_handoff parent PORT [FILE...]  connects a TCP link to PORT, puts it
//       and the files (field 1006) into a parameter message with a large
//       padding field, and hands the session to a child of this program
//   helper_handoff -                      the child: reads the parameter message
//       from standard input and starts the session from it
//
// The child prints what it received ("recvd login 'L' link 1 padding P"), "run" and
// "main window" from the session start, "link echo ok" once bytes sent over
// the handed-over link came back on the simulator's echo channel 3, the
// loaded services, and "started 1" or "started 0".
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "api/connection/connection.h"
#include "app/main/win/seams.h"
#include "app/sessionstart/win/handoff.h"
#include "app/sessionstart/params.h"
#include "app/sessionstart/start.h"
#include "core/stream.h"
#include "gen/service/service.h"
#include "tests/support/win/pump.h"

namespace {

constexpr unsigned kEchoChannel = 3;
constexpr zq::string_array_id kPadding(2000);

struct Observer : EventListener {
    int state = -1;
    void invoke(IEvent* e) override { state = int(static_cast<LinkEvent*>(e)->getState()); }
};

struct Echo : IChannelListener {
    unsigned got = 0;
    void onData(unsigned, unsigned char const*, unsigned n) override { got += n; }
};

void onMainWindow(zq::message const& params)
{
    logStream << "main window" << endl;
    Connection* link = getConnection();
    if (!link)
        return;
    Echo echo;
    link->addChannelListener(kEchoChannel, &echo);
    link->send(kEchoChannel, "after the hand-off", 18);
    if (pumpUntil([&] { return echo.got >= 18; }, 10000))
        logStream << "link echo ok" << endl;
    link->removeChannelListener(kEchoChannel, &echo);
}

int child()
{
    zq::message params = readHandOff();
    if (params == zq::message())
        logStream << "recvd nothing" << endl;
    size_t pad = 0;
    for (string const& s : params.get(kPadding))
        pad += s.size();
    logStream << "recvd login '" << params.get(sessionparam::kLogin).c_str() << "' link "
              << params.has(sessionparam::kLink) << " padding " << unsigned(pad) << endl;
    programServices().mainWindowMaker = onMainWindow;
    applyProgramServices();
    bool started = startSession(params, nullptr, nullptr, nullptr);
    for (Service* s : allServices())
        logStream << "service " << s->name.c_str() << endl;
    logStream << "started " << (started ? 1 : 0) << endl;
    return 0;
}

int parent(unsigned port, int count, char** files)
{
    Connection* link = createConnection(false);
    Reference<Observer> observer = new Observer;
    link->addObserver(observer);
    link->connect("127.0.0.1", port);
    if (!pumpUntil([&] { return observer->state >= 0; }, 10000) || observer->state != int(kLinkUp)) {
        logStream << "no link" << endl;
        return 3;
    }
    zq::message params;
    params.set(sessionparam::kLogin, "admin");
    params.set(sessionparam::kLink, link->saveParams());
    vector<string> local;
    for (int i = 0; i < count; ++i)
        local.push_back(files[i]);
    if (count > 0)
        params.set(sessionparam::kLocalFiles, local);
    // Far more than a pipe holds at once: the child gets it in pieces.
    vector<string> pad;
    for (int i = 0; i < 12; ++i)
        pad.push_back(string(30000, char('a' + i)));
    params.set(kPadding, pad);
    char const* pairs[4];
    link->saveHandOff(pairs, true);
    bool handed = handOffToNewInstance(params);
    logStream << "handed " << (handed ? 1 : 0) << endl;
    link->removeObserver(observer);
    releaseConnection();
    return handed ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv)
{
    installProgramSeams();
    if (argc == 2 && !strcmp(argv[1], "-"))
        return child();
    if (argc >= 3 && !strcmp(argv[1], "parent"))
        return parent(unsigned(atoi(argv[2])), argc - 3, argv + 3);
    logStream << "usage: helper_handoff parent PORT [FILE...] | helper_handoff -" << endl;
    return 1;
}
