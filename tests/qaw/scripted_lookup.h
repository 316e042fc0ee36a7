// A host-name look-up the test answers itself: it records what was asked and
// cancelled, and posts the answer message the view waits for.
#pragma once

#include <winsock2.h>

#include <stdint.h>

#include "core/string.h"
#include "core/vector.h"
#include "qaw/widget/ipedit.h"
#include "tests/support/win/pump.h"

struct ScriptedLookup {
    static inline HWND window = nullptr;
    static inline unsigned msg = 0;
    static inline char* buffer = nullptr;
    static inline int size = 0;
    static inline vector<string> names;
    static inline vector<HANDLE> cancelled;
    static inline intptr_t next = 0;

    static HANDLE start(HWND w, unsigned m, char const* name, char* buf, int sz)
    {
        window = w;
        msg = m;
        buffer = buf;
        size = sz;
        names.push_back(string(name));
        return reinterpret_cast<HANDLE>(++next);
    }
    static int cancel(HANDLE task)
    {
        cancelled.push_back(task);
        return 0;
    }
    static HANDLE current() { return reinterpret_cast<HANDLE>(next); }
    static void post(HANDLE task, int length, int error)
    {
        PostMessageA(window, msg, reinterpret_cast<WPARAM>(task), WSAMAKEASYNCREPLY(length, error));
        pumpPending();
    }
    // The resolver found nothing.
    static void fail(HANDLE task) { post(task, 0, WSAHOST_NOT_FOUND); }
};
