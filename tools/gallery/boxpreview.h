// A message box drawn in place on a gallery page: boxes are top-level
// windows, which the page capture does not reach.
#pragma once

#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "qaw/widget/msgbox.h"

// Draws a message box with a plain caption strip, at the box's size; its
// native text (a big box's edit) prints itself into the picture.
class BoxPreview : public IWindow {
public:
    explicit BoxPreview(BoxWindow* box) : box(box)
    {
        // The box gets its own preferred size and is laid out here, before anything is drawn,
        // because computeSize and paint both read its client area and paint also reads where its
        // children lie.
        Point size = box->computeSize(0, 0);
        box->setBounds(nullptr, Rect(Point(0, 0), size), 0);
        box->layout();
    }
    // The destructor body runs before the members are destroyed, so the box is closed while the
    // reference still holds it.
    ~BoxPreview() override { box->close(); }
    void realize(IWindow* parent) override { createLightweight(parent); }
    Point computeSize(int, int) override
    {
        Point client = box->getClientAreaBounds().getSize();
        // The extra 2 is the one-pixel frame on both sides: with a caption of 26, a client area of
        // 300 by 100 gives 302 by 128. The offsets in paint rely on the same sum.
        return Point(client.x + 2, client.y + caption() + 2);
    }
    void paint(IDC* dc) override
    {
        Rect r = getClientAreaBounds();
        Reference<IBrush> frame(createSolidBrush(SysColor(COLOR_ACTIVEBORDER)));
        Reference<IBrush> title(createSolidBrush(SysColor(COLOR_ACTIVECAPTION)));
        // The frame colour fills everything first; the title and client fills then leave one pixel
        // of it showing at the rim.
        dc->fillRect(r, frame);
        dc->fillRect(Rect(r.left + 1, r.top + 1, r.right - 1, r.top + 1 + caption()), title);
        dc->selectFont(getDefaultBoldFont());
        dc->setBkMode(TRANSPARENT);
        dc->setTextColor(SysColor(COLOR_CAPTIONTEXT));
        dc->textOut(r.left + emToPixels(0.4f), r.top + 1 + emToPixels(0.2f), box->getText());
        int level = dc->save();
        // From here until the restore, 0,0 is the corner of the box's client area, so the box and
        // its children are drawn in their own coordinates.
        dc->offsetViewportOrigin(r.left + 1, r.top + 1 + caption());
        Rect client = box->getClientAreaBounds();
        Reference<IBrush> face(createSolidBrush(SysColor(COLOR_BTNFACE)));
        dc->fillRect(client, face);
        box->paintAll(dc);
        HDC hdc = dc->getHandle();
        for (HWND child = GetWindow(box->getHandle(), GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT)) {
            // GetClassNameA cuts a longer name to fit, and a cut name of 15 characters cannot
            // equal "Edit".
            char cls[16] = {};
            GetClassNameA(child, cls, sizeof cls);
            if (lstrcmpiA(cls, "Edit") != 0)
                continue;
            RECT at;
            GetWindowRect(child, &at);
            // GetWindowRect gives screen coordinates; the null source window means the screen, and
            // the 2 converts both corners of the rectangle.
            MapWindowPoints(nullptr, box->getHandle(), reinterpret_cast<POINT*>(&at), 2);
            dc->drawEdge(Rect(at.left, at.top, at.right, at.bottom), EDGE_SUNKEN, BF_RECT);
            // Origin and clip are moved for this one child and put back after it, so the next
            // child again starts from the box's origin.
            int inner = SaveDC(hdc);
            int edge = GetSystemMetrics(SM_CXEDGE);
            OffsetViewportOrgEx(hdc, at.left + edge, at.top + edge, nullptr);
            // The edit prints from 0,0, so the clip keeps its picture inside the sunken edge: with
            // an edge of 2, a child 200 wide keeps 196.
            IntersectClipRect(hdc, 0, 0, at.right - at.left - 2 * edge, at.bottom - at.top - 2 * edge);
            SendMessageA(child, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(hdc), PRF_CLIENT | PRF_ERASEBKGND);
            RestoreDC(hdc, inner);
        }
        dc->restore(level);
    }

private:
    int caption() { return emToPixels(1.6f); }
    Reference<BoxWindow> box;
};
