// A table's filter panel operated as a hand does: clicks on its fields and
// its "Filter" button, keys and typed characters, each sent as the mouse and
// the keyboard send them to the native window that holds the field.
#pragma once

#include <windows.h>

#include "qaw/table/filterpanel.h"
#include "qaw/widget/combobox.h"
#include "qaw/widget/textedit.h"
#include "qaw/widget/toolbar.h"
#include "qaw/window/window.h"

// The native window a lightweight one is drawn in: where its mouse and key
// messages arrive.
inline IWindow* nativeHostOf(IWindow* w)
{
    while (w->isLightweight())
        w = w->getParent();
    return w;
}

inline void clickFilterField(IWindow* w)
{
    Rect r = w->getBounds();
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    nativeHostOf(w)->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    nativeHostOf(w)->sendMessage(WM_LBUTTONUP, 0, at);
}

// A key pressed and let go while the field has the focus.
inline void pressFilterKey(IWindow* field, int vk)
{
    nativeHostOf(field)->sendMessage(WM_KEYDOWN, WPARAM(vk), 1);
    nativeHostOf(field)->sendMessage(WM_KEYUP, WPARAM(vk), LPARAM(0xC0000001));
}

// Row `row` of a shown panel: the first column its list offers, the first
// operator of that column, the value typed into the edit; then "Filter".
inline void filterByHand(FilterPanel* panel, unsigned row, char const* value)
{
    FilterRow* r = panel->getRow(row);
    if (!r)
        return;
    for (IWindow* list :
        {static_cast<IWindow*>(r->getColumnList()), static_cast<IWindow*>(r->getOperatorList())}) {
        clickFilterField(list);  // opens its list
        pressFilterKey(list, VK_HOME);
        pressFilterKey(list, VK_RETURN);
    }
    IWindow* edit = r->getValueEdit();
    clickFilterField(edit);
    for (char const* c = value; *c; ++c)
        nativeHostOf(edit)->sendMessage(WM_CHAR, WPARAM(static_cast<unsigned char>(*c)), 1);
    clickFilterField(panel->getButton()->findButton(FilterPanel::kFilterButton));
}

// The entry `downs` below the first of a row's column or operator list,
// chosen with the keys after a click opens the list.
inline void chooseByHand(IWindow* list, unsigned downs)
{
    clickFilterField(list);
    pressFilterKey(list, VK_HOME);
    for (unsigned i = 0; i < downs; ++i)
        pressFilterKey(list, VK_DOWN);
    pressFilterKey(list, VK_RETURN);
}

// Row `row`'s value edit emptied with Backspace and `value` typed in, then
// "Filter".
inline void retypeByHand(FilterPanel* panel, unsigned row, char const* value)
{
    FilterRow* r = panel->getRow(row);
    if (!r)
        return;
    ITextEdit* edit = r->getValueEdit();
    clickFilterField(edit);
    pressFilterKey(edit, VK_END);
    // Backspace as the keyboard sends it: the key, then its character.
    for (size_t n = r->getValue().size(); n > 0; --n) {
        nativeHostOf(edit)->sendMessage(WM_KEYDOWN, WPARAM(VK_BACK), 1);
        nativeHostOf(edit)->sendMessage(WM_CHAR, WPARAM('\b'), 1);
        nativeHostOf(edit)->sendMessage(WM_KEYUP, WPARAM(VK_BACK), LPARAM(0xC0000001));
    }
    for (char const* c = value; *c; ++c)
        nativeHostOf(edit)->sendMessage(WM_CHAR, WPARAM(static_cast<unsigned char>(*c)), 1);
    clickFilterField(panel->getButton()->findButton(FilterPanel::kFilterButton));
}
