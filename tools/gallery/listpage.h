// A page of a described list's table window: the list's pane over rows the
// page makes, in an MDI area, placed once the page's windows exist.
#pragma once

#include "core/string.h"
#include "core/vector.h"
#include "qaw/window/window.h"

class CMap;
class IObject;

struct ListTablePage {
    // The page (a column holding the area, width x height at 96 DPI) with a
    // table window titled title over list's map, emptied and given rows
    // (ids from 1; the map keeps them).
    IWindow* make(CMap* list, string const& title, vector<IObject*> const& rows, int width, int height);
    // Shows the window inside the area with an 8-pixel margin.
    void place();

    IWindow* shown = nullptr;
    int width = 0;
    int height = 0;
};
