// A popup host for widget tests, with seams for the context menu and helpers
// for the clipboard and the painted pixels.
#pragma once

#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>

#include "qaw/gdi/dc.h"
#include "qaw/widget/widget.h"
#include "qaw/window/menu.h"
#include "qaw/window/notifier.h"
#include "tests/qaw/window_fakes.h"
#include "tests/qaw/window_picture.h"

// Keeps the message numbers and parameters of the message events it receives.
struct MsgLog : EventListener {
    vector<WPARAM> msgs;
    vector<LPARAM> params;
    void invoke(IEvent* e) override
    {
        MsgEvent* m = static_cast<MsgEvent*>(e);
        msgs.push_back(m->getMsg());
        params.push_back(m->getParam());
    }
};

// A click on a lightweight window as the mouse gives it: to the native
// window that holds it, in whose client area its bounds are.
inline void clickLightweight(IWindow* w)
{
    IWindow* native = w;
    while (native->isLightweight())
        native = native->getParent();
    Rect r = w->getBounds();
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    native->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    native->sendMessage(WM_LBUTTONUP, 0, at);
}

struct WidgetTest : ::testing::Test {
    Reference<TopWindow> top = new TopWindow;
    MenuChooser chooserBefore = nullptr;

    // The menu seam answers `menuChoice` and records each item's state.
    static inline int menuChoice = 0;
    static inline vector<unsigned> itemStates;
    static inline vector<string> itemTexts;
    static int chooser(IMenu* menu, IWindow* = nullptr, Point const& = Point())
    {
        itemStates.clear();
        itemTexts.clear();
        HMENU h = menu->getHandle();
        for (int i = 0; i < GetMenuItemCount(h); ++i) {
            char text[128] = {};
            MENUITEMINFOA item = {};
            item.cbSize = sizeof item;
            item.fMask = MIIM_STATE | MIIM_STRING;
            item.dwTypeData = text;
            item.cch = sizeof text - 1;
            GetMenuItemInfoA(h, static_cast<UINT>(i), TRUE, &item);
            itemStates.push_back(item.fState);
            itemTexts.push_back(string(text));
        }
        return menuChoice;
    }

    void SetUp() override
    {
        top->setBounds(nullptr, Rect(10, 10, 410, 310), 0);
        top->create(nullptr);
        chooserBefore = setMenuChooser(chooser);
    }
    void TearDown() override
    {
        setMenuChooser(chooserBefore);
        top->destroy();
        pumpPending();
    }

    void host(IWindow* w, Rect const& r)
    {
        top->add(w);
        w->setBounds(nullptr, r, 0);
    }
    void press(UINT msg, int x, int y)
    {
        top->sendMessage(msg, msg == WM_MOUSEMOVE ? MK_LBUTTON : 0, MAKELPARAM(x, y));
    }
    void chooseMenu(int choice) { menuChoice = choice; }
    vector<unsigned> const& menuStates() { return itemStates; }

    static void setClipboard(char const* text)
    {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        size_t n = strlen(text) + 1;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n);
        memcpy(GlobalLock(block), text, n);
        GlobalUnlock(block);
        SetClipboardData(CF_TEXT, block);
        CloseClipboard();
    }
    static string clipboard()
    {
        string text;
        if (!OpenClipboard(nullptr))
            return string("<no clipboard>");
        if (HANDLE h = GetClipboardData(CF_TEXT)) {
            text = string(static_cast<char const*>(GlobalLock(h)));
            GlobalUnlock(h);
        }
        CloseClipboard();
        return text;
    }

    // The host (or a window with its own native window) printed through
    // WM_PRINTCLIENT, read at the given points.
    vector<Color> pixels(vector<Point> const& points, IWindow* window = nullptr)
    {
        WindowPicture picture(window ? window : top.get(), WindowPicture::Print);
        vector<Color> out;
        for (Point const& p : points)
            out.push_back(picture.at(p.x, p.y));
        return out;
    }
};
