// A source and a drop target side by side in one window; a press on the
// source runs the system's drag loop (doDragging). What the mouse and the
// keyboard do is left to the test that drives this program with real input.
//   helper_dragdrop [effect=N] [complete=0]
// effect: what the target's canPaste answers (1 copy, 0 refuses); complete=0:
// the source's complete refuses the drop. Prints "ready" with the screen
// points of both windows' centres and their client size (the same), then one
// line per event, and "answer N" once doDragging returned.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qaw/ole/ole.h"
#include "qaw/startup/toolkit.h"
#include "tests/qaw/window_fakes.h"

namespace {

int effect = 1;
bool completes = true;

struct Hooks : ICopyHooks, IPasteHooks {
    bool fill(IBase*, IDataObject* data) override
    {
        unsigned char bytes[] = {0x4B, 0x76, 0x01, 0x02};
        return setData(data, CF_PRIVATEFIRST + 3, bytes, sizeof bytes);
    }
    bool complete(IDataObject*) override { return completes; }
    void released(IDataObject*) override {}
    int canPaste(IBase*, IDataObject* data, Point const&) override
    {
        return hasData(data, CF_PRIVATEFIRST + 3) ? effect : 0;
    }
    bool paste(IBase* target, IDataObject* data, Point const& p) override
    {
        unsigned char bytes[4] = {};
        bool read = getData(data, CF_PRIVATEFIRST + 3, bytes, sizeof bytes);
        printf("dropped on %s: %s %02x%02x%02x%02x at %d %d, local %d\n", nameOf(target),
            read ? "read" : "unread", bytes[0], bytes[1], bytes[2], bytes[3], p.x, p.y,
            isLocalCopy(data) ? 1 : 0);
        fflush(stdout);
        return read;
    }
    void dragLeft(IBase* target, IDataObject*) override
    {
        printf("left %s\n", nameOf(target));
        fflush(stdout);
    }
    char const* nameOf(IBase* target);
    IBase* source = nullptr;
};

// Starts a drag where the button went down, as a list does with its rows.
class Source : public ChildCanvas {
public:
    explicit Source(Hooks* hooks) : hooks(hooks) {}
    bool onLButtonDown(int, Point const& p) override
    {
        printf("dragging\n");
        fflush(stdout);
        Reference<IWindow> hold(this);
        bool answer = doDragging(this, hooks, p);
        printf("answer %d\n", answer ? 1 : 0);
        fflush(stdout);
        PostQuitMessage(0);
        return true;
    }
    Reference<Hooks> hooks;
};

char const* Hooks::nameOf(IBase* target) { return target == source ? "source" : "target"; }

Point centre(IWindow* w)
{
    Rect r = w->getClientAreaBounds();
    return w->toScreen(Point(r.width() / 2, r.height() / 2));
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], "effect=", 7) == 0)
            effect = atoi(argv[i] + 7);
        else if (strcmp(argv[i], "complete=0") == 0)
            completes = false;
    }
    installToolkit();
    if (FAILED(OleInitialize(nullptr)))
        return 2;
    Reference<Hooks> hooks = new Hooks;
    Reference<TopWindow> top = new TopWindow;
    top->setBounds(nullptr, Rect(200, 200, 540, 360), 0);
    top->create(nullptr);
    Reference<Source> source = new Source(hooks);
    Reference<ChildCanvas> target = new ChildCanvas;
    top->add(source);
    top->add(target);
    source->setBounds(nullptr, Rect(10, 10, 150, 150), 0);
    target->setBounds(nullptr, Rect(190, 10, 330, 150), 0);
    hooks->source = source.get();
    // The source takes drops too: a drop back into it is a local copy.
    if (!registerDropTarget(source, hooks) || !registerDropTarget(target, hooks))
        return 3;
    top->setVisible(true);
    pumpFor(200);
    Point s = centre(source), t = centre(target);
    Rect client = target->getClientAreaBounds();
    printf("ready %d %d %d %d %d %d\n", s.x, s.y, t.x, t.y, client.width(), client.height());
    fflush(stdout);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    unregisterDropTarget(target);
    unregisterDropTarget(source);
    top->destroy();
    OleUninitialize();
    return 0;
}
