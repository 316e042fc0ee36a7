// Object windows against a device (the simulator): helper_objwin PORT
// password=TEXT path=a,b expect=N script=STEP,STEP,... logs in, follows the
// ordered table at path (string 1 name, u32 2 value, STD_DISABLED,
// STD_DESCR), and once it holds N objects runs the steps one by one, each
// once the requests of the one before have been answered. Steps:
//   open:ID        opens the object's window through the window manager
//   value:N        types N into the window's "Value" field
//   name:TEXT      types TEXT into its "Name" field
//   press:BUTTON   clicks ok, cancel, apply, enable, disable, comment, copy
//                  or remove of the window opened last
//   answer:BUTTON  clicks yes, no or ok of the open question box
//   comment:TEXT   types TEXT into the open comment editor and clicks OK
//   wait           waits for the file <signal>.<step index> (signal=PATH):
//                  the test changes the device meanwhile
// It prints, one a line:
//   READY | STEP i text | WAITING i | BOX title|text | ERROR title|text |
//   OPENED name | CLOSED name | WINDOWS n | FAILED step | END
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "api/connection/connection.h"
#include "api/connection/handler.h"
#include "api/connection/session.h"
#include "api/container/objectmap.h"
#include "api/object/error.h"
#include "api/packer/packer.h"
#include "api/window/objectwindow.h"
#include "core/convert/number.h"
#include "core/convert/text.h"
#include "core/msgnames.h"
#include "core/settingsfile.h"
#include "core/stream.h"
#include "qaw/panes/mdi.h"
#include "qaw/view/textview.h"
#include "qaw/widget/msgbox.h"
#include "qaw/widget/textedit.h"
#include "qaw/widget/toolbar.h"
#include "qaw/window/loop.h"
#include "qaw/window/notifier.h"
#include "qaw/winmgr/winmgr.h"
#include "tests/api/win/objwin_support.h"
#include "tests/qaw/window_fakes.h"
#include "tests/support/win/device_helper.h"
#include "tests/support/win/device_session.h"
#include "tests/support/objmap_access.h"

