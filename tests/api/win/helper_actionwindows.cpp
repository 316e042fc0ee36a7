// Drives an action or doit window against a device (the simulator) over a
// logged-in TCP session, pressing its buttons with real clicks, and prints
// what the user would see, one event a line, for
// test_actionwindows_device.py:
//   TITLE <frame text> | RESULT <u32 1> <u32 2> | STATUS <cell 0 text> |
//   ERROR <title>|<text> | CLOSED | OPEN run=<0|1> | END
// Usage: helper_actionwindows <port> password=<text> scenario=<name> [steps=n]
//   action        start the action at [40, 5] and let it run to its end
//   stop          start it and press Stop after the second result
//   fail          the device fails the second poll
//   nostart       an action at a path the device does not have
//   doit          send the command at [40, 10] with u32 1 = 42, string 4
//   refused       the same, refused by the device with a reason of `steps`
//                 bytes
//   closed        press the command's button and close the window at once
//   query         run the query at [40, 6] for `steps` rows, 3 a poll, to its
//                 end: ROWS <rows in its table> as they come
//   querystop     the same, pressing Stop once the table shows 6 rows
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
#include "api/object/action.h"
#include "api/object/error.h"
#include "api/packer/packer.h"
#include "api/window/actionwindow.h"
#include "api/window/doitwindow.h"
#include "api/window/objectwindow.h"
#include "api/window/querywindow.h"
#include "api/window/tablepane.h"
#include "core/convert/number.h"
#include "core/convert/text.h"
#include "core/msgnames.h"
#include "core/stream.h"
#include "qaw/panes/mdi.h"
#include "qaw/table/column.h"
#include "qaw/widget/statusbar.h"
#include "qaw/widget/toolbar.h"
#include "tests/api/message_record.h"
#include "tests/api/win/window_probe.h"
#include "tests/qaw/window_fakes.h"
#include "tests/support/win/device_session.h"

