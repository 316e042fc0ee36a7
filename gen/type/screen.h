// The screen of described objects: what they show and open there. It makes
// the form fields, table columns and toolbar buttons of slots, stores a form
// field, opens the windows of types and gives their icons and the flags of
// rows. A hook (core/hook.h): the Windows program binds its own
// (gen/slots/win/screen.h) at start-up, a program without windows (a native
// test, a fuzzer) the plain one (gen/slots/plainscreen.h); used unbound it
// stops the program with its name.
#pragma once

#include <stdint.h>

#include "core/base.h"
#include "core/geometry.h"

class CType;
class IFlag;
class IIcon;
class IObject;
class IObjectPane;
class ITablePane;
class ITableColumn;
class IView;
class IWindow;
class Skin;
class Slot;
class Views;

class IDescribedScreen {
public:
    virtual ~IDescribedScreen() = default;
    // What Slot's calls of the same names do for slot's view kind.
    virtual IView* createView(Slot* slot, Skin* label, void* record, bool readOnly) = 0;
    virtual IView* createTrackedView(Slot* slot, Skin* label, void* record, bool readOnly, Views* views) = 0;
    virtual void addToPane(
        Slot* slot, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views) = 0;
    virtual ITableColumn* makeColumn(Slot* slot) = 0;
    virtual void addColumn(Slot* slot, Skin* label, ITablePane* pane) = 0;
    virtual IView* addToToolbar(Slot* slot, IWindow* toolbar, int index, Skin* label, void* record) = 0;
    // Stores the form's field of type's slot name before a link reads the
    // record; false when its value is not valid (the error was shown).
    virtual bool storeField(Views* views, CType* type, char const* name) = 0;
    // The window of object (count 0), or null.
    virtual IWindow* openObjectWindow(CType* type, IObject* object, bool readOnly, bool embedded) = 0;
    // The sprite's icon, kept alive by keep.
    virtual IIcon* spriteIcon(uint32_t number, Reference<IBase>& keep) = 0;
    // A row flag that draws itself.
    virtual IFlag* rowFlag(char letter, char const* name, Color color, int band) = 0;
};

// The bound screen; stops the program while there is none.
IDescribedScreen* describedScreen();
// Binds the screen (not owned); answers the one before.
IDescribedScreen* setDescribedScreen(IDescribedScreen* screen);