namespace {

constexpr zq::string_id kName(1);
constexpr zq::u32_id kValue(2);

// Passes the size along with the pointer, so the text is copied by length and not cut at a zero
// byte.
void line(string const& text) { replyLine(std::string(text.c_str(), text.size())); }

// One row of the followed table. It holds its own data, and its window's two fields work on name
// and value through their addresses, so a Note must outlive the views made in createWindow.
class Note : public IObject {
public:
    IPacker* getPacker() override;
    string toString() override { return name; }
    IWindow* createWindow() override;
    string name;
    uint32_t value = 0;
    // Kept as the opposite of STD_DISABLED: NotePacker negates it both when it reads and when it
    // writes.
    bool enabled = true;
    string comment;
};

class NotePacker : public IPacker {
public:
    // Records travel as void pointers made from an IObject pointer (see makeNote), so the way back
    // goes through IObject too. Casting straight to Note would skip any pointer adjustment between
    // base and derived class.
    static Note* note(void* r) { return static_cast<Note*>(static_cast<IObject*>(r)); }
    static Note const* note(void const* r)
    {
        return static_cast<Note const*>(static_cast<IObject const*>(r));
    }
    void addKey(IMemberPacker*, uint32_t) override {}
    void add(IMemberPacker*, uint32_t) override {}
    // Each field falls back to the value the note already has, so a partial message changes only
    // what it carries: one with just kValue 7 sets value to 7 and keeps name, enabled and comment.
    void unpack(zq::message const& msg, void* record) override
    {
        Note* n = note(record);
        n->name = msg.get(kName, n->name);
        n->value = msg.get(kValue, n->value);
        if (msg.has(zq::STD_DISABLED))
            n->enabled = !msg.get(zq::STD_DISABLED);
        n->comment = msg.get(zq::STD_DESCR, n->comment);
    }
    void pack(zq::message& msg, void const* record) override
    {
        Note const* n = note(record);
        msg.set(kName, n->name);
        msg.set(kValue, n->value);
        msg.set(zq::STD_DISABLED, !n->enabled);
        msg.set(zq::STD_DESCR, n->comment);
    }
    // The id decides what value points to: a bool for kEnabled, a string for kComment. Any other
    // id returns false and leaves the record as it was.
    bool setValue(uint32_t id, void* record, void const* value) override
    {
        if (id == packerId::kEnabled)
            note(record)->enabled = *static_cast<bool const*>(value);
        else if (id == packerId::kComment)
            note(record)->comment = *static_cast<string const*>(value);
        else
            return false;
        return true;
    }
    bool getValue(uint32_t id, void const* record, void* out) override
    {
        if (id == packerId::kEnabled)
            *static_cast<bool*>(out) = note(record)->enabled;
        else if (id == packerId::kComment)
            *static_cast<string*>(out) = note(record)->comment;
        else
            return false;
        return true;
    }
    // Has to name the same ids that setValue and getValue handle.
    bool has(uint32_t id) override { return id == packerId::kEnabled || id == packerId::kComment; }
    bool isKey(uint32_t id) override { return has(id); }
};

Reference<IPacker> notePacker;
IPacker* Note::getPacker() { return notePacker; }
// Converts to IObject before the pointer turns into void, which is what NotePacker::note relies
// on.
void* makeNote(zq::message const&) { return static_cast<IObject*>(new Note); }

struct Options {
    unsigned path[8] = {60, 1, kPathEnd};
    unsigned expect = 1;
    unsigned run = 60000;
    vector<string> steps;
    string signal;
};
Options options;

// Points into the MdiDesk that is local to runOn, so it is usable only while runOn is running.
MDIArea* area = nullptr;
Reference<IObjectMap> notes;
// The window opened last, and its two fields.
Reference<IObjectWindow> current;
Reference<TextView> nameView;
Reference<TextView> valueView;
Reference<EventListener> closedListener;
bool done = false;

void onClosed(IEvent* e) { line("CLOSED " + static_cast<WindowEvent*>(e)->getWindow()->getText()); }

// Replaces current, nameView and valueView, so the value, name and press steps that follow act on
// this window, and one opened earlier is out of their reach.
IWindow* Note::createWindow()
{
    current = createObjectWindow(this, kPlainLayout, false, false);
    nameView = static_cast<TextView*>(textView("Name", &name, textConvertor(1, 64, false), 20, 1));
    valueView = static_cast<TextView*>(textView("Value", &value, unsignedConvertor(0, 1000000), 10, 1));
    current->addView("name", nameView, string());
    current->addView("value", valueView, string());
    // Comes after both addView calls, so the fields are already part of the window when it loads.
    current->load();
    IWindow* frame = queryInterface<IWindow>(current, iid::Window);
    frame->addDestroyListener(closedListener);
    line("OPENED " + name);
    return frame;
}

void printError(string const& title, string const& text) { line("ERROR " + title + "|" + text); }

// Climbs from a lightweight window to the nearest ancestor that is not lightweight, or to null if
// there is none. typeInto needs it because it sends its window messages to that host.
IWindow* nativeHost(IWindow* w)
{
    while (w && w->isLightweight())
        w = w->getParent();
    return w;
}

// Types text over the field's whole text; false (after a line saying what the
// field shows) when the keys did not reach it.
bool typeInto(TextView* view, string const& text)
{
    // Focus comes first because the characters are sent to the host window and not to the field
    // itself. The selection then covers the old text, so the first character replaces it.
    view->getInputWindow()->requestFocus();
    view->getEdit()->setSelection(0, -1);
    IWindow* host = nativeHost(view->getInputWindow());
    for (unsigned i = 0; i < text.size(); ++i)
        host->sendMessage(WM_CHAR, static_cast<unsigned char>(text[i]), 1);
    // Reads the text back, since sending the characters does not prove that the field took them.
    string shown = view->getEdit()->getText();
    if (shown == text)
        return true;
    line("TYPED " + text + " SHOWS " + shown + (view->getInputWindow()->hasFocus() ? "" : " (not focused)"));
    return false;
}

// A click on a button the user can see.
bool click(Toolbar* bar, int id)
{
    // A missing toolbar, a missing button and a hidden button all give false, which runStep
    // reports as FAILED.
    ToolbarButton* b = bar ? bar->findButton(id) : nullptr;
    if (!b || !b->isVisible())
        return false;
    clickButton(bar, id);
    return true;
}

// Works only with exactly one box open; with none or several it clicks nothing and returns false.
// The BOX line is printed before the click, so it precedes whatever the answer sets off. Any name
// but yes and no counts as ok.
bool answerBox(string const& button)
{
    vector<MessageBoxWindow*> boxes = openMessageBoxes();
    if (boxes.size() != 1)
        return false;
    MessageBoxWindow* box = boxes[0];
    line("BOX " + box->getText() + "|" + box->getMessage());
    int id = button == "yes" ? IMessageBox::kYes : button == "no" ? IMessageBox::kNo : IMessageBox::kOk;
    return click(box->getToolbar(), id);
}

// Looks for the first pane whose title starts with the 12 characters "Comment for ". Unlike
// typeInto it replaces the text with edit control messages sent directly to the editor, so it does
// not ask for focus.
bool comment(string const& text)
{
    for (IWindow* pane : area->getPanes()) {
        if (strncmp(pane->getText().c_str(), "Comment for ", 12) != 0)
            continue;
        IWindow* edit = findChild(pane, iid::TextEdit);
        if (!edit)
            return false;
        edit->sendMessage(EM_SETSEL, 0, -1);
        edit->sendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
        return click(findToolbar(pane), 0);
    }
    return false;
}

int buttonId(string const& name)
{
    static struct {
        char const* name;
        int id;
    } const buttons[] = {
        {"ok", objectButton::kOk},
        {"cancel", objectButton::kCancel},
        {"apply", objectButton::kApply},
        {"enable", objectButton::kEnable},
        {"disable", objectButton::kDisable},
        {"comment", objectButton::kComment},
        {"copy", objectButton::kCopy},
        {"remove", objectButton::kRemove},
    };
    for (auto const& b : buttons)
        if (name == b.name)
            return b.id;
    return -1;
}

// The test creates the file <signal>.<step> once the device has changed.
bool signalled(unsigned step)
{
    // With signal=C:\t\go, the wait at index 2 looks for C:\t\go.2. Indexes count from 0 over all
    // steps, not just the waits.
    string path = options.signal + "." + toDecimal(step);
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Runs one step; false when it has to be tried again (waiting for the test).
bool runStep(unsigned index, string const& step)
{
    // Splits at the first colon only, so name:a:b types "a:b". A step without a colon is all verb,
    // with an empty argument.
    char const* colon = strchr(step.c_str(), ':');
    string verb = colon ? string(step.c_str(), unsigned(colon - step.c_str())) : step;
    string argument = colon ? string(colon + 1) : string();
    bool ok = true;
    if (verb == "open") {
        IObject* object = notes->findObject(unsigned(strtoul(argument.c_str(), nullptr, 10)));
        ok = object != nullptr;
        if (ok)
            openWindow(object, nullptr);
    } else if (verb == "value") {
        ok = typeInto(valueView, argument);
    } else if (verb == "name") {
        ok = typeInto(nameView, argument);
    } else if (verb == "press") {
        // Tests current first, so a press before any window was opened fails instead of querying a
        // null window.
        ok = current &&
            click(static_cast<Toolbar*>(queryInterface<IWindow>(current, iid::Toolbar)), buttonId(argument));
    } else if (verb == "answer") {
        ok = answerBox(argument);
    } else if (verb == "comment") {
        ok = comment(argument);
    } else if (verb == "wait") {
        // The only path that returns false, and so the only step that is repeated.
        return signalled(index);
    } else {
        ok = false;
    }
    // A failed step is reported but still counts as run, so the script goes on with the next one.
    if (!ok)
        line("FAILED " + step);
    return true;
}

// Treats the final zero as one more separator, so the last piece is stored before the loop ends.
// Empty pieces are dropped: "a,,b" gives a and b. A step's text therefore cannot contain a comma.
vector<string> split(char const* text)
{
    vector<string> out;
    char const* start = text;
    for (char const* p = text;; ++p) {
        if (*p == ',' || !*p) {
            if (p > start)
                out.push_back(string(start, unsigned(p - start)));
            start = p + 1;
        }
        if (!*p)
            break;
    }
    return out;
}

// The helper's own options.
bool takeOption(std::string const& key, char const* value)
{
    if (key == "path") {
        readPath(value, options.path);
    } else if (key == "expect") {
        options.expect = decimal(value);
    } else if (key == "run") {
        options.run = decimal(value);
    } else if (key == "signal") {
        options.signal = value;
    } else if (key == "script") {
        options.steps = split(value);
    } else {
        return false;
    }
    return true;
}

int runOn(unsigned port, string const& password)
{
    // The packer and the close listener must exist before the map creates notes and before a
    // window opens, since Note::getPacker and Note::createWindow use them.
    notePacker = new NotePacker;
    closedListener = new FunctionListener(onClosed);
    setErrorBox(printError);
    MdiDesk desk(false);
    area = desk.area;

    DeviceSession device(port, password);
    // Does nothing on an event: the function given to pumpUntil reads the map's state each time it
    // is called.
    Reference<EventListener> follower = new FunctionListener([](IEvent*) {});
    bool ready = false;
    unsigned next = 0;
    DWORD quietUntil = 0;
    unsigned windows = 0;
    // Matches no step index, so a wait at step 0 still prints its WAITING line.
    unsigned waitingAt = ~0u;
    // Each call moves on by at most one step and then returns to pumpUntil; true ends the run.
    device.pumpUntil(
        [&] {
            if (done)
                return true;
            if (!notes && device.loggedIn()) {
                notes = createOrderedObjectMap(makeNote, options.path, true, true, 0x80);
                notes->enable(false);
                notes->addObserver(follower);
            }
            // Until the map exists, and while requests are pending, the quiet time keeps moving
            // ahead. A step thus runs only after about 300 ms with nothing outstanding.
            if (!notes || ObjectMapTestAccess::pendingRequests(notes) != 0) {
                quietUntil = GetTickCount() + 300;
                return false;
            }
            if (!ready) {
                vector<unsigned> ids;
                notes->getIds(ids);
                if (ids.size() < options.expect)
                    return false;
                ready = true;
                line("READY");
            }
            // The signed difference stays right when the tick count wraps: quietUntil 0x10 and a
            // current tick of 0xFFFFFFF0 give 32 ms still to go.
            if ((int)(quietUntil - GetTickCount()) > 0)
                return false;
            // Stands before the end check, so a change made by the last step is still printed. The
            // count starts at 0, so an empty desk prints nothing at first.
            unsigned open = unsigned(area->getPanes().size());
            if (open != windows) {
                windows = open;
                line("WINDOWS " + toDecimal(open));
            }
            if (next == options.steps.size()) {
                done = true;
                return true;
            }
            string const& step = options.steps[next];
            // A wait comes through here again on each retry, so waitingAt limits it to one WAITING
            // line.
            if (step != "wait")
                line("STEP " + toDecimal(next) + " " + step);
            else if (waitingAt != next)
                line("WAITING " + toDecimal(next));
            waitingAt = next;
            if (runStep(next, step))
                ++next;
            // Gives the step time to issue its requests before the next one runs, and also spaces
            // the checks for a wait's file about 300 ms apart.
            quietUntil = GetTickCount() + 300;
            return false;
        },
        options.run);
    // Windows close first, while the listener, the map and the desk they use still exist. The
    // references and the map go next, and the desk's top window last.
    closeManagedWindows();
    releaseCommentManager();
    releaseWindowManager();
    current = nullptr;
    nameView = nullptr;
    valueView = nullptr;
    // Null when the login did not succeed within the run time.
    if (notes) {
        notes->removeObserver(follower.get());
        notes = nullptr;
    }
    setMainWindow(nullptr);
    desk.top->destroy();
    line("END");
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return runDeviceHelper(argc, argv, takeOption, runOn); }
