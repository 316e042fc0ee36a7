// Runs one object-model scenario against a device (the simulator) over a
// logged-in TCP session and prints what happens, one event a line, for
// test_objects_device.py:
//   RUNNING <0|1> | RESULT <u32 1> <u32 2> | STEP <id> <title> |
//   PROGRESS <flag> <text> | ROWS <n> | HELD <string 1> | STORED failed=<0|1> |
//   VIEW <text> | END
// Usage: helper_objects <port> password=<text> scenario=<name> [run=ms]
//   action    start the action at [40, 5] (3 polls) and let it finish
//   restart   start it, restart it after the first result, let it finish
//   setup     step the setup at [40, 7] through to its end
//   query     run the query at [40, 6] (10 rows, 3 a poll) to its end
//   holder    read the holder at [40, 4], store a new name, read it back
//   pane      show the holder's object as a related object of an object pane,
//             type a new name into its field, store and send it, read it back
//   login     log in through the login object: LOGIN ok=<0|1> name=<board>
//             family=<family> daughter=<daughter> pwd=<0|1> caps=<rdCaps>
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "api/connection/connection.h"
#include "api/connection/looper.h"
#include "api/connection/session.h"
#include "api/container/objectmap.h"
#include "api/container/query.h"
#include "api/login/login.h"
#include "api/object/action.h"
#include "api/object/holder.h"
#include "api/object/setup.h"
#include "api/packer/packer.h"
#include "api/form/objectpane.h"
#include "core/convert/text.h"
#include "core/loginresult.h"
#include "core/msgnames.h"
#include "core/stream.h"
#include "qaw/view/textview.h"
#include "qaw/widget/textedit.h"
#include "tests/api/message_record.h"
#include "tests/qaw/window_fakes.h"
#include "tests/support/win/device_session.h"

