// Table input: layout, mouse and keys, the selection model, scrolling, column
// resizing and moving, row moves and drag and drop.
#include "qaw/table/table.h"

void Table::layout() {}

bool Table::onLButtonDown(int keys, Point const& p) { return IWindow::onLButtonDown(keys, p); }

bool Table::onLButtonUp(int keys, Point const& p) { return IWindow::onLButtonUp(keys, p); }

bool Table::onLButtonDblClick(int keys, Point const& p) { return IWindow::onLButtonDblClick(keys, p); }

bool Table::onRButtonUp(int keys, Point const& p) { return IWindow::onRButtonUp(keys, p); }

bool Table::onMouseMove(int keys, Point const& p) { return IWindow::onMouseMove(keys, p); }

bool Table::onMouseWheel(int keys, Point const& p, int delta)
{
    return IWindow::onMouseWheel(keys, p, delta);
}

ICursor* Table::getCursor(Point const& p) { return IWindow::getCursor(p); }

void Table::onFocus() { IWindow::onFocus(); }

void Table::onFocusLost() { IWindow::onFocusLost(); }

bool Table::onKeyDown(int key, int keyData) { return IWindow::onKeyDown(key, keyData); }

bool Table::onChar(char c, int keyData) { return IWindow::onChar(c, keyData); }

IWindow* Table::getTooltipWindow(Point const& p) { return IWindow::getTooltipWindow(p); }

int Table::getDialogCode(MSG* msg) { return IWindow::getDialogCode(msg); }

int Table::canPaste(IBase*, IDataObject*, Point const&) { return 0; }

bool Table::paste(IBase*, IDataObject*, Point const&) { return false; }

void Table::dragLeft(IBase*, IDataObject*) {}

void Table::setSingleSelection(bool on) { singleSelection = on; }

void Table::selectAll() {}

unsigned Table::keyAt(Point const&, bool) { return kNoKey; }

void Table::setActivateListener(EventListener* l, bool onClick)
{
    activateListener = l;
    activateOnClick = onClick;
}

void Table::removeActivateListener(EventListener* l)
{
    if (activateListener.get() == l)
        activateListener = nullptr;
}

void Table::addKeyBinding(unsigned, EventListener*, void*) {}

void Table::layoutScrollBars() {}

int Table::getScrollY() { return 0; }

int Table::getScrollX() { return 0; }

void Table::scrollTo(int) {}

void Table::scrollRowIntoView(int) {}

int Table::topVisibleRow() { return rows.empty() ? kNoRow : 0; }

void Table::scrollToTop(int) {}

int Table::rowTop(int) { return 0; }

int Table::rowAtOffset(int, int* top)
{
    if (top)
        *top = 0;
    return kNoRow;
}

void Table::resetScrollCache()
{
    scrollCacheY = 0;
    scrollCacheRow = 0;
}

int Table::visibleHeight() { return 0; }

bool Table::isRowVisible(int) { return false; }

void Table::onVScroll(IEvent*) {}

void Table::onHScroll(IEvent*) {}

void Table::stopTimers() {}
