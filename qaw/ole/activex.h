// Hosting an ActiveX control inside one of our windows.
#pragma once

#include <ole2.h>

class IWindow;
class IStatusText;

// Creates the control of that class in place, with a site for the host
// window; status texts the control shows go to `statusText` (may be null).
// The control's native window, or null (then *control is left alone).
HWND createActiveXControl(IWindow* host, GUID const& classId, IUnknown** control, IStatusText* statusText);
