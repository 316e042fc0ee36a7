#include "qaw/window/menu.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/qaw/window_fakes.h"

namespace {

std::string itemText(HMENU menu, int position)
{
    char text[64] = {};
    GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
    return text;
}

TEST(Menus, ItemsInOrderEnableAndCheckById)
{
    Reference<IMenu> menu = createPopupMenu();
    menu->addItem(10, "First", false);
    menu->addSeparator(11);
    menu->addItem(12, "Second", true);
    HMENU h = menu->getHandle();
    ASSERT_EQ(GetMenuItemCount(h), 3);
    EXPECT_EQ(itemText(h, 0), "First");
    EXPECT_EQ(GetMenuItemID(h, 1), 11u);
    EXPECT_TRUE(GetMenuState(h, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(itemText(h, 2), "Second");
    EXPECT_TRUE(GetMenuState(h, 12, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(h, 10, MF_BYCOMMAND) & MF_CHECKED);

    menu->enable(10, false);
    EXPECT_TRUE(GetMenuState(h, 10, MF_BYCOMMAND) & MF_GRAYED);
    menu->enable(10, true);
    EXPECT_FALSE(GetMenuState(h, 10, MF_BYCOMMAND) & MF_GRAYED);
    menu->setChecked(12, false);
    menu->setChecked(10, true);
    EXPECT_FALSE(GetMenuState(h, 12, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(h, 10, MF_BYCOMMAND) & MF_CHECKED);
    menu->enable(99, false);  // no such item: nothing changes
    menu->setChecked(99, true);
    EXPECT_EQ(GetMenuItemCount(h), 3);
    EXPECT_EQ(GetMenuState(h, 99, MF_BYCOMMAND), (UINT)-1);
}

TEST(Menus, SubmenusDieWithTheirParentOnce)
{
    HMENU parentHandle, subHandle;
    {
        Reference<IMenu> parent = createMenu();
        IMenu* sub = createPopupMenu();
        sub->addItem(2, "Inner", false);
        parent->addSubmenu(1, "Outer", sub);  // the parent holds the only reference
        parentHandle = parent->getHandle();
        subHandle = sub->getHandle();
        EXPECT_EQ(GetSubMenu(parentHandle, 0), subHandle);
        EXPECT_FALSE(GetMenuState(parentHandle, 0, MF_BYPOSITION) & MF_CHECKED);
    }
    EXPECT_FALSE(IsMenu(parentHandle));
    EXPECT_FALSE(IsMenu(subHandle));
}

void CALLBACK dismiss(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    EndMenu();
}

TEST(Menus, TrackAnswersZeroWhenDismissed)
{
    Reference<IWindow> owner = new TopWindow;
    owner->create(nullptr);
    Reference<IMenu> menu = createPopupMenu();
    menu->addItem(5, "Item", false);
    SetTimer(nullptr, 0, 100, dismiss);
    EXPECT_EQ(menu->track(owner, Point(10, 10)), 0);
    owner->destroy();
    pumpPending();
}

}  // namespace
