#include "core/fatal.h"

#include <cstdlib>
#include <cstring>

#include "core/hook.h"
#include "core/platform.h"
#include "core/stream.h"

namespace {

const char* volatile reasonText = nullptr;

// The repository root as this file was compiled, so that an assertion can
// name its file the same way from any build folder.
size_t rootLength()
{
    static const char self[] = __FILE__;
    static const char tail[] = "core/fatal.cpp";
    size_t n = sizeof(self) - 1, t = sizeof(tail) - 1;
    if (n >= t && memcmp(self + n - t, tail, t) == 0)
        return n - t;
    return 0;
}

}  // namespace

void setFatalReason(const char* reason) { reasonText = reason; }
const char* fatalReason() { return reasonText; }

void fatalStop()
{
    platformCrash();
    abort();
}

void fatalAbort(const char* reason)
{
    setFatalReason(reason);
    abort();
}

void assertFailed(const char* file, int line)
{
    const char* p = file ? file : "";
    size_t root = rootLength();
    if (root && strncmp(p, __FILE__, root) == 0)
        p += root;
    size_t n = strlen(p);
    const char* slash = strrchr(p, '/');
    const char* dot = strrchr(p, '.');
    if (dot && (!slash || dot > slash))
        n = size_t(dot - p);
    logStream << "ASSERT in ";
    logStream.write(p, n);
    logStream << ":" << line << endl;
    fatalStop();
}

void hookUnbound(char const* name)
{
    logStream << "ERROR: " << name << " not bound: the program's start-up binds it" << endl;
    setFatalReason(name);
    fatalStop();
}

// A call of a pure virtual function is an internal failure like any other.
extern "C" void __cxa_pure_virtual() { fatalAbort("pure virtual function called"); }
extern "C" void __cxa_deleted_virtual() { fatalAbort("deleted virtual function called"); }
