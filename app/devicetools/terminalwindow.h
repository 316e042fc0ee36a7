// A terminal window: an MDI pane holding a TerminalView connected to a
// terminal on the device (its console, a Telnet, SSH or MAC Telnet session
// it opens onwards, or a guest's console) through the terminal service.
//
// The service speaks four commands at device::kTerminalPath:
//   login        program -> device, a request: user, "vt102", size, kind,
//                address, remote user and the open request; the reply's
//                STD_ID is the connection
//   close        both ways: STD_ID
//   data         both ways: STD_ID, raw 2 the bytes; from the program u32 3
//                counts the bytes received so far, which acknowledges them
//   window size  program -> device: STD_ID, u32 5 columns, u32 6 rows
// The device sends no further data while too much is unacknowledged, so the
// window acknowledges within kAckDelayMs of data arriving, or sooner with the
// next typed bytes.
#pragma once

#include <stdint.h>

#include "core/base.h"
#include "core/message.h"
#include "core/producer.h"
#include "core/string.h"

class IWindow;
class TerminalView;

namespace termwin {

enum Kind : unsigned { kConsole = 0, kTelnet = 1, kSsh = 2, kMacTelnet = 3, kGuest = 4 };
constexpr unsigned kKindCount = 5;
constexpr unsigned kAckDelayMs = 10;
// The provider's and the producer's type name.
constexpr char kProviderName[] = "terminal";
// The title of the guest console on boards of this family.
constexpr char kKvmFamily[] = "x86";

// u32 1 of an open request; a kind outside 0-4 is 0.
unsigned kindOf(zq::message const& request);
// "Terminal", "Telnet", "SSH", "MAC Telnet", "Hostvessel" ("KVM" on an x86 board).
char const* titleWord(unsigned kind, string const& family);
// The address a kind logs in to, from the request's fields.
string addressText(zq::message const& request, unsigned kind);

// The smallest "<word> <n>" (n from 1) that no open terminal has; entered
// into the set until released.
string takeTitle(string const& word);
void releaseTitle(string const& title);

// An interface's link number by its name; false when no interface has it.
typedef bool (*LinkLookup)(string const& name, uint32_t* link);
// Rewrites the zone after the first "%" to the link number of the interface
// of that name (0 when none has it); a zone that is a number already stays.
string resolveInterface(string const& address, LinkLookup lookup);
// The look-up over the device's interfaces: the object map at
// device::kInterfacesPath, fields "Name" and "link".
bool interfaceLink(string const& name, uint32_t* link);
// The look-up's hook (core/hook.h), bound to interfaceLink by the program's
// start-up; answers the look-up before.
LinkLookup setLinkLookup(LinkLookup lookup);

}  // namespace termwin

class TerminalWindow : public virtual IBase {
public:
    // The pane: what the window manager manages.
    virtual IWindow* getFrame() = 0;
    virtual TerminalView* getView() = 0;
    // 0xFFFFFFFF while there is no connection.
    virtual uint32_t getConnection() = 0;
    virtual string getAddress() = 0;
    virtual string getUser() = 0;
    // The unique title ("Telnet <1>") without what the login adds.
    virtual string getTitle() = 0;
    virtual bool isLoggedIn() = 0;
};

// A new window (its frame hidden, not yet in an area). Kind 0 and windows
// with an address log in at once; the others wait for their saved state.
TerminalWindow* createTerminalWindow(zq::message const& request);
// The window manager's producer of a window for the request.
IWindowProducer* createTerminalProducer(zq::message const& request);
