// Copies to the clipboard from a window of its own, renders the data for
// other processes and prints the window's handle.
#include <stdio.h>

#include "qaw/ole/ole.h"
#include "qaw/startup/toolkit.h"
#include "qaw/window/window.h"

namespace {

class Window : public IWindow {
public:
    void realize(IWindow* parent) override
    {
        createWindowClass("korvel_helper_clipboard", 0, nullptr, nullptr, 0, 0);
        createWindow(parent, "korvel_helper_clipboard", WS_POPUP, 0, nullptr);
    }
    bool isTopWindow() override { return true; }
};

struct Fill : ICopyHooks {
    bool fill(IBase*, IDataObject* data) override
    {
        unsigned char bytes[] = {7, 8, 9};
        return setData(data, CF_PRIVATEFIRST + 1, bytes, sizeof bytes);
    }
    bool complete(IDataObject*) override { return true; }
    void released(IDataObject*) override {}
};

}  // namespace

int main()
{
    installToolkit();
    if (FAILED(OleInitialize(nullptr)))
        return 2;
    Reference<Window> window = new Window;
    window->setBounds(nullptr, Rect(0, 0, 50, 50), 0);
    window->create(nullptr);
    Reference<Fill> hooks = new Fill;
    if (!copyToClipboard(window, hooks))
        return 3;
    // The data outlives this process only once rendered.
    if (FAILED(OleFlushClipboard()))
        return 4;
    printf("source %u\n", unsigned(reinterpret_cast<uintptr_t>(window->getHandle())));
    fflush(stdout);
    window->destroy();
    OleUninitialize();
    return 0;
}
