// A described table filtered through its filter panel, against a device (the
// simulator): helper_hardfilter PORT password=P file=DESCRIPTION STEP...
// reads the first map of the description file, shows it in a table window
// over a logged-in session and runs the steps with real window messages:
//   wait:N                  until the map holds N objects and nothing is asked
//   panel                   the pane's filter button (shows or hides the panel)
//   row:I:COLUMN:OP:VALUE   fills filter row I (added as needed) with keys
//   apply                   the panel's Filter button
//   rows                    prints "ROWS <name>|<name>..." in display order
//                           and "MAP <count>" of the objects the map holds
//   pause                   prints "PAUSE" and waits for a line on stdin
// Lines: READY | ROWS ... | MAP n | PAUSE | NO <what> | END
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "api/container/objectmap.h"
#include "api/window/tablepane.h"
#include "api/window/tablewindow.h"
#include "gen/reader.h"
#include "gen/skin.h"
#include "gen/type/containers.h"
#include "qaw/table/filterpanel.h"
#include "qaw/table/readout.h"
#include "qaw/widget/combobox.h"
#include "qaw/widget/textedit.h"
#include "tests/api/win/devsim_rows.h"
#include "tests/api/win/pane_support.h"
#include "tests/support/win/device_helper.h"
#include "tests/support/win/device_session.h"
#include "tests/support/objmap_access.h"

namespace {

using namespace devsimRows;

CMap* described = nullptr;
IObjectMap* objects = nullptr;
Reference<ITableWindow> window;

// What the map holds, not the device's count of the whole table.
unsigned held()
{
    vector<unsigned> ids;
    objects->getIds(ids);
    return unsigned(ids.size());
}

ITable* table() { return window->getTable(); }
FilterPanel* panel() { return tableFilterPanel(table()); }

// Until the map holds `want` objects (any when 0) and nothing has been in
// flight for 400 ms: a new subscription's reload follows its answer.
void settle(unsigned want)
{
    DWORD end = GetTickCount() + 20000;
    DWORD quiet = GetTickCount();
    while ((int)(end - GetTickCount()) > 0) {
        pump(10);
        if (ObjectMapTestAccess::pendingRequests(objects) != 0 || (want && held() != want))
            quiet = GetTickCount();
        else if ((int)(GetTickCount() - quiet) > 400)
            break;
    }
    tableCatchUp(table());
}

void key(IWindow* w, int vk)
{
    w->requestFocus();
    w->sendMessage(WM_KEYDOWN, WPARAM(vk), 1);
    w->sendMessage(WM_KEYUP, WPARAM(vk), 0xC0000001);
}

// Home, then down until the box shows the text; false when it never does.
bool chooseByKeys(ComboBox* box, std::string const& text)
{
    key(box, VK_HOME);
    for (int i = 0; i < 40; ++i) {
        if (std::string(box->getText().c_str()) == text)
            return true;
        key(box, VK_DOWN);
    }
    return false;
}

bool fillRow(unsigned index, std::string const& column, std::string const& op, std::string const& value)
{
    FilterPanel* p = panel();
    for (int i = 0; i < 10 && p->getRowCount() && p->getRowCount() <= index; ++i)
        clickToolbarButton(p->getRow(p->getRowCount() - 1)->getButtons(), FilterRow::kAddButton);
    if (p->getRowCount() <= index) {
        line("NO row");
        return false;
    }
    FilterRow* r = p->getRow(index);
    if (!chooseByKeys(r->getColumnList(), column)) {
        line(("NO column " + column).c_str());
        return false;
    }
    if (!chooseByKeys(r->getOperatorList(), op)) {
        line(("NO operator " + op).c_str());
        return false;
    }
    IWindow* edit = r->usesValueList() ? static_cast<IWindow*>(r->getValueList()) : r->getValueEdit();
    edit->requestFocus();
    for (char c : value)
        edit->sendMessage(WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 1);
    return true;
}

std::vector<std::string> split(std::string const& text, char by)
{
    std::vector<std::string> out(1);
    for (char c : text)
        if (c == by)
            out.emplace_back();
        else
            out.back() += c;
    return out;
}

bool runStep(std::string const& step)
{
    std::vector<std::string> parts = split(step, ':');
    std::string const& verb = parts[0];
    if (verb == "wait" && parts.size() == 2) {
        settle(unsigned(atoi(parts[1].c_str())));
    } else if (verb == "panel") {
        clickToolbarButton(queryInterface<Toolbar>(window->getPane(), iid::Toolbar), tablePane::kFilter);
        settle(0);
    } else if (verb == "row" && parts.size() == 5) {
        return fillRow(unsigned(atoi(parts[1].c_str())), parts[2], parts[3], parts[4]);
    } else if (verb == "apply") {
        clickToolbarButton(panel()->getButton(), FilterPanel::kFilterButton);
        settle(0);
    } else if (verb == "rows") {
        ITable* t = table();
        tableCatchUp(t);
        std::string text = "ROWS ";
        for (unsigned i = 0; i < tableRowCount(t); ++i)
            text += (i ? "|" : "") +
                std::string(static_cast<IObject*>(tableRowElement(t, int(i)))->toString().c_str());
        line(text.c_str());
        line(("MAP " + std::to_string(held())).c_str());
    } else if (verb == "pause") {
        line("PAUSE");
        char answer[16];
        if (!fgets(answer, sizeof answer, stdin))
            return false;
    } else {
        line(("NO step " + step).c_str());
        return false;
    }
    return true;
}

// The description file and the steps, in order.
std::string file;
std::vector<std::string> steps;

bool takeOption(std::string const& key, char const* value)
{
    if (key == "file")
        file = value;
    else if (key.empty())
        steps.push_back(value);
    else
        return false;
    return true;
}

int runOn(unsigned port, string const& password)
{
    DescriptionFile description(file);
    JSNode const* node = description.firstElement();
    CType* type = node ? createContainer(node) : nullptr;
    if (!type)
        return 3;
    type->resolve();
    type->setLabel(emptySkin());
    described = static_cast<CMap*>(type);

    Session session;
    if (!session.open(port, password, 30000)) {
        line("LOGIN failed");
        return 1;
    }
    line("READY");
    int status = 0;
    {
        Reference<IWindow> top(new TopWindow);
        top->setBounds(nullptr, Rect(0, 0, 900, 500), 0);
        top->create(nullptr);
        Reference<MDIArea> area = createMDIArea();
        top->add(area);
        area->setBounds(nullptr, Rect(0, 0, 880, 480), 0);
        window = createTableWindow(string("Filtered"), false);
        described->addToTableWindow(window);
        objects = described->startedMap();
        MdiChildFrame* frame = static_cast<MdiChildFrame*>(window->cast(iid::MdiPane));
        area->add(frame);
        frame->setBounds(nullptr, Rect(0, 0, 860, 460), 0);
        frame->setVisible(true);
        for (size_t i = 0; i < steps.size() && !status; ++i)
            if (!runStep(steps[i]))
                status = 1;
        frame->destroy();
        window = nullptr;
        top->destroy();
    }
    type->reset();
    delete type;
    session.close();
    line("END");
    return status;
}

}  // namespace

int main(int argc, char** argv) { return runDeviceHelper(argc, argv, takeOption, runOn); }