namespace {

void* makeRecord(zq::message const&) { return static_cast<IObject*>(new MessageRecord); }

// The holder's object as a form edits it: string 1 as a member.
class NameRecord : public IObject {
public:
    NameRecord();
    IPacker* getPacker() override { return packer; }
    string name;

private:
    Reference<IPacker> packer;
};

class NamePacker : public MessagePacker {
public:
    void unpack(zq::message const& msg, void* record) override
    {
        if (msg.has(zq::string_id(1)))
            static_cast<NameRecord*>(static_cast<IObject*>(record))->name = msg.get(zq::string_id(1));
    }
    void pack(zq::message& msg, void const* record) override
    {
        msg.set(zq::string_id(1), static_cast<NameRecord const*>(static_cast<IObject const*>(record))->name);
    }
};

NameRecord::NameRecord() : packer(new NamePacker) {}

unsigned const kActionPath[] = {40, 5, 0xFFFFFFFF};
unsigned const kQueryPath[] = {40, 6, 0xFFFFFFFF};
unsigned const kSetupPath[] = {40, 7, 0xFFFFFFFF};
unsigned const kHolderPath[] = {40, 4, 0xFFFFFFFF};

string scenario;
bool done = false;
bool restarted = false;
Reference<IObjectAction> action;
Reference<IObjectQuery> query;
Reference<ISetupManager> setup;
Reference<IObjectHolder> holder;
Reference<MessageRecord> arguments;
Reference<MessageRecord> results;
Reference<TopWindow> paneTop;
Reference<IObjectPane> pane;
Reference<NameRecord> named;
Reference<IView> nameView;

void event(const char* text) { replyLine(text); }

void onRunning(IEvent* e)
{
    bool on = static_cast<RunningEvent*>(e)->isRunning();
    event(on ? "RUNNING 1" : "RUNNING 0");
    if (!on && (scenario != "restart" || restarted))
        done = true;
}

void onResults(IEvent*)
{
    if (!results->in.has(zq::u32_id(2)))
        return;
    // Observers also hear of every change of the running state: print only
    // new results.
    static char last[64];
    char line[64];
    snprintf(
        line, sizeof line, "RESULT %u %u", results->in.get(zq::u32_id(1)), results->in.get(zq::u32_id(2)));
    if (strcmp(line, last) == 0)
        return;
    strcpy(last, line);
    event(line);
    if (scenario == "restart" && !restarted && action->isRunning()) {
        restarted = true;
        results->in = zq::message();
        action->start(nullptr);
    }
}

void onProgress(IEvent* e)
{
    ProgressEvent* p = static_cast<ProgressEvent*>(e);
    string line = string("PROGRESS ") + (p->getFlag() ? "1 " : "0 ") + p->getText();
    event(line.c_str());
    if (p->getFlag()) {
        done = true;
        return;
    }
    if (!p->getText().empty())
        return;
    char step[96];
    snprintf(step, sizeof step, "STEP %u %s", setup->getStepId(), setup->getStepTitle().c_str());
    event(step);
}

void onSetupChanged(IEvent*) { setup->next(false); }

void onQueryRunning(IEvent* e)
{
    if (static_cast<RunningEvent*>(e)->isRunning())
        return;
    char line[32];
    snprintf(line, sizeof line, "ROWS %u", query->getResultMap()->getObjectCount());
    event(line);
    event("RUNNING 0");
    done = true;
}

void onHeld(IEvent*)
{
    MessageRecord* held = static_cast<MessageRecord*>(holder->getObject());
    string name = held->in.get(zq::string_id(1));
    string line = string("HELD ") + name;
    event(line.c_str());
    if (name == "renamed")
        done = true;
}

void onStored(IEvent* e)
{
    event(static_cast<ObjectEvent*>(e)->getFlag() ? "STORED failed=1" : "STORED failed=0");
    holder->get(0);
}

Reference<EventListener> keep[8];

void onPaneStored(IEvent* e)
{
    event(static_cast<ObjectEvent*>(e)->getFlag() ? "STORED failed=1" : "STORED failed=0");
    queryInterface<IObjectHolder>(named->getOwner(), iid::ObjectHolder)->get(0);
}

// The field's text as the form shows it: the first from the device is
// replaced by the user's, which goes back to the device.
void onPaneName(IEvent*)
{
    static bool typing = false;
    static bool renamed = false;
    static string last;
    string text = *static_cast<string*>(nameView->getValue());
    if (typing || text.empty() || text == last)
        return;
    last = text;
    event((string("VIEW ") + text).c_str());
    if (text == "renamed" && renamed) {
        done = true;
        return;
    }
    if (renamed)
        return;
    renamed = true;
    typing = true;
    TextView* view = static_cast<TextView*>(nameView.get());
    view->getInputWindow()->requestFocus();
    view->getEdit()->setSelection(0, -1);
    for (char const* c = "renamed"; *c; ++c)
        paneTop->sendMessage(WM_CHAR, static_cast<unsigned char>(*c), 1);
    typing = false;
    if (!pane->validateAndStore(true))
        event("INVALID");
    queryInterface<IObjectHolder>(named->getOwner(), iid::ObjectHolder)->commit(keep[1]);
}

void startPane()
{
    paneTop = new TopWindow;
    paneTop->setBounds(nullptr, Rect(0, 0, 300, 200), 0);
    paneTop->create(nullptr);
    arguments = new MessageRecord;
    pane = createObjectPane(arguments, kPlainLayout, false);
    paneTop->add(pane->getWindow());
    pane->getWindow()->setBounds(nullptr, Rect(0, 0, 300, 200), 0);
    named = new NameRecord;
    pane->addSubObject(named, kHolderPath, zq::CMD_GET);
    nameView = observableTextView(string("Name"), &named->name, textConvertor(0, 64, false), 0);
    pane->addView("name", nameView, string());
    keep[0] = new FunctionListener(onPaneName);
    keep[1] = new FunctionListener(onPaneStored);
    nameView->addListener(keep[0]);
    pane->load();
}

void startScenario()
{
    if (scenario == "action" || scenario == "restart") {
        arguments = new MessageRecord;
        results = new MessageRecord;
        arguments->out.set(zq::u32_id(1), 3u);
        action = createObjectAction(arguments, results, kActionPath);
        action->setPollInterval(100);
        keep[0] = new FunctionListener(onRunning);
        keep[1] = new FunctionListener(onResults);
        action->setRunningListener(keep[0]);
        action->addResultObserver(keep[1]);
        action->start(nullptr);
    } else if (scenario == "setup") {
        setup = createSetupManager(makeRecord, kSetupPath);
        MessageRecord* form = static_cast<MessageRecord*>(setup->getForm());
        form->out.set(zq::string_id(1), string("e2e"));
        form->out.set(zq::u32_id(2), 7u);
        keep[0] = new FunctionListener(onProgress);
        keep[1] = new FunctionListener(onSetupChanged);
        setup->setProgressListener(keep[0]);
        setup->addObserver(keep[1]);
        setup->next(false);
    } else if (scenario == "query") {
        arguments = new MessageRecord;
        arguments->out.set(zq::u32_id(1), 10u);
        arguments->out.set(zq::u32_id(2), 3u);
        query = createObjectQuery(arguments, createObjectFactory(makeRecord), nullptr, kQueryPath, false, 0);
        query->setStartCommand(zq::CMD_START, true);
        query->setStopCommand(zq::CMD_CANCEL, true);
        query->setRefresh(100, 0);
        keep[0] = new FunctionListener(onQueryRunning);
        keep[1] = new FunctionListener([](IEvent*) {});
        query->setRunningListener(keep[0]);
        query->addResultObserver(keep[1]);
        query->start(nullptr);
    } else if (scenario == "holder") {
        holder = createObjectHolder(new MessageRecord, kHolderPath, false);
        keep[0] = new FunctionListener(onHeld);
        keep[1] = new FunctionListener(onStored);
        holder->addObserver(holder->getObject(), keep[0]);
        holder->start();
        MessageRecord* held = static_cast<MessageRecord*>(holder->getObject());
        held->out.set(zq::string_id(1), string("renamed"));
        holder->commit(keep[1]);
    } else if (scenario == "pane") {
        startPane();
    }
}

void onLoggedIn(IEvent* e)
{
    char line[512];
    snprintf(line, sizeof line, "LOGIN ok=%d name=%s family=%s daughter=%s pwd=%d caps=%u",
        static_cast<LoginResult*>(e)->isSuccess() ? 1 : 0, boardName.c_str(), boardFamily.c_str(),
        daughter.c_str(), hasPwd ? 1 : 0, rdCaps);
    event(line);
    done = true;
}

// How long the scenario may take, in milliseconds.
unsigned runFor = 15000;

int runOn(unsigned port, string const& password)
{
    std::function<void()> viaLoginObject;
    if (scenario == "login")
        viaLoginObject = [&] { getLogin()->login("admin", password, new FunctionListener(onLoggedIn)); };
    DeviceSession session(
        port, password, [] { done = true; }, viaLoginObject);
    // Requests made now wait in the session until the login is through.
    startScenario();
    session.pumpUntil([] { return done; }, runFor);
    // Let the last requests (a stop, a cancel) leave.
    pumpFor(300);
    event("END");
    action = nullptr;
    query = nullptr;
    setup = nullptr;
    holder = nullptr;
    if (paneTop)
        paneTop->destroy();
    nameView = nullptr;
    pane = nullptr;
    named = nullptr;
    paneTop = nullptr;
    for (auto& k : keep)
        k = nullptr;
    releaseLogin();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return runDeviceHelper(argc, argv, scenarioOptions(scenario, runFor), runOn);
}
