// The window manager: opens the MDI panes of the main window through the
// producers that make them, once per producer and key; places them
// (remembered bounds, centred, cascaded); lists them in the launcher group
// "Windows"; remembers each kind's bounds and state when its last window
// closes; and reopens a saved session's windows once their objects have been
// looked up again. GUI thread only.
#pragma once

#include "core/base.h"
#include "core/geometry.h"
#include "core/launcher.h"
#include "core/producer.h"
#include "core/string.h"

class EventListener;
class IIcon;
class IMessage;
class IWindow;

// What the main window offers the manager.
class IWindowHost : public virtual IBase {
public:
    // The client rectangle of the window container.
    virtual void getWindowArea(Rect& area) = 0;
    // The MDI area holding the managed windows.
    virtual IWindow* getWindowContainer() = 0;
    virtual void activateWindow(IWindow* window) = 0;
    // The previous session's objects have been looked up (or there were none).
    virtual void onLookupsDone() = 0;
    // The previous session's windows are open again.
    virtual void onWindowsRestored() = 0;
};

// Brings the window of that producer and key (null: none) forward, or makes
// and opens one. True only when an existing window was brought forward.
bool openWindow(IWindowProducer* producer, void* key);
// A new listener (count 0) that opens the producer's window with no key, as
// a launcher entry or a button does.
EventListener* newOpenWindowListener(IWindowProducer* producer);
// Manages a window the caller made (cast(iid::Window) must give its IWindow)
// under that type, with no producer and no key.
void openWindow(IBase* window, string const& type);
// True when a managed window has that producer and key.
bool openedWindow(IWindowProducer* producer, void* key);

// Starts the manager for a session: adds the launcher's window entry and
// looks up the objects of the windows the session left open. The windows
// open when the last object has arrived, or after 6000 ms with those that
// have.
void initWindowManager(IWindowHost* host, IMessage* session);
// Saves the open windows into the session ("open", "wm-id"), each in new
// settings in place of those the last save listed (and what belongs to
// them); a loaded session's windows still waiting for their objects keep
// theirs.
void saveOpenWindows(IMessage* session);
// Forgets every window (they stay open, nothing is saved) and the host.
void stopWindowManager();
// Destroys every managed window without saving it.
void closeManagedWindows();
bool isWindowManagerActive();
// Destroys the manager; the next use makes a new one (tests, process end).
void releaseWindowManager();
