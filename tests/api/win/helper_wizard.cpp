// The setup wizard and the mode selector against a device (the simulator)
// over a logged-in TCP session, driven as a user would with real window
// messages; prints what the user sees, one event a line, for
// test_wizard_device.py:
//   PAGE <index> <status text> | FIELD <name> <text> | BOX <title>|<text> |
//   CLOSED | SHOWN <index> <name> | PICKED <index now chosen> | EV | END
// Usage: helper_wizard <port> password=<text> scenario=<name> [run=ms]
//   wizard   the setup at [40, 7]: Next on an empty first page (refused),
//            type a name, Next, Back, Next again, type an address, Next,
//            Next to the end
//   cancel   Next, then Cancel before the device answers
//   modes    the modes table at [40, 10], one page per mode: follow the
//            device, then pick an inactive page; ends when a mode is
//            renamed "end"
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "api/connection/connection.h"
#include "api/connection/looper.h"
#include "api/connection/session.h"
#include "api/container/objectmap.h"
#include "api/object/setup.h"
#include "api/packer/packer.h"
#include "api/form/objectpane.h"
#include "api/window/modeselector.h"
#include "api/window/setupwizard.h"
#include "core/convert/number.h"
#include "core/convert/text.h"
#include "core/msgnames.h"
#include "core/stream.h"
#include "qaw/panes/mdi.h"
#include "qaw/panes/panes.h"
#include "qaw/view/composite.h"
#include "qaw/view/textview.h"
#include "qaw/widget/combobox.h"
#include "qaw/widget/statusbar.h"
#include "qaw/widget/tabs.h"
#include "qaw/widget/textedit.h"
#include "qaw/window/loop.h"
#include "tests/api/win/window_fixture.h"
#include "tests/qaw/window_fakes.h"
#include "tests/support/win/device_session.h"

