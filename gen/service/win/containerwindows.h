// The windows that services and containers open, on Windows: table windows
// with a pane per list and toolbar buttons for the other containers. Forms
// of single objects come with the object types' own window side.
#pragma once

namespace zq {
class message;
}

// Installs the Windows hosts of the services and the containers (once).
void installContainerWindows();

// What a terminal entry's packed request opens; the application's terminal
// windows install it (null: nothing opens).
typedef void (*TerminalOpener)(zq::message const& request);
void setTerminalOpener(TerminalOpener opener);
