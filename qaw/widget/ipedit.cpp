/*
 * Turns the typed text into an IPv4 address when a tooltip is asked for, shows the address at once
 * and starts a reverse look-up in the background. The answer comes as a message to a hidden
 * window, where onReply checks it and appends the host name to the tooltip on show. lookupHandle
 * marks the one request that may be pending, because hostBuffer has room for a single answer. When
 * the tooltip or the edit goes away, the request is cancelled and the listeners are detached.
 */
#include <winsock2.h>

#include "qaw/widget/ipedit.h"

#include <string.h>

#include "core/hook.h"
#include "qaw/window/notifier.h"
#include "qaw/window/nullwindow.h"
#include "qaw/window/tooltip.h"

namespace {

HANDLE socketsStart(
    HWND window, unsigned msg, char const* address, int length, int family, char* buffer, int size)
{
    return WSAAsyncGetHostByAddr(window, msg, address, length, family, buffer, size);
}

int socketsCancel(HANDLE task) { return WSACancelAsyncRequest(task); }

HostLookup const kSocketsLookup = {socketsStart, socketsCancel};
Hook<HostLookup const*> lookup("host look-up");

// Whether `count` bytes at p lie inside the buffer.
bool inside(char const* buffer, unsigned size, char const* p, unsigned count)
{
    // The test count <= size comes before size - count, which is unsigned and would otherwise
    // wrap. With size 100 and count 4, offset 96 passes and 97 fails.
    return p && p >= buffer && count <= size && static_cast<unsigned>(p - buffer) <= size - count;
}

// The host entry at the start of `buffer`, when there is room for it.
bool readEntry(char const* buffer, unsigned size, hostent& entry)
{
    if (size < sizeof entry)
        return false;
    // Copied out because a char buffer need not be aligned for a hostent.
    memcpy(&entry, buffer, sizeof entry);
    return true;
}

// The host name of an entry in `buffer`, or empty when its name pointer or
// the name itself would lead outside the buffer.
string entryName(char const* buffer, unsigned size)
{
    hostent entry;
    if (!readEntry(buffer, size, entry))
        return string();
    char const* name = entry.h_name;
    if (!inside(buffer, size, name, 1))
        return string();
    unsigned room = static_cast<unsigned>(buffer + size - name);
    unsigned n = 0;
    // The scan stops at the end of the buffer, so a name without a terminator gives n == room and
    // is refused. With 4 bytes left, "abc" and its zero give 3, while "abcd" gives 4 and an empty
    // result.
    while (n < room && name[n])
        ++n;
    return n < room ? string(name, n) : string();
}

}  // namespace

bool entryAddress(char const* buffer, unsigned size, uint32_t* address)
{
    hostent entry;
    if (!readEntry(buffer, size, entry) || entry.h_addrtype != AF_INET || entry.h_length != 4)
        return false;
    char const* list = reinterpret_cast<char const*>(entry.h_addr_list);
    if (!inside(buffer, size, list, sizeof(char*)))
        return false;
    // Only the first pointer of the list is read. In an empty list it is null, which inside()
    // refuses, and *address then stays untouched.
    char const* first;
    memcpy(&first, list, sizeof first);
    if (!inside(buffer, size, first, 4))
        return false;
    memcpy(address, first, 4);
    return true;
}

HostLookup const* socketsHostLookup() { return &kSocketsLookup; }

HostLookup const* setHostLookup(HostLookup const* l) { return lookup.bind(l); }

IPAddressEdit::IPAddressEdit()
{
    widthInChars = 8;
    memset(hostBuffer, 0, sizeof hostBuffer);
    tooltipListener = newMemberListener(this, &IPAddressEdit::onTooltipDestroyed);
}

IPAddressEdit::~IPAddressEdit()
{
    dropMessageWindow();
    forgetTooltip();
}

IPAddressEdit* createIPAddressEdit() { return new IPAddressEdit(); }

// The request is cancelled first, then the window goes, and the listener is released last because
// the window holds it uncounted. A second call finds the fields null and does nothing, so
// destroyed() and the destructor can both run it.
void IPAddressEdit::dropMessageWindow()
{
    if (lookupHandle) {
        lookup()->cancel(lookupHandle);
        lookupHandle = nullptr;
    }
    if (messageWindow) {
        messageWindow->destroy();
        messageWindow = nullptr;
    }
    replyListener = nullptr;
}

// The listener is not counted by the tooltip: it goes with the edit.
void IPAddressEdit::forgetTooltip()
{
    if (tooltip) {
        tooltip->removeDestroyListener(tooltipListener);
        tooltip = nullptr;
    }
}

void IPAddressEdit::destroyed()
{
    dropMessageWindow();
    // This reference keeps the tooltip alive while forgetTooltip clears the member. Detaching
    // before destroy() keeps onTooltipDestroyed from being called back.
    Reference<IWindow> tip = tooltip;
    forgetTooltip();
    if (tip)
        tip->destroy();
    TextEdit::destroyed();
}

IWindow* IPAddressEdit::getTooltipWindow(Point const&)
{
    string s = getText();
    unsigned long a = inet_addr(s.c_str());
    bool broadcast = s == string("255.255.255.255");
    if (a == INADDR_NONE && !broadcast)
        return nullptr;
    in_addr address;
    address.s_addr = a;
    IWindow* tip = createTooltip(string(inet_ntoa(address)));
    forgetTooltip();
    tooltip = tip;
    tip->addDestroyListener(tooltipListener);
    if (a != 0 && !broadcast && !lookupHandle) {
        if (!messageWindow) {
            // Not counted by the window: the edit outlives it (destroyed()).
            replyListener = newMemberListener(this, &IPAddressEdit::onReply);
            messageWindow = createNullWindow(kHostLookupReply, replyListener);
        }
        // The answer is written after this method has returned, so the buffer has to be a member.
        // A null handle leaves nothing pending, and the next tooltip tries again.
        lookupHandle = lookup()->start(messageWindow->getHandle(), kHostLookupReply,
            reinterpret_cast<char const*>(&address), sizeof address, AF_INET, hostBuffer, sizeof hostBuffer);
    }
    return tip;
}

void IPAddressEdit::onReply(IEvent* event)
{
    MsgEvent* reply = static_cast<MsgEvent*>(event);
    // An answer to a look-up that was cancelled or replaced is not ours.
    if (!lookupHandle || reinterpret_cast<HANDLE>(reply->getMsg()) != lookupHandle)
        return;
    // Cleared before the error test, so a failed look-up does not block the next one.
    lookupHandle = nullptr;
    LPARAM param = reply->getParam();
    if (WSAGETASYNCERROR(param) != 0 || !tooltip)
        return;
    unsigned length = WSAGETASYNCBUFLEN(param);
    string name = entryName(hostBuffer, length < sizeof hostBuffer ? length : sizeof hostBuffer);
    if (name.empty())
        return;
    if (TooltipWindow* tip = queryInterface<TooltipWindow>(tooltip, iid::Tooltip))
        tip->appendText(name);
}

void IPAddressEdit::onTooltipDestroyed(IEvent* event)
{
    WindowEvent* gone = static_cast<WindowEvent*>(event);
    if (gone->getWindow() != tooltip.get())
        return;
    // Without a tooltip the answer has nowhere to go. The message window is kept for the next
    // look-up.
    if (lookupHandle) {
        lookup()->cancel(lookupHandle);
        lookupHandle = nullptr;
    }
    tooltip = nullptr;
}
