// What the login sequence needs from the connect window. The window
// implements ILoginForm and owns one LoginSequence (login.h); its buttons,
// Enter, row double clicks and lost-link start-up call the sequence, and the
// sequence answers through this interface only. Nothing here needs Win32, so
// a fake form drives the sequence in tests.
//
// Timers: the sequence arms its timers (1 ms key exchange and skin steps,
// 0 ms hand-off, 100 ms automatic connect, 500 ms progress, 1000 ms ticker,
// countdown and discovery polling) through core/timer.h; tests install
// their own ITimers there.
#pragma once

#include <stdint.h>

#include "core/message.h"
#include "core/string.h"

class IWindow;

// The button bar's ids.
namespace connectbutton {
constexpr int kAddSet = 0;
constexpr int kConnectToOmbra = 2;
constexpr int kDisconnectFromOmbra = 3;
constexpr int kConnect = 5;
constexpr int kConnectToAll = 6;
constexpr int kReconnect = 7;
constexpr int kUpgrade = 8;
constexpr int kCancel = 9;
}  // namespace connectbutton

class ILoginForm {
public:
    virtual ~ILoginForm() {}

    // The form as connection parameters: 1 login, 3 password, 1000 address,
    // 1001 true, 1002 session file path (sessions folder, session, address),
    // 1012 session, 1011 (Autosave Session visible and unchecked), 1021 Auto
    // Reconnect, 1015 Keep Password, 1016 note, 1017 group, 1009/1010 the
    // window's screen position (left, top), 1013 (Open In New Window visible
    // and checked). Fields already in params that the form does not set
    // stay.
    virtual void formToParameters(zq::message& params) = 0;
    // The selected rows of the managed table: how many, and one of them as
    // parameters (1 User, 3 Password, 1000 Address, 1001 true, 1002 session
    // file path, 1012 Session, 1011 Don't Save Session), index 0 to count-1.
    virtual unsigned selectedRowCount() = 0;
    virtual void rowToParameters(unsigned index, zq::message& params) = 0;
    // The managed row whose Address equals address, as rowToParameters
    // fills it (for the Ombra agent); false when there is none.
    virtual bool managedAddressToParameters(string const& address, zq::message& params) = 0;

    // The address edit's text, trimmed.
    virtual string addressText() = 0;
    // The Ombra agent combo's text; set shows an agent address or clears it.
    virtual string agentText() = 0;
    virtual void setAgentText(string const& text) = 0;

    // Status field 0 in black; empty text clears it.
    virtual void showStatus(string const& text) = 0;
    // The idle state, then "ERROR: " + text in red in status field 0.
    virtual void showStatusError(string const& text) = 0;
    // The form's session text was refused (problem says why): the field
    // goes back to "<own>", so the name stops no later start, and the status
    // error says why.
    virtual void refuseSession(string const& problem) = 0;
    // Busy: form disabled, tables and Add/Set hidden; false reverses it.
    virtual void setBusy(bool busy) = 0;
    // The idle state: form enabled, status empty, Cancel, Reconnect and
    // Upgrade hidden, the other buttons as the selection wants them, focus
    // to the address edit, Open In New Window shown again.
    virtual void resetButtons() = 0;
    // A button of the bar (connectbutton ids) shown or hidden.
    virtual void showButton(int id, bool show) = 0;
    // The button Enter presses; -1 for none.
    virtual void setDefaultButton(int id) = 0;
    // The Open In New Window check box shown or hidden.
    virtual void showOpenInNewWindow(bool show) = 0;
    // Deck page 0 (the tables) or 1 (the log page).
    virtual void showDeckPage(int page) = 0;
    // The Ombra mode tabs: Ombra Neighbors in place of Neighbors, selected.
    virtual void showOmbraNeighbours(bool show) = 0;

    // The Ombra neighbour table: its object map sends STD_ID = discoveryId
    // with its requests, opens and polls every 1000 ms; close stops it and
    // empties the table.
    virtual void openOmbraNeighbours(uint32_t discoveryId) = 0;
    virtual void closeOmbraNeighbours() = 0;

    // Tools > Legacy Mode, and the Auto Reconnect check box.
    virtual bool legacyMode() = 0;
    virtual bool autoReconnect() = 0;

    // The open address-list file: its path and master password; an empty
    // path when none is open.
    virtual string addressListFile() = 0;
    virtual string addressListPassword() = 0;
    // Opens the initial address list (when none is open).
    virtual void openInitialAddressList() = 0;
    virtual string sessionsFolder() = 0;

    // The window itself, for the session start; null in tests.
    virtual IWindow* window() = 0;

    // The discovery service of the local services is released while a
    // session starts and created again when the start fails.
    virtual void releaseDiscovery() = 0;
    virtual void createDiscovery() = 0;
};

// Made with the window (WinMain's connect-window path): the local services
// (address-list store with its companions, discovery, updater), the window
// (hidden, "Korvel v3.34", menus, accelerators, key filter), the settings
// file loaded at the offset of fields 1009/1010, then the form filled from
// params and LoginSequence::applyParameters. False when the window could
// not be made.
bool openConnectWindow(zq::message const& params);