namespace {

unsigned const kActionPath[] = {40, 5, 0xFFFFFFFF};
unsigned const kMissingPath[] = {40, 99, 0xFFFFFFFF};
unsigned const kCommandPath[] = {40, 10, 0xFFFFFFFF};
unsigned const kQueryPath[] = {40, 6, 0xFFFFFFFF};
constexpr unsigned kCommand = 0xFE0020;

string scenario;
unsigned steps = 3;
bool done = false;
unsigned results = 0;
Reference<TopWindow> top;
Reference<MDIArea> area;
Reference<IObjectAction> action;
Reference<IObjectQuery> query;
Reference<ISingleObjectOwner> owner;
Reference<MessageRecord> arguments;
Reference<MessageRecord> outcome;
Reference<IObjectWindow> window;
Reference<IWindow> frame;  // kept after it is destroyed, to ask it
string statusValue;
Reference<EventListener> keep[4];

void event(string const& text) { replyLine(std::string(text.c_str(), text.size())); }

unsigned errors = 0;

void errorBox(string const& title, string const& text)
{
    ++errors;
    event("ERROR " + title + "|" + text);
}

void click(int id) { clickButton(queryInterface<Toolbar>(window, iid::Toolbar), id); }

void look();

void show()
{
    frame = queryInterface<IWindow>(window, iid::Window);
    area->add(frame);
    frame->setBounds(nullptr, Rect(10, 10, 500, 350), 0);
    frame->setVisible(true);
    frame->layout();
    look();
}

void onResults(IEvent*)
{
    if (!outcome->in.has(zq::u32_id(1)))
        return;
    static unsigned last = 0;
    unsigned n = outcome->in.get(zq::u32_id(1));
    if (n == last)
        return;
    last = n;
    char line[64];
    snprintf(line, sizeof line, "RESULT %u %u", n, outcome->in.get(zq::u32_id(2)));
    event(line);
    if (++results == 2 && scenario == "stop")
        click(actionButton::kStop);
}

void startAction()
{
    arguments = new MessageRecord("Ping");
    outcome = new MessageRecord("Ping results");
    arguments->out.set(zq::u32_id(1), steps);
    if (scenario == "fail")
        arguments->out.set(zq::u32_id(2), 2u);
    action = createObjectAction(arguments, outcome, scenario == "nostart" ? kMissingPath : kActionPath);
    action->setPollInterval(100);
    keep[0] = new FunctionListener(onResults);
    action->addResultObserver(keep[0]);
    window = createActionWindow(action, 0, true, nullptr, nullptr, false);
    window->addTextStatusField(&statusValue);
    show();
    click(actionButton::kStart);
}

void startDoit()
{
    arguments = new MessageRecord("Send");
    arguments->out.set(zq::u32_id(1), 42u);
    arguments->out.set(zq::string_id(4), string("hello"));
    if (scenario == "refused") {
        arguments->out.set(zq::u32_id(2), 1u);
        arguments->out.set(zq::string_id(3), string(steps, 'r'));
    }
    owner = createObjectOwner(arguments, kCommandPath, kCommand);
    window = createDoitWindow(arguments, string("Send"), 0, string("Sending..."), string());
    show();
    click(doitButton::kRun);
    look();
    if (scenario == "closed") {
        frame->destroy();
        window = nullptr;
    }
}

// A row of the query's results: its number and text.
class ResultRow : public IObject {
public:
    ResultRow();
    IPacker* getPacker() override { return packer; }
    uint32_t seq = 0;
    string text;

private:
    Reference<IPacker> packer;
};

class ResultPacker : public MessagePacker {
public:
    void unpack(zq::message const& msg, void* record) override
    {
        ResultRow* row = static_cast<ResultRow*>(static_cast<IObject*>(record));
        row->seq = msg.get(zq::u32_id(1));
        row->text = msg.get(zq::string_id(2));
    }
};

ResultRow::ResultRow() : packer(new ResultPacker) {}

void* makeRow(zq::message const&) { return static_cast<IObject*>(new ResultRow); }

// Columns read the row through its IObject part, as the table hands it over.
member rowMember(void* (*field)(ResultRow*), member_type* type)
{
    ResultRow sample;
    IObject* base = &sample;
    uint32_t offset = uint32_t(static_cast<char*>(field(&sample)) - reinterpret_cast<char*>(base));
    return member(offset, type);
}

void startQuery()
{
    arguments = new MessageRecord("Scan");
    arguments->out.set(zq::u32_id(1), steps);
    arguments->out.set(zq::u32_id(2), 3u);
    query = createObjectQuery(arguments, createObjectFactory(makeRow), nullptr, kQueryPath, false, 0);
    query->setStartCommand(zq::CMD_START, true);
    query->setStopCommand(zq::CMD_CANCEL, true);
    query->setRefresh(100, 0);
    window = createQueryWindow(query, 0, false, false, false);
    ITablePane* table = queryInterface<ITablePane>(window, iid::TablePane);
    member seq = rowMember([](ResultRow* r) -> void* { return &r->seq; }, mbr_type_generic(4));
    member text = rowMember([](ResultRow* r) -> void* { return &r->text; }, mbr_type_string());
    table->addColumn(createColumn(seq, unsignedConvertor(0, UINT32_MAX), false), string("seq"), 50,
        string("#"), true, nullptr, false);
    table->addColumn(createColumn(text, textConvertor(0, UINT32_MAX, false), true), string("text"), 150,
        string("Reply"), true, nullptr, false);
    show();
    click(queryButton::kStart);
}

// The rows the query window's table shows.
void lookAtTable()
{
    static unsigned shown = 0;
    ITablePane* pane = queryInterface<ITablePane>(window, iid::TablePane);
    ITableData* data =
        pane ? queryInterface<ITableData>(pane->getTable()->getTableData(), iid::TableData) : nullptr;
    unsigned rows = data ? data->count() : 0;
    if (rows == shown)
        return;
    shown = rows;
    char line[32];
    snprintf(line, sizeof line, "ROWS %u", rows);
    event(line);
    if (scenario == "querystop" && rows >= 6 && query->isRunning())
        click(queryButton::kStop);
}

// What changed on screen since the last look.
void look()
{
    static string title;
    static string status;
    static bool closed = false;
    if (!frame || closed)
        return;
    if (frame->isDestroyed()) {
        closed = true;
        event("CLOSED");
        if (scenario == "doit" || scenario == "closed")
            done = true;
        return;
    }
    if (frame->getText() != title) {
        title = frame->getText();
        event("TITLE " + title);
        if (action && title == "Ping" && results > 0)
            done = true;
        if (query && title == "Scan (Running)")
            results = 1;
        else if (query && title == "Scan" && results)
            done = true;
    }
    IStatusBar* bar = findStatusBar(frame);
    if (query)
        lookAtTable();
    if (bar && bar->getCellText(0) != status) {
        status = bar->getCellText(0);
        event("STATUS " + status);
    }
}

// The helper's own options.
bool takeOption(std::string const& key, char const* value)
{
    if (key == "scenario")
        scenario = value;
    else if (key == "steps")
        steps = decimal(value);
    else
        return false;
    return true;
}

int runOn(unsigned port, string const& password)
{
    setErrorBox(errorBox);
    top = new TopWindow;
    top->setBounds(nullptr, Rect(0, 0, 520, 380), 0);
    top->create(nullptr);
    area = createMDIArea();
    top->add(area);
    area->setBounds(nullptr, Rect(0, 0, 520, 380), 0);

    DeviceSession session(port, password);
    bool started = false;
    session.pumpUntil(
        [&] {
            // Requests made once the link is up wait in the session until the
            // login is through.
            if (!started && session.link()->isConnected()) {
                started = true;
                if (scenario == "doit" || scenario == "refused" || scenario == "closed")
                    startDoit();
                else if (scenario == "query" || scenario == "querystop")
                    startQuery();
                else
                    startAction();
            }
            look();
            // A refused command leaves the window open: done once the buttons
            // are back.
            if (scenario == "refused" && window && !frame->isDestroyed()) {
                Toolbar* bar = queryInterface<Toolbar>(window, iid::Toolbar);
                static bool sent = false;
                if (!bar->findButton(doitButton::kRun)->isEnabled())
                    sent = true;
                else if (sent) {
                    event("OPEN run=1");
                    done = true;
                }
            }
            // A failed action is idle again once its error is shown.
            if (errors && action && !action->isRunning())
                done = true;
            return done;
        },
        20000);
    // Let the last requests (a cancel) leave and late replies arrive.
    pumpFor(500);
    look();
    event("END");
    if (frame && !frame->isDestroyed())
        frame->destroy();
    window = nullptr;
    frame = nullptr;
    action = nullptr;
    query = nullptr;
    owner = nullptr;
    top->destroy();
    area = nullptr;
    top = nullptr;
    for (auto& k : keep)
        k = nullptr;
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return runDeviceHelper(argc, argv, takeOption, runOn); }
