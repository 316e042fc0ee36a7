// The registered window message by which the program's instances find and
// close each other. wParam: 0 "who is there", 1 "here", 2 "quit"; lParam:
// the sender's top-level window.
#pragma once

namespace instancemsg {
constexpr unsigned long kWhoIsThere = 0;
constexpr unsigned long kHere = 1;
constexpr unsigned long kQuit = 2;
}  // namespace instancemsg

// Registers the message once; answers its number.
unsigned interInstanceMessage();

struct HWND__;
// A connect or main window of a process that runs our executable: any
// program can broadcast the message, so a quit is obeyed only from these.
bool isProgramWindow(HWND__* window);
