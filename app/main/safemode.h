// Safe Mode, Undo and Redo: the three buttons of the main window's toolbar
// that act on the device's change history at [17]. GUI thread only.
#pragma once

#include <stdint.h>

#include "core/string.h"

class IMessage;
class Toolbar;
namespace zq {
class message;
}

// Adds "Safe Mode" (toggle, id 4), Undo (id 1) and Redo (id 2) to the toolbar.
void addSafeModeButtons(Toolbar* toolbar);
// -1 when not in Safe Mode.
uint32_t safeModeId();
// A request that reached the global handler: a release of this session's
// Safe Mode by another process turns it off and says so. True when handled.
bool onSafeModeNotice(IMessage* request);
// Closing: true to go on (not in Safe Mode, or the user said Yes).
bool confirmQuitInSafeMode();
// Forgets the buttons and the state (the main window is gone).
void resetSafeMode();

// The same for the message the global listener gets (a settings message
// never carries a device notice: the form above answers false).
bool onSafeModeNotice(zq::message const& request);

// A yes/no question answered before it returns. The program's shows our
// question box and runs the message loop until it is answered; tests bind
// a scripted one to the hook (core/hook.h). Answers the one before.
typedef bool (*QuitQuestion)(string const& title, string const& text);
bool askAndWait(string const& title, string const& text);
QuitQuestion setQuitQuestion(QuitQuestion ask);
// Another question before quitting (a session that was not saved), through
// the same hook: true for Yes.
bool askBeforeQuitting(string const& title, string const& text);
