// One step of the message loop, its hook and the main-window registry.
#include "qaw/window/loop.h"

#include <stdlib.h>

#include "core/stream.h"
#include "qaw/window/focus.h"
#include "qaw/window/tooltip.h"

namespace {

Reference<IWindow>& mainWindow()
{
    static Reference<IWindow>* window = new Reference<IWindow>;
    return *window;
}

IMessageHook* messageHook = nullptr;
bool (*mdiKeyFilter)(MSG*) = nullptr;

}  // namespace

bool mainWindowHandle(HWND* handle)
{
    IWindow* main = mainWindow();
    *handle = main && main->isRealized() ? main->getHandle() : nullptr;
    return main != nullptr;
}

void processMessage(MSG* msg)
{
    if (messageHook && messageHook->filterMessage(msg))
        return;
    IWindow* main = mainWindow();
    if (main && main->translateAccelerator(msg))
        return;
    if (dialogKeyFilter(msg))
        return;
    if (mdiKeyFilter && mdiKeyFilter(msg))
        return;
    TranslateMessage(msg);
    if (tooltipFilter(msg))
        return;
    DispatchMessageA(msg);
}

void pumpMessage()
{
    MSG msg;
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) {
        logStream << "exiting" << endl;
        exit((int)msg.wParam);
    }
    if (got > 0)
        processMessage(&msg);
}

IWindow* getMainWindow() { return mainWindow(); }

void setMainWindow(IWindow* window) { mainWindow() = window; }

void setMessageHook(IMessageHook* hook) { messageHook = hook; }

void removeMessageHook(IMessageHook* hook)
{
    if (messageHook == hook)
        messageHook = nullptr;
}

void setMdiKeyFilter(bool (*filter)(MSG*)) { mdiKeyFilter = filter; }
