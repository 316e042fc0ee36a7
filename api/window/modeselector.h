// The mode selector: a framed window of alternative pages, one shown at a
// time, picked in a combo box in the frame's title area. A page may be tied
// to an object whose "active" member says whether it is the mode in effect on
// the device; the window follows the device to the active page unless the
// user has chosen to look at an inactive one.
#pragma once

#include "core/enum.h"
#include "core/string.h"

class IObject;

// The packer key of a page object's "active" member (true: in effect).
constexpr uint32_t kActiveModeKey = 7;

// The combo box's list: values are the page indexes, named by the pages.
// Other interface ids reach the frame's window.
class ComboPane : public IEnum {
public:
    // Pages that are no window (iid::Window) are left out. object (may be
    // null) is followed through its owner.
    virtual void addPage(string const& name, IBase* page, IObject* object) = 0;
    // Shows the first active page unless the shown one is still active or
    // the user chose an inactive one.
    virtual void reselect() = 0;
    // Once the pages are in: reselect, and when no page is active, the first
    // page, so that a selector of pages without modes shows one. That pick
    // is not the user's: a page that becomes active later takes over.
    virtual void showFirst() = 0;
};

// A new selector (count 0); it lives until its window is destroyed.
ComboPane* createComboPane(string const& title);