namespace {

constexpr zq::string_id kName(1);
constexpr zq::u32_id kAddress(2);
constexpr zq::bool_id kActive(kActiveModeKey);

// The setup's form: a name and an address, both sent with every step.
class SetupForm : public IObject {
public:
    SetupForm();
    IPacker* getPacker() override { return packer; }
    string getName() override { return "Quick set"; }
    string name;
    uint32_t address = 0;

private:
    Reference<IPacker> packer;
};

class FormPacker : public IPacker {
public:
    void addKey(IMemberPacker*, uint32_t) override {}
    void add(IMemberPacker*, uint32_t) override {}
    void unpack(zq::message const& msg, void* record) override
    {
        SetupForm* f = static_cast<SetupForm*>(static_cast<IObject*>(record));
        f->name = msg.get(kName, f->name);
        f->address = msg.get(kAddress, f->address);
    }
    void pack(zq::message& msg, void const* record) override
    {
        SetupForm const* f = static_cast<SetupForm const*>(static_cast<IObject const*>(record));
        msg.set(kName, f->name);
        msg.set(kAddress, f->address);
    }
    bool setValue(uint32_t, void*, void const*) override { return false; }
    bool getValue(uint32_t, void const*, void*) override { return false; }
    bool has(uint32_t) override { return false; }
    bool isKey(uint32_t) override { return false; }
};

SetupForm::SetupForm() : packer(new FormPacker) {}

void* makeForm(zq::message const&) { return static_cast<IObject*>(new SetupForm); }

// A row of the modes table: its name and whether it is in effect.
class Mode : public IObject {
public:
    IPacker* getPacker() override;
    string toString() override { return name; }
    string name;
    bool active = false;
};

class ModePacker : public IPacker {
public:
    void addKey(IMemberPacker*, uint32_t) override {}
    void add(IMemberPacker*, uint32_t) override {}
    void unpack(zq::message const& msg, void* record) override
    {
        Mode* m = static_cast<Mode*>(static_cast<IObject*>(record));
        m->name = msg.get(kName, m->name);
        m->active = msg.get(kActive, m->active);
    }
    void pack(zq::message& msg, void const* record) override
    {
        Mode const* m = static_cast<Mode const*>(static_cast<IObject const*>(record));
        msg.set(kName, m->name);
        msg.set(kActive, m->active);
    }
    bool setValue(uint32_t, void*, void const*) override { return false; }
    bool getValue(uint32_t id, void const* record, void* out) override
    {
        if (id != kActiveModeKey)
            return false;
        *static_cast<bool*>(out) = static_cast<Mode const*>(static_cast<IObject const*>(record))->active;
        return true;
    }
    bool has(uint32_t id) override { return id == kActiveModeKey; }
    bool isKey(uint32_t) override { return false; }
};

Reference<IPacker> modePacker;
IPacker* Mode::getPacker() { return modePacker; }
void* makeMode(zq::message const&) { return static_cast<IObject*>(new Mode); }

unsigned const kSetupPath[] = {40, 7, 0xFFFFFFFF};
unsigned const kModesPath[] = {40, 10, 0xFFFFFFFF};

string scenario;
bool done = false;
Reference<TopWindow> top;
Reference<MDIArea> area;
Reference<ISetupManager> setup;
Reference<IObjectPane> wizard;
Reference<IView> nameView;
Reference<IView> addressView;
Reference<IObjectMap> modes;
Reference<ComboPane> selector;
Reference<EventListener> mapObserver;

void event(string const& text) { replyLine(std::string(text.c_str(), text.size())); }

void show(IWindow* frame)
{
    area->add(frame);
    frame->setBounds(nullptr, Rect(0, 0, 460, 340), 0);
    frame->setVisible(true);
    frame->layout();
}

// --- the wizard ---------------------------------------------------------

IWindow* frame() { return wizard->getWindow(); }
Toolbar* buttons() { return static_cast<Toolbar*>(wizard->cast(iid::Toolbar)); }
int page()
{
    ITabbedPane* pages = static_cast<ITabbedPane*>(findIn(frame(), iid::TabbedPane));
    return pages ? pages->getSelectedTab() : -1;
}
string status()
{
    IStatusBar* bar = findStatusBar(frame());
    return bar ? bar->getCellText(0) : string();
}
bool idle() { return !frame()->isDestroyed() && buttons()->findButton(1)->isEnabled(); }
void click(int id)
{
    frame()->layout();
    clickButton(buttons(), id);
}
string fieldText(IView* view) { return static_cast<TextView*>(view)->getEdit()->getText(); }
void type(IView* view, char const* text)
{
    TextView* v = static_cast<TextView*>(view);
    IWindow* input = v->getInputWindow();
    input->requestFocus();
    v->getEdit()->setSelection(0, -1);
    IWindow* host = input;
    while (host->isLightweight())
        host = host->getParent();
    for (char const* c = text; *c; ++c)
        host->sendMessage(WM_CHAR, static_cast<unsigned char>(*c), 1);
}
void printPage()
{
    char line[64];
    snprintf(line, sizeof line, "PAGE %d ", page());
    event(line + status());
}
// The box showing, reported and answered; false while there is none.
bool answerBox()
{
    vector<MessageBoxWindow*> boxes = shownBoxes();
    if (boxes.empty())
        return false;
    event("BOX " + boxes[0]->getText() + "|" + boxes[0]->getMessage());
    clickButton(boxes[0]->getToolbar(), IMessageBox::kOk);
    return true;
}

void startWizard()
{
    setup = createSetupManager(makeForm, kSetupPath);
    SetupForm* form = static_cast<SetupForm*>(setup->getForm());
    wizard = createSetupWindow(setup.get());
    wizard->beginSection("Identity", 0);
    nameView = textView("Name", &form->name, textConvertor(0, 64, false), 0, 1);
    wizard->addView("name", nameView, string());
    wizard->beginSection("Address", 0);
    addressView = textView("Address", &form->address, unsignedConvertor(0, 0xFFFFFFFF), 0, 1);
    wizard->addView("address", addressView, string());
    wizard->beginSection("Confirm", 0);
    wizard->addView(
        "summary", optionalDisplayView("Name", &form->name, textConvertor(0, 64, false), 0), string());
    wizard->load();
    show(frame());
}

// One stage per user action; each waits for what the user would wait for.
int stage = 0;
DWORD cancelledAt = 0;

void stepWizard()
{
    switch (stage) {
    case 0:  // Next on the empty first page: the device refuses it
        printPage();
        click(1);
        ++stage;
        break;
    case 1:
        if (!answerBox())
            return;
        printPage();
        type(nameView, "e2e");
        click(1);
        ++stage;
        break;
    case 2:  // on the second page: back, and forward again unchanged
        if (!idle() || page() != 1)
            return;
        printPage();
        click(0);
        ++stage;
        break;
    case 3:
        if (!idle() || page() != 0)
            return;
        printPage();
        event("FIELD name " + fieldText(nameView));
        click(1);
        ++stage;
        break;
    case 4:
        if (!idle() || page() != 1)
            return;
        printPage();
        type(addressView, "7");
        click(1);
        ++stage;
        break;
    case 5:
        if (!idle() || page() != 2)
            return;
        printPage();
        click(1);
        ++stage;
        break;
    case 6:
        if (!frame()->isDestroyed())
            return;
        event("CLOSED");
        if (answerBox())
            done = true;
        ++stage;
        break;
    case 7:
        if (answerBox())
            done = true;
        break;
    }
}

void stepCancel()
{
    switch (stage) {
    case 0:
        type(nameView, "e2e");
        click(1);
        // Before any reply can arrive: no message is handled in between.
        click(3);
        if (frame()->isDestroyed())
            event("CLOSED");
        cancelledAt = GetTickCount();
        ++stage;
        break;
    case 1:
        // The device's answer comes and goes; nothing shows.
        if (GetTickCount() - cancelledAt < 1500)
            return;
        answerBox();
        done = true;
        break;
    }
}

// --- the mode selector --------------------------------------------------

int shown = -2;
bool picked = false;

ComboBox* combo()
{
    return static_cast<ComboBox*>(findIn(static_cast<IWindow*>(selector->cast(iid::Window)), iid::ComboBox));
}

void pick(int index) { pickByKeys(combo(), index); }

void onModes(IEvent*)
{
    event("EV");
    vector<unsigned> ids;
    modes->getEnum()->getValues(ids);
    for (unsigned id : ids)
        if (static_cast<Mode*>(modes->findObject(id))->name == "end")
            done = true;
}

void stepModes()
{
    vector<unsigned> ids;
    modes->getEnum()->getValues(ids);
    if (!selector) {
        if (ids.size() < 3)
            return;
        selector = createComboPane("Mode");
        for (unsigned id : ids) {
            Mode* m = static_cast<Mode*>(modes->findObject(id));
            selector->addPage(m->name, new FakeWindow(200, 100), m);
        }
        show(static_cast<IWindow*>(selector->cast(iid::Window)));
        selector->reselect();
    }
    int now = -1;
    if (!combo()->getSelectedValue(now))
        now = -1;
    if (now != shown) {
        shown = now;
        string name;
        if (now >= 0)
            selector->lookup(unsigned(now), &name);
        char line[32];
        snprintf(line, sizeof line, "SHOWN %d ", now);
        event(line + name);
    }
    // Once the device has moved to the second mode, the user looks at the
    // third, which is not in effect.
    if (shown == 1 && !picked) {
        picked = true;
        pick(2);
        int at = -1;
        combo()->getSelectedValue(at);
        char line[32];
        snprintf(line, sizeof line, "PICKED %d", at);
        event(line);
    }
}

void startScenario()
{
    top = new TopWindow;
    top->setBounds(nullptr, Rect(0, 0, 480, 360), 0);
    top->create(nullptr);
    // Shown, so that its windows can take the focus.
    top->setVisible(true);
    SetForegroundWindow(top->getHandle());
    SetActiveWindow(top->getHandle());
    area = createMDIArea();
    top->add(area);
    area->setBounds(nullptr, Rect(0, 0, 480, 360), 0);
    setMainWindow(top);
    if (scenario == "wizard" || scenario == "cancel")
        startWizard();
}

void advance()
{
    if (scenario == "wizard")
        stepWizard();
    else if (scenario == "cancel")
        stepCancel();
    else if (scenario == "modes" && modes)
        stepModes();
}

// How long the scenario may take, in milliseconds.
unsigned runFor = 20000;

int runOn(unsigned port, string const& password)
{
    modePacker = new ModePacker;
    DeviceSession session(port, password);
    startScenario();
    session.pumpUntil(
        [&] {
            if (!session.loggedIn())
                return false;
            if (scenario == "modes" && !modes) {
                modes = createObjectMap(makeMode, kModesPath, false, 0x80);
                modes->enable(false);
                mapObserver = new FunctionListener(onModes);
                modes->addObserver(mapObserver);
            }
            advance();
            return done;
        },
        runFor);
    event("END");
    for (MessageBoxWindow* box : shownBoxes())
        box->close();
    if (modes)
        modes->removeObserver(mapObserver.get());
    if (selector)
        static_cast<IWindow*>(selector->cast(iid::Window))->destroy();
    selector = nullptr;
    modes = nullptr;
    wizard = nullptr;
    nameView = nullptr;
    addressView = nullptr;
    setup = nullptr;
    setMainWindow(nullptr);
    top->destroy();
    top = nullptr;
    area = nullptr;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return runDeviceHelper(argc, argv, scenarioOptions(scenario, runFor), runOn);
}
