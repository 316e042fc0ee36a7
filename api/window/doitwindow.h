// The doit window: one command object's arguments in a form, sent to the
// device once through the object's owner when the user presses the command
// button. It closes when the command succeeds and stays open with the
// entered arguments when it fails (the owner shows the device's error).
#pragma once

#include "core/string.h"

class IObject;
class IObjectWindow;

namespace doitButton {
constexpr int kRun = 1;
constexpr int kCancel = 2;
}  // namespace doitButton

// A new window (count 0) in an MDI frame. A non-empty progress text shows in
// a status bar while the command runs; a non-empty confirmation text is
// asked in a question box first.
IObjectWindow* createDoitWindow(IObject* object, string const& buttonText, int layout,
    string const& progressText, string const& confirmText);
