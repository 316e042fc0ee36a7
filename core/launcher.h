// The launcher as every layer reaches it: the one way to put an entry in the
// main window's launcher. A hook (core/hook.h) the program's start-up binds
// to its launcher, which adds nothing while there is no main window; used
// unbound it stops the program with its name.
#pragma once

#include <stdint.h>

#include "core/base.h"
#include "core/string.h"

class EventListener;
class IIcon;

// A live entry of a launcher group (the window manager's open windows): its
// text and icon, and what choosing it does.
class ILauncherEntry : public virtual IBase {
public:
    virtual string getText() = 0;
    virtual IIcon* getIcon() = 0;
    virtual void activate() = 0;
};

// Icons are sprite numbers, 0 for none; an entry runs its listener when
// chosen (null: it does nothing).
class ILauncher {
public:
    virtual ~ILauncher() {}
    // A plain entry; an empty text makes a spacer. False when there is no
    // launcher window to add to.
    virtual bool addToLauncher(EventListener* chosen, string const& text, uint32_t icon, unsigned order) = 0;
    // An entry without icon in the named group, made on demand with that order.
    virtual void addToLauncherGroup(
        EventListener* chosen, string const& group, string const& text, unsigned order) = 0;
    // A live entry, taken out again by removeLauncherGroupEntry.
    virtual void addLauncherGroupEntry(ILauncherEntry* entry, string const& group, unsigned order) = 0;
    virtual void removeLauncherGroupEntry(string const& group, ILauncherEntry* entry) = 0;
    virtual void setLauncherGroupIcon(string const& group, uint32_t icon) = 0;
};

// Binds the launcher (not owned) and answers the one before.
ILauncher* setLauncher(ILauncher* launcher);
// The bound launcher.
ILauncher* launcher();
