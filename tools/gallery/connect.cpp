// The connect window in its states: simple and advanced forms, each tab,
// both master-password panes, a status error, download progress, the
// update log page and the upgrade question. Sample rows fill the tables;
// nothing touches the network.
#include <windows.h>

#include "api/container/objectmap.h"
#include "api/packer/packer.h"
#include "api/window/tablepane.h"
#include "app/connect/win/connectwindow.h"
#include "app/win/datafolder.h"
#include "app/local/addresslistfile.h"
#include "app/local/neighbourreply.h"
#include "core/address.h"
#include "qaw/panes/panes.h"
#include "qaw/widget/checkbox.h"
#include "qaw/widget/combobox.h"
#include "qaw/widget/msgbox.h"
#include "qaw/widget/statusbar.h"
#include "qaw/widget/tabs.h"
#include "qaw/widget/textedit.h"
#include "qaw/widget/toolbar.h"
#include "tools/gallery/gallery.h"
#include "tests/support/objmap_access.h"

namespace {

// Rows put straight into a table's object map: the gallery runs no local
// services (their fixed handler ids may be held by earlier pages).
void fill(IGenericMap* shown, vector<zq::message> const& rows)
{
    // A null map, or one that does not offer the object map interface, is left unfilled without an
    // error.
    IObjectMap* map = shown ? static_cast<IObjectMap*>(shown->cast(iid::ObjectMap)) : nullptr;
    if (!map)
        return;
    // Ids start at 1 and advance only when a row is inserted, so a message that yields no object
    // leaves no gap.
    unsigned id = 1;
    for (zq::message const& m : rows) {
        IObject* object = map->createObject(m, kNoKey);
        if (!object)
            continue;
        // The fields are unpacked before the object enters the map, so it is never listed half
        // filled. An object without a packer goes in as createObject made it.
        if (IPacker* packer = object->getPacker())
            packer->unpack(m, object);
        ObjectMapTestAccess::insert(map, id++, object);
    }
}

vector<zq::message> sampleNeighbours()
{
    struct Sample {
        char const* ip;
        unsigned scope;
        char const* identity;
        char const* version;
        char const* board;
        unsigned uptime;
    } const samples[] = {
        {"192.168.88.1", 0, "gateway", "7.14.2", "DX-5", 1209600},
        {"fe80::20c:42ff:fe01:203", 7, "switch-2", "7.12", "SW-24", 86400},
        {"10.0.40.2", 0, "lab-ap", "6.49.10", "AP-2", 3725},
    };
    vector<zq::message> out;
    unsigned char mac = 1;
    for (Sample const& s : samples) {
        zq::message m;
        // Only the last byte changes, so the three neighbours end in 01, 02 and 03. The second,
        // 02:4B:56:10:20:02, appears again in sampleAddresses and in ombra; adding or moving a
        // sample breaks that match.
        m.set(nbr::Mac, zq::bytes {0x02, 0x4B, 0x56, 0x10, 0x20, mac++});
        IPv6Address a;
        uint32_t v4 = 0;
        // IPv4 is tried first and stored in its IPv6 form, because the message has one 16-byte
        // address field for both families. Text that is not IPv4 is parsed as IPv6.
        if (parseIPv4(string(s.ip), v4))
            a = IPv6Address::fromIPv4(v4);
        else
            a.parse(string(s.ip));
        zq::addr6 raw;
        memcpy(raw.bytes, a.bytes, 16);
        m.set(nbr::Address, raw);
        m.set(nbr::ScopeId, s.scope);
        m.set(nbr::Identity, string(s.identity));
        m.set(nbr::Version, string(s.version));
        m.set(nbr::Board, string(s.board));
        m.set(nbr::Uptime, s.uptime);
        // The type follows from the scope: the fe80 sample with scope 7 gets 1, and the two IPv4
        // samples with scope 0 get 0.
        m.set(nbr::IpType, s.scope ? 1u : 0u);
        out.push_back(m);
    }
    return out;
}

vector<zq::message> sampleAddresses()
{
    // The rows cover four ways to write an address: plain IPv4, IPv4 with a port, a MAC address,
    // and bracketed IPv6 with a scope after the percent sign. The last row also leaves session,
    // group and note empty.
    struct Row {
        char const* address;
        char const* user;
        char const* session;
        char const* group;
        char const* note;
    } const rows[] = {
        {"192.168.88.1", "admin", "", "core", "gateway, rack 1"},
        {"10.0.40.2:8729", "ops", "lab", "lab", "access point"},
        {"02:4B:56:10:20:02", "admin", "", "core", "switch by MAC"},
        {"[fe80::1%7]", "admin", "", "", ""},
    };
    vector<zq::message> out;
    for (Row const& r : rows) {
        zq::message m;
        m.set(addr::Address, string(r.address));
        m.set(addr::User, string(r.user));
        m.set(addr::Session, string(r.session));
        m.set(addr::Group, string(r.group));
        m.set(addr::Note, string(r.note));
        m.set(addr::SecureMode, true);
        out.push_back(m);
    }
    return out;
}

// The window of the connect page built last. Every state function except upgradePage's missing one
// works on it, so a state has to be applied before another connect page is built.
ConnectWindow* current = nullptr;

// The window as the login sequence drives it.
ILoginForm* form() { return current; }

// WM_COMMAND with a zero high word and no control handle is what a menu choice sends, so the
// window handles this as if the user had picked the item.
void command(unsigned id) { current->sendMessage(WM_COMMAND, id, 0); }

// Pending messages run, then the sample rows go in.
void settle()
{
    MSG msg;
    // The null window takes messages for all windows of this thread, and the loop ends once the
    // queue is empty. Work queued while the page was built is thus done before the rows go in.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    // The maps are asked for only now, after the messages have run, so the rows go into the ones
    // the tables use at this moment.
    fill(current->parts().managed->currentMap(), sampleAddresses());
    fill(current->parts().neighbours->currentMap(), sampleNeighbours());
}

IWindow* connectPage()
{
    ConnectWindow* window = new ConnectWindow(true);
    window->startLists();
    ConnectWindow::Parts const& p = window->parts();
    p.address->setText("192.168.88.1");
    p.login->setText("admin");
    p.password->setText("secret");
    // From here on form(), command() and settle() act on this window.
    current = window;
    return new FixedWidth(window, 760);
}

void simple(IWindow*) { settle(); }

void advanced(IWindow*)
{
    settle();
    command(connectmenu::kAdvancedMode);
    current->parts().note->setText("gateway, rack 1");
    current->parts().group->setText("core");
    // The mode has changed and the fields have been filled since the page was built, so the window
    // is laid out again.
    current->relayout();
}

void neighbours(IWindow*)
{
    // The tab changes before settle, so messages the change posts are run too and the rows go into
    // the map current after it.
    current->parts().tabs->selectTab(1);
    settle();
}

void ombra(IWindow*)
{
    settle();
    command(connectmenu::kAdvancedMode);
    // This is the MAC address of "switch-2", the second neighbour that settle put in.
    form()->setAgentText("02:4B:56:10:20:02");
    form()->showOmbraNeighbours(true);
}

void prompt(IWindow*)
{
    settle();
    current->showMasterPasswordPrompt();
}

void setPassword(IWindow*)
{
    settle();
    current->showSetMasterPassword();
    // The entries differ, "one" against "one2", so the pane appears with a confirmation that does
    // not match.
    typeInto(current->parts().newPassword, "one");
    typeInto(current->parts().confirmPassword, "one2");
}

void statusError(IWindow*)
{
    settle();
    form()->showStatusError("could not connect to 10.0.0.9 Reason:connection refused");
}

void download(IWindow*)
{
    // No settle here or in updateLog, so these two states add no sample rows. Cancel takes the
    // place of both connect buttons.
    form()->setBusy(true);
    form()->showButton(connectbutton::kConnect, false);
    form()->showButton(connectbutton::kConnectToOmbra, false);
    form()->showButton(connectbutton::kCancel, true);
    form()->showStatus("Downloading descriptors 1.2 MiB of 3.4 MiB at 640 KiB/s");
}

void updateLog(IWindow*)
{
    // The deck is switched to its second page, counting from 0, which goes with the log text set
    // below.
    form()->showDeckPage(1);
    form()->setBusy(true);
    form()->showButton(connectbutton::kConnect, false);
    form()->showButton(connectbutton::kConnectToOmbra, false);
    form()->showButton(connectbutton::kCancel, true);
    form()->showButton(connectbutton::kUpgrade, true);
    current->parts().log->setText("What's new in 3.35:\r\n\r\n*) connect window: faster lists;\r\n"
                                  "*) terminal: wider scroll-back;\r\n*) fixed a crash on a lost link.\r\n");
    form()->showStatus("New version 3.35 is available");
}

IWindow* upgradePage()
{
    StackPane* page = column();
    MessageBoxWindow* box = createQuestionBox(
        "Confirm Upgrade", "To upgrade Korvel, all Korvel instances needs to be closed. Proceed?");
    page->add(captioned("Upgrade question:", new TopSlot(box)));
    return page;
}

// Nine pages share connectPage. Each build creates a new ConnectWindow and moves current to it;
// the state function makes the difference.
GalleryPage simplePage("connect-simple", connectPage, simple);
GalleryPage advancedPage("connect-advanced", connectPage, advanced);
GalleryPage neighboursPage("connect-neighbors", connectPage, neighbours);
GalleryPage ombraPage("connect-ombra", connectPage, ombra);
GalleryPage promptPage("connect-masterpassword", connectPage, prompt);
GalleryPage setPasswordPage("connect-setmasterpassword", connectPage, setPassword);
GalleryPage errorPage("connect-error", connectPage, statusError);
GalleryPage downloadPage("connect-download", connectPage, download);
GalleryPage updatePage("connect-updatelog", connectPage, updateLog);
// This page has no state function: the question box is complete once built and does not use
// current.
GalleryPage questionPage("connect-upgrade", upgradePage);

}  // namespace
