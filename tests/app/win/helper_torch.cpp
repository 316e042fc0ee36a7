// The traffic monitor's window against the simulator:
//   helper_torch PORT password=... desc=FILE
// loads the description file (the service "Torch" of the group "Tools"),
// adds the drill-down as the main window does, logs in to 127.0.0.1:PORT,
// opens the query's window in an MDI area and presses Start; then prints
// READY and answers one request a line on standard input:
//   wait N        runs until the result table shows N rows, then prints one
//                 "ROW caption=text|caption=text..." per row (its cells in
//                 the data columns) and DONE (TIMEOUT first when it did not
//                 come)
//   drill C SRC   double-clicks data column C of the first row whose
//                 "Src. Address" shows SRC: DRILLED, or NOROW
//   form          prints "FORM text|text..." of the form's text fields as
//                 shown, in window order
//   restart       presses Stop, then Start: the form is stored and runs
//                 (STARTED)
//   quit          ends (END)
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "api/connection/connection.h"
#include "api/connection/looper.h"
#include "api/connection/session.h"
#include "api/container/query.h"
#include "api/object/error.h"
#include "api/window/querywindow.h"
#include "app/main/win/seams.h"
#include "app/devicetools/torch.h"
#include "core/stream.h"
#include "gen/reader.h"
#include "gen/service/service.h"
#include "gen/skin.h"
#include "gen/type/containers.h"
#include "qaw/panes/mdi.h"
#include "qaw/table/column.h"
#include "qaw/table/readout.h"
#include "qaw/widget/toolbar.h"
#include "tests/api/win/window_probe.h"
#include "tests/qaw/window_fakes.h"
#include "tests/support/win/device_helper.h"
#include "tests/support/win/device_session.h"
#include "tests/support/win/pump.h"

namespace {

void line(std::string const& text) { replyLine(text); }

void errorBox(string const& title, string const& text)
{
    line(std::string("ERROR ") + title.c_str() + "|" + text.c_str());
}

string password;

template <class T> T* findIn(IWindow* root, unsigned id)
{
    if (T* found = queryInterface<T>(root, id))
        return found;
    for (IWindow* c = root->getChild(nullptr); c; c = root->getChild(c))
        if (T* found = findIn<T>(c, id))
            return found;
    return nullptr;
}

// The texts of the one-line edits below root, in window order.
void editTexts(IWindow* root, std::string& out)
{
    if (root->cast(iid::TextEdit))
        out += std::string(out.empty() ? "" : "|") + root->getText().c_str();
    for (IWindow* c = root->getChild(nullptr); c; c = root->getChild(c))
        editTexts(c, out);
}

CQuery* torchQuery()
{
    Service* tools = getService("Tools", "Torch");
    CType* type = tools ? tools->typeByTitle("Torch") : nullptr;
    return type ? type->asQuery() : nullptr;
}

// One row as the table's data columns show it: caption=cell text.
std::string rowText(ITable* table, void* row)
{
    std::string out = "ROW ";
    bool first = true;
    // The last column is the comment.
    vector<TableColumnInfo> columns = tableColumns(table);
    for (size_t i = SYS_COLUMNS_CNT; i + 1 < columns.size(); ++i) {
        TableColumnInfo const& c = columns[i];
        if (!c.column)
            continue;
        if (!first)
            out += "|";
        first = false;
        out += std::string(c.name.c_str()) + "=" + c.column->getText(row).c_str();
    }
    return out;
}

void printRows(ITable* table)
{
    for (unsigned i = 0; i < tableRowCount(table); ++i)
        line(rowText(table, tableRowElement(table, int(i))));
    line("DONE");
}

// A double click in data column `column` of display row `row`, as the mouse
// would send it.
void doubleClick(ITable* t, int row, int column)
{
    Point p = tableRowPoint(t, row, unsigned(column));
    t->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    t->sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    t->sendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    t->sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}

}  // namespace

int main(int argc, char** argv)
{
    installProgramSeams();
    unsigned port = 0;
    std::string description;
    bool known = readArguments(argc, argv, port, password, [&](std::string const& key, char const* value) {
        if (key == "desc")
            description = value;
        else
            return false;
        return true;
    });
    if (!known)
        return 2;
    programServices().errorBox = errorBox;
    applyProgramServices();
    std::string labels = "{}";
    loadLabelTree(labels.data(), uint32_t(labels.size()));
    DescriptionFile file(description);
    if (!file.root || !loadServices(file.root)) {
        line("NO DESCRIPTION");
        return 3;
    }
    addTorchAdditions();
    setupServices();
    CQuery* query = torchQuery();
    if (!query) {
        line("NO TORCH");
        return 3;
    }

    Reference<TopWindow> top = new TopWindow;
    top->setBounds(nullptr, Rect(0, 0, 900, 560), 0);
    top->create(nullptr);
    Reference<MDIArea> area = createMDIArea();
    top->add(area);
    area->setBounds(nullptr, Rect(0, 0, 900, 560), 0);

    DeviceSession session(port, password);

    Reference<IWindow> frame;
    ITable* table = nullptr;
    bool ready = session.waitLoggedIn();
    if (ready) {
        frame = query->createWindow(false);
        if (frame) {
            area->add(frame);
            frame->setBounds(nullptr, Rect(10, 10, 880, 540), 0);
            frame->setVisible(true);
            frame->layout();
            table = findIn<ITable>(frame, iid::Table);
            clickButton(findIn<Toolbar>(frame, iid::Toolbar), queryButton::kStart);
        }
        ready = table != nullptr;
    }
    if (ready) {
        line("READY");
        std::string request;
        while (readRequest(request)) {
            if (request.rfind("wait ", 0) == 0) {
                size_t want = strtoul(request.c_str() + 5, nullptr, 10);
                if (!pumpUntil([&] { return tableRowCount(table) == want; }, 20000))
                    line("TIMEOUT");
                // Let a second poll land: the rows stay as they are.
                pumpFor(300);
                printRows(table);
            } else if (request.rfind("drill ", 0) == 0) {
                char* rest = nullptr;
                int column = int(strtol(request.c_str() + 6, &rest, 10));
                std::string source = rest && *rest == ' ' ? rest + 1 : "";
                int found = -1;
                for (unsigned i = 0; i < tableRowCount(table) && found < 0; ++i) {
                    IObject* row = static_cast<IObject*>(tableRowElement(table, int(i)));
                    Slot* s = query->replyList.slot("Src. Address");
                    if (row && s && std::string(s->valueText(row).c_str()) == source)
                        found = int(i);
                }
                if (found < 0) {
                    line("NOROW");
                    continue;
                }
                doubleClick(table, found, column);
                line("DRILLED");
            } else if (request == "form") {
                std::string texts;
                editTexts(frame, texts);
                line("FORM " + texts);
            } else if (request == "restart") {
                Toolbar* bar = findIn<Toolbar>(frame, iid::Toolbar);
                clickButton(bar, queryButton::kStop);
                clickButton(bar, queryButton::kStart);
                line("STARTED");
            } else {
                break;
            }
        }
    } else {
        line("NOT READY");
    }
    line("END");
    if (frame && !frame->isDestroyed())
        frame->destroy();
    frame = nullptr;
    top->destroy();
    area = nullptr;
    top = nullptr;
    releaseServices();
    return 0;
}
