// The action window: an action's arguments in a form, with Start and Stop.
// While the action runs the title ends in " (Running)" and Stop is the
// default button. The description adds views and status fields that follow
// the action's results object after making it the form's current object.
#pragma once

class EventListener;
class IObjectAction;
class IObjectWindow;

namespace actionButton {
constexpr int kStart = 1;
constexpr int kStop = 2;
constexpr int kClose = 3;
constexpr int kSeparator = 4;
}  // namespace actionButton

// A new window (count 0): in an MDI frame when framed, else in a plain pane
// for the caller to place. onResult (may be null) is handed to the action at
// every start and gets the device's answer to it; beforeStart (may be null)
// is called just before. With closeWhenStopped the window closes whenever
// the action stops and has no "Close" button.
IObjectWindow* createActionWindow(IObjectAction* action, int layout, bool framed, EventListener* onResult,
    EventListener* beforeStart, bool closeWhenStopped);
