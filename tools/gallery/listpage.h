// A page of a described list's table window: the list's pane over rows the
// page makes, in an MDI area, placed once the page's windows exist.
#pragma once

#include "core/string.h"
#include "core/vector.h"
#include "qaw/window/window.h"
#include "tools/gallery/gallery.h"

class CMap;
class IObject;

struct ListTablePage : AreaPage {
    // The page with a table window titled title over list's map, emptied
    // and given rows (ids from 1; the map keeps them), at least width x
    // height (96 DPI).
    IWindow* make(CMap* list, string const& title, vector<IObject*> const& rows, int width, int height);
};
