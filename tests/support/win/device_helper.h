#pragma once
// What the helper programs of the device tests share besides their session
// (their requests on standard input come through oracle.h's readRequest):
// an object path from the arguments, a description file read into nodes,
// and the program's frame (a main window, an MDI area in it, the window
// manager opening its windows there). Header only, for the same reason as
// device_session.h.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "api/connection/looper.h"
#include "core/settingsfile.h"
#include "gen/reader.h"
#include "qaw/panes/mdi.h"
#include "qaw/window/loop.h"
#include "qaw/winmgr/winmgr.h"
#include "tests/api/win/objwin_support.h"
#include "tests/qaw/window_fakes.h"
#include "tests/support/file_bytes.h"
#include "tests/support/oracle.h"

// "a,b,c" into path: at most 7 numbers (empty parts are skipped), then
// kPathEnd.
inline void readPath(char const* text, unsigned (&path)[8])
{
    unsigned n = 0;
    for (char const* p = text; *p && n < 7;) {
        char const* end = strchr(p, ',');
        if (!end)
            end = p + strlen(p);
        if (end > p)
            path[n++] = unsigned(strtoul(p, nullptr, 10));
        p = *end ? end + 1 : end;
    }
    path[n] = kPathEnd;
}

// A description file and its nodes, which live as long as it does; root is
// null when the file is missing or no description.
struct DescriptionFile {
    explicit DescriptionFile(std::string const& path) : text(readFile(path))
    {
        reader.feed(text.data(), uint32_t(text.size()));
        root = reader.finish();
    }

    // The first element of the first service's "c".
    JSNode const* firstElement() const
    {
        JSNode const* service = root ? root->firstChild() : nullptr;
        JSNode const* list = service ? service->member("c") : nullptr;
        return list ? list->firstChild() : nullptr;
    }

    std::string text;
    JSNodeReader reader;
    JSNode const* root = nullptr;
};

// The program's frame: an 800 x 600 top window as the main window, an MDI
// area filling it, and the window manager opening its windows in the area.
// The helper takes it down itself, in the order its windows need.
struct MdiDesk {
    explicit MdiDesk(bool shown)
    {
        top->setBounds(nullptr, Rect(0, 0, 800, 600), 0);
        top->create(nullptr);
        setMainWindow(top);
        if (shown)
            ShowWindow(top->getHandle(), SW_SHOWNOACTIVATE);
        top->add(area);
        area->setBounds(nullptr, Rect(0, 0, 800, 600), 0);
        initWindowManager(host, settings);
    }

    Reference<TopWindow> top = new TopWindow(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
    Reference<MDIArea> area = createMDIArea();
    Reference<AreaHost> host = new AreaHost(area);
    Reference<IMessage> settings = createMessage();
};
