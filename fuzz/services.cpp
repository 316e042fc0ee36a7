// Description text from the device, all the way in: the description file
// loader reads it member by member, each member becomes a service, its
// containers object types and their fields slots, laid out and packed
// (text -> services -> types -> slots). A description the program cannot
// interpret stops it through the fatal stop, by design: here that stop ends
// the input instead of the process. What a stopped load made is kept, never
// freed, as it would be in the stopped program; what a whole load made is
// released as a session's end releases it.
#include <setjmp.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "core/fatal.h"
#include "core/stream.h"
#include "fuzz/check.h"
#include "gen/service/descriptors.h"
#include "gen/service/service.h"
#include "gen/slots/plainscreen.h"

namespace {

char path[] = "/tmp/fuzz-services-XXXXXX";
int file = -1;
sigjmp_buf stopped;
volatile sig_atomic_t loading = 0;
stringbuf* captured = nullptr;

// The fatal stop's native form is its line on the log and the runtime's
// abort; any other abort (a container's fatalAbort names a reason) is a
// finding.
bool isFatalStop()
{
    if (fatalReason() || !captured)
        return false;
    string text = captured->str();
    char const tail[] = "Crash: fatal stop\n";
    size_t n = sizeof tail - 1;
    return text.size() >= n && text.substr(text.size() - uint32_t(n)) == tail;
}

void onAbort(int signal)
{
    if (loading && isFatalStop())
        siglongjmp(stopped, 1);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

}  // namespace

// What a stopped load made is kept on purpose: no leak report at the end of
// a run.
extern "C" char const* __lsan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startWithoutWindows();
    file = mkstemp(path);
    if (file < 0)
        abort();
    struct sigaction action = {};
    action.sa_handler = onAbort;
    sigaction(SIGABRT, &action, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (ftruncate(file, 0) != 0 || pwrite(file, data, size, 0) != ssize_t(size))
        return 0;
    streambuf* savedLog = logStream.rdbuf();
    streambuf* savedErrors = errorStream.rdbuf();
    // Made anew for each input and let go only after a whole load: a stopped
    // one may leave text that its leftovers point into.
    captured = new stringbuf(stringbuf::out);
    logStream.rdbuf(captured);
    errorStream.rdbuf(captured);
    setFatalReason(nullptr);
    // The descriptor the loader opens its file on: the lowest free one. A
    // stopped load never closes it.
    int loaderFile = dup(0);
    close(loaderFile);
    bool whole = false;
    if (sigsetjmp(stopped, 1) == 0) {
        loading = 1;
        loadDescriptorFile(string(path));
        loading = 0;
        whole = true;
    }
    loading = 0;
    if (!whole) {
        close(loaderFile);
        for (Service* s : allServices())
            s->addRef();
    }
    releaseServices();
    logStream.rdbuf(savedLog);
    errorStream.rdbuf(savedErrors);
    if (whole)
        delete captured;
    captured = nullptr;
    return 0;
}
