// Downloads a device's descriptions (the simulator's) over a real TCP link
// into the description cache and prints what happens, one event a line, for
// test_download_device.py and the download benchmark:
//   LOGIN success=<0|1> | DONE fetch=<bytes to fetch> done=<bytes> missing=<0|1>
//   ms=<wall time> cpu=<process CPU ms> error=<text, to the line end> |
//   LOAD ok=<0|1> services=<n> | END
// Usage: helper_download PORT appdata=FOLDER [key=value ...]
//   appdata=FOLDER     the application data folder
//   way=service|link   the file service (default) or link channel 2
//   load=1             load the descriptions once downloaded
//   run=ms             give up after this long (default 20000)
// helper_download PORT appdata=FOLDER check=LIST runs=N: times the cache
// check of a list file against a warm cache (filled by a download from
// 127.0.0.1 at that port), without a device:
//   CHECK entries=<n> fetch=<bytes> best=<ms> median=<ms>
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/connection/connection.h"
#include "api/connection/looper.h"
#include "api/connection/session.h"
#include "api/download/download.h"
#include "app/cache.h"
#include "app/win/datafolder.h"
#include "app/main/win/seams.h"
#include "app/sessionstart/address.h"
#include "core/loginresult.h"
#include "core/stream.h"
#include "gen/service/descriptors.h"
#include "tests/support/win/device_session.h"
#include "gen/service/service.h"

namespace {

string appData;
// The device's name in the cache: the address the helper connects to and
// its account.
string deviceName;
bool viaLink = false;
bool load = false;
bool done = false;
Connection* link = nullptr;
Reference<FileFetcher> fetcher;
Reference<DescriptorList> descriptors;
LARGE_INTEGER started, frequency;

bool lookup(string& folder)
{
    folder = appData;
    return true;
}

void event(char const* text)
{
    logStream.flush();
    printf("%s\n", text);
    fflush(stdout);
}

double cpuMs()
{
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    auto ms = [](FILETIME t) { return double(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 10000.0; };
    return ms(kernel) + ms(user);
}

void onProgress(IEvent*)
{
    if (done || !descriptors->isOver())
        return;
    done = true;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    char line[512];
    snprintf(line, sizeof line, "DONE fetch=%llu done=%llu missing=%d ms=%.1f cpu=%.1f error=%s",
        (unsigned long long)descriptors->bytesToFetch(), (unsigned long long)descriptors->bytesDone(),
        descriptors->indexMissing() ? 1 : 0,
        double(now.QuadPart - started.QuadPart) * 1000.0 / double(frequency.QuadPart), cpuMs(),
        descriptors->errorText().c_str());
    event(line);
    if (load && descriptors->errorText().empty()) {
        size_t before = allServices().size();
        bool ok = descriptors->load();
        snprintf(
            line, sizeof line, "LOAD ok=%d services=%u", ok ? 1 : 0, unsigned(allServices().size() - before));
        event(line);
    }
}

// The secure session reports only failures; success shows in its state.
void onLoginFailed(IEvent*)
{
    event("LOGIN success=0");
    done = true;
}

void startDownload()
{
    event("LOGIN success=1");
    if (viaLink)
        fetcher = new LinkFileFetcher(link);
    else
        fetcher = new FileServiceFetcher;
    descriptors = new DescriptorList(fetcher.get());
    descriptors->setDevice(deviceName, getLooper()->peekProxy()->loginProof());
    descriptors->setListener(new FunctionListener(onProgress));
    QueryPerformanceCounter(&started);
    descriptors->start();
}

void onLink(IEvent* e)
{
    LinkEvent* l = static_cast<LinkEvent*>(e);
    if (l->getState() == kLinkUp) {
        getLooper()->getProxy()->login("admin", "", new FunctionListener(onLoginFailed));
        return;
    }
    event((string("LINK down reason=") + l->getReason()).c_str());
    done = true;
}

}  // namespace

// A fetcher that is never asked: the warm check fetches nothing.
class NoFetcher : public FileFetcher {
public:
    void stop() override {}
    void cancel(DownloadSink* s) override { sink = s; }
    void fetch(DownloadSink*, string const&, bool, EventListener*) override { failed("not fetched", -1); }
};

int checkOnly(char const* listPath, unsigned runs)
{
    FILE* f = fopen(listPath, "rb");
    if (!f)
        return 3;
    std::vector<char> text;
    char block[65536];
    for (size_t n; (n = fread(block, 1, sizeof block, f)) > 0;)
        text.insert(text.end(), block, block + n);
    fclose(f);
    std::vector<double> times;
    int64_t fetch = -1;
    size_t entries = 0;
    for (unsigned i = 0; i < runs; ++i) {
        Reference<DescriptorList> list = new DescriptorList(new NoFetcher);
        // The download that warmed the cache logged in as the simulator
        // offers by default.
        list->setDevice(deviceName, LoginProof::unsalted);
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        fetch = list->checkCache(text.data(), text.size());
        QueryPerformanceCounter(&b);
        times.push_back(double(b.QuadPart - a.QuadPart) * 1000.0 / double(frequency.QuadPart));
        entries = list->list().size();
    }
    std::sort(times.begin(), times.end());
    printf("CHECK entries=%u fetch=%lld best=%.2f median=%.2f\n", unsigned(entries), (long long)fetch,
        times[0], times[times.size() / 2]);
    return 0;
}

namespace {

struct Options {
    unsigned run = 20000;
    std::string checkList;  // the list file of the cache check, or empty
    unsigned checkRuns = 1;
};
Options options;

// The helper's own options.
bool takeOption(std::string const& key, char const* value)
{
    unsigned number = unsigned(strtoul(value, nullptr, 10));
    if (key == "appdata")
        appData = value;
    else if (key == "way" && (!strcmp(value, "link") || !strcmp(value, "service")))
        viaLink = !strcmp(value, "link");
    else if (key == "load")
        load = number != 0;
    else if (key == "run")
        options.run = number;
    else if (key == "check")
        options.checkList = value;
    else if (key == "runs")
        options.checkRuns = number ? number : 1;
    else
        return false;
    return true;
}

int runOn(unsigned port, string const&)
{
    if (appData.empty())
        return 2;
    QueryPerformanceFrequency(&frequency);
    deviceName =
        deviceCacheName(string("127.0.0.1:") + string(std::to_string(port).c_str()), "admin", "helper");
    programServices().appDataLookup = lookup;
    applyProgramServices();
    if (!options.checkList.empty())
        return checkOnly(options.checkList.c_str(), options.checkRuns);
    unsigned run = options.run;
    link = createConnection(false);
    Reference<EventListener> observer = new FunctionListener(onLink);
    link->addObserver(observer);
    SessionProxy* secure = new SessionProxy(getLooper(), link);
    getLooper()->setProxy(secure);
    link->connect("127.0.0.1", port);
    DWORD end = GetTickCount() + run;
    while (!done && int(end - GetTickCount()) > 0) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (!descriptors && !done && secure->getState() == sessionOpen)
            startDownload();
    }
    event("END");
    descriptors = nullptr;
    fetcher = nullptr;
    releaseServices();
    releaseConnection();
    releaseLooper();
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return runDeviceHelper(argc, argv, takeOption, runOn); }
