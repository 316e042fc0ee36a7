// The Windows program's screen of described objects (gen/type/screen.h).
#pragma once

#include "core/string.h"

class IDescribedScreen;
class ITablePane;

// The doit's question in a question box, waited for without blocking: the
// program's DoitAsker (gen/type/containers.h).
void askInQuestionBox(
    string const& title, string const& text, void (*answer)(void* context, bool yes), void* context);

// The screen the program's start-up binds (gen/type/screen.h).
IDescribedScreen* desktopDescribedScreen();

// What a table whose type has a "file" field gets instead of its column:
// the file transfer's toolbar and drop hooks. A hook (core/hook.h) the
// program binds to installFileTransfer (app/devicetools); answers the one
// before.
typedef void (*FileTransferInstaller)(ITablePane* pane);
FileTransferInstaller setFileTransferInstaller(FileTransferInstaller installer);
