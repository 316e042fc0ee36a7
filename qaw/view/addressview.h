// The address view: an IPv4 field that accepts a host name as well. A name
// that is not an address is resolved in the background when the user leaves
// the field (or when the form asks, startAsyncCheck); a successful answer
// replaces the name in the edit with the address, so what is stored is what
// the user saw.
#pragma once

#include <windows.h>

#include "core/string.h"

class IConvertor;
class IView;

// The asynchronous forward look-up: Windows Sockets in the program; tests
// put a scripted one in its place. start answers a task handle (null when none
// started) and later posts `msg` to the window with wParam = that handle and
// lParam = MAKELONG(length, error), the host entry written into the buffer.
struct HostNameLookup {
    HANDLE(*start)
    (HWND window, unsigned msg, char const* name, char* buffer, int size);
    int (*cancel)(HANDLE task);
};
// The Windows Sockets look-up, which the program binds to the hook
// (core/hook.h); setHostNameLookup answers the look-up before.
HostNameLookup const* socketsHostNameLookup();
HostNameLookup const* setHostNameLookup(HostNameLookup const* lookup);

// The window message that carries the forward look-up's answer.
constexpr unsigned kHostNameReply = WM_APP + 2;

// value: the record member, read and written only through the convertor (an
// address convertor).
IView* addressView(string const& name, void* value, IConvertor* convertor);
