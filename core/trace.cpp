#include "core/trace.h"

#include <stdint.h>

#include "core/tree.h"

namespace {

bool debugging = false;

// Made on first use, so a static initialiser elsewhere may already mark
// objects; its nodes go at exit.
set<uintptr_t>& traced()
{
    static set<uintptr_t> objects;
    return objects;
}

}  // namespace

void enableDebug(bool on) { debugging = on; }

bool isDebugging() { return debugging; }

bool toggleDebugOnClick(unsigned mouseKeyState)
{
    const unsigned shiftAndCtrl = 0x4 | 0x8;
    if ((mouseKeyState & shiftAndCtrl) != shiftAndCtrl)
        return false;
    enableDebug(!isDebugging());
    return true;
}

void markTraced(const void* object) { traced().insert(reinterpret_cast<uintptr_t>(object)); }

bool isTraced(const void* object) { return traced().contains(reinterpret_cast<uintptr_t>(object)); }
