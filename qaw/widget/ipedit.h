// An address edit: a TextEdit whose tooltip shows the IPv4 address in its
// canonical dotted form and, once the reverse look-up answers, the host name.
#pragma once

#include <stdint.h>

#include "qaw/widget/textedit.h"

// The asynchronous reverse look-up: Windows Sockets in the program; tests
// put a scripted one in its place. start answers a task handle (null when none
// started) and later posts `msg` to the window with wParam = that handle and
// lParam = MAKELONG(length, error), the host entry written into the buffer.
struct HostLookup {
    HANDLE(*start)
    (HWND window, unsigned msg, char const* address, int length, int family, char* buffer, int size);
    int (*cancel)(HANDLE task);
};
// The Windows Sockets look-up, which the program binds to the hook
// (core/hook.h); setHostLookup answers the look-up before.
HostLookup const* socketsHostLookup();
HostLookup const* setHostLookup(HostLookup const* lookup);

// The first IPv4 address (network byte order) of the host entry that a
// look-up wrote into the first `size` bytes of `buffer`; false when the
// entry is not IPv4 or any of its pointers leads outside those bytes.
bool entryAddress(char const* buffer, unsigned size, uint32_t* address);

// The window message that carries the look-up's answer.
constexpr unsigned kHostLookupReply = WM_APP + 1;

class IPAddressEdit : public TextEdit {
public:
    IPAddressEdit();
    ~IPAddressEdit() override;
    IWindow* getTooltipWindow(Point const& p) override;
    void destroyed() override;

    bool isLookupPending() const { return lookupHandle != nullptr; }

private:
    void onReply(IEvent* event);
    void onTooltipDestroyed(IEvent* event);
    void dropMessageWindow();
    void forgetTooltip();

    // Room for a host entry with many aliases (MAXGETHOSTSTRUCT).
    char hostBuffer[1024];
    Reference<IWindow> messageWindow;
    Reference<EventListener> replyListener;
    Reference<IWindow> tooltip;
    Reference<EventListener> tooltipListener;
    HANDLE lookupHandle = nullptr;
};

IPAddressEdit* createIPAddressEdit();
