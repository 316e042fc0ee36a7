// Starting a session from its parameter message: the link, the login
// object, the legacy channel, the secure session's state, the description
// files and the label tree, then the main window.
#pragma once

#include "core/message.h"

class Connection;
class DescriptorList;
class IWindow;

// Makes the main window of a started session: a hook (core/hook.h) the
// program binds to the main window's maker. Answers the maker before.
typedef void (*MainWindowMaker)(zq::message const& params);
MainWindowMaker setMainWindowMaker(MainWindowMaker maker);

// The connect window passes itself, its descriptor list and its link; a
// process started by a hand-off passes none of them and takes the link from
// field 1003. True when the description files loaded (and the main window
// was made); false also when a handed-over link cannot be taken over.
bool startSession(zq::message const& params, IWindow* connectWindow, DescriptorList* list, Connection* link);
