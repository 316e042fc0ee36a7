// The setup wizard: one page per step of a device setup, each an object pane
// over the setup's form, with "Back", "Next" and "Cancel". The setup manager
// decides which step follows; the wizard shows the step it reports and closes
// with a message once the setup has finished.
//
// The wizard answers the form operations itself, so a description builds its
// pages as it builds any form: beginSection starts a page, everything else
// goes to the last page. Once the pages are built the caller loads them.
// Device texts (step titles, errors, the final text) are shown bounded.
#pragma once

class IObject;
class IObjectPane;
class ISetupManager;

// Shown when the device finishes a setup without a text of its own.
constexpr char const kSetupCompleted[] = "Setup has completed successfully";

// A new wizard (count 0) over the manager, which is reset; the wizard lives
// until its window (cast iid::Window) is destroyed.
IObjectPane* createSetupWindow(ISetupManager* manager);
// The wizard of the setup manager that owns the object; null when its owner
// is none.
IObjectPane* createSetupWindow(IObject* object);
