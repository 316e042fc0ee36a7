// The windows that services and containers open, on Windows: table windows
// with a pane per list and toolbar buttons for the other containers. Forms
// of single objects come with the object types' own window side.
#pragma once

namespace zq {
class message;
}

class ContainerHost;
class ServiceWindows;

// The windows of services and containers on Windows, one object for both
// hooks, which the program's start-up binds (gen/service/service.h,
// gen/type/containers.h).
ServiceWindows* desktopServiceWindows();
ContainerHost* desktopContainerHost();

// What a terminal entry's packed request opens: a hook (core/hook.h) the
// program binds to its terminal windows. Answers the opener before.
typedef void (*TerminalOpener)(zq::message const& request);
TerminalOpener setTerminalOpener(TerminalOpener opener);
