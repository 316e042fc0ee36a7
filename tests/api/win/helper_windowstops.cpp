// Calls that must stop the program, each made in a process of its own:
//   helper_windowstops addtab   a tab added to a table window made without tabs
//   helper_windowstops gettype  the type of an object that no map or holder owns
//   helper_windowstops open     a window manager asked to open what is no window
//   helper_windowstops caption-<operation>
//                               a caption asked about a view it never registered
//                               (set, modified, invalid, untouched)
// Writes "made" once the subject exists and "used" if the call returned.
#include <string.h>

#include <string>

#include "api/connection/looper.h"
#include "api/object/object.h"
#include "api/window/tablewindow.h"
#include "core/message.h"
#include "core/stream.h"
#include "qaw/view/view.h"
#include "tests/support/program_start.h"
#include "qaw/winmgr/winmgr.h"

namespace {

class Unowned : public IObject {
public:
    IPacker* getPacker() override { return nullptr; }
};

void made()
{
    logStream << "made\n";
    logStream.flush();
}

}  // namespace

int main(int argc, char** argv)
{
    startTestProgram();
    if (argc < 2)
        return 2;
    std::string call = argv[1];
    if (call == "addtab") {
        Reference<ITableWindow> window(createTableWindow(string("Plain"), false));
        made();
        window->addTab(string("Second"), nullptr);
    } else if (call == "gettype") {
        Reference<IObject> object = new Unowned;
        made();
        object->getType();
    } else if (call == "open") {
        Reference<IBase> event = createMessageEvent(zq::message());
        made();
        openWindow(event.get(), string("Nothing"));
    } else if (call.rfind("caption-", 0) == 0) {
        CaptionStates states;
        states.addView();
        made();
        std::string operation = call.substr(8);
        if (operation == "set")
            states.setState(1, 0);
        else if (operation == "modified")
            states.isModified(1);
        else if (operation == "invalid")
            states.isInvalid(1);
        else
            states.isUntouched(1);
    } else {
        return 2;
    }
    logStream << "used\n";
    logStream.flush();
    return 0;
}
