// The window manager inside a real MDI area: fake producers make the panes,
// a fake host and launcher record what the manager asks of the main window,
// virtual timers drive the restore time-out.
#include "qaw/winmgr/winmgr.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "core/settingsfile.h"
#include "qaw/gdi/dpi.h"
#include "qaw/panes/mdi.h"
#include "qaw/persist/settings.h"
#include "core/provider.h"
#include "tests/qaw/widget_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/virtual_timers.h"

namespace {

// A pane that saves one value of its own. As the program's windows do, it
// gives up its persistent and its state when its window goes, told by a
// listener it has before the manager has one.
class NotePane : public MdiChildFrame, public IPersistent {
public:
    // The pane registers as its own persistent and adds its own destroy listener here, in the
    // constructor, so both are in place before openWindow() can hand the pane to the manager.
    explicit NotePane(string const& title, Point content = Point(120, 60))
        : MdiChildFrame(title, 0, 0), gone(newMemberListener(this, &NotePane::onGone))
    {
        setCenter(new FakeWindow(content.x, content.y));
        registerPersistent(this, this);
        addDestroyListener(gone);
    }
    // A pane may be deleted without its window ever going; the flag keeps the persistent from
    // being taken out twice after onGone() has already done so.
    ~NotePane() override
    {
        if (registered)
            unregisterPersistent(this, this);
    }
    void onGone(IEvent*)
    {
        unregisterPersistent(this, this);
        registered = false;
        // A manager that saved only after the window went would store this text, and the tests
        // that expect "kept" or "middle" would fail.
        note = "(gone)";
    }
    void load(IMessage* message) override
    {
        // Three outcomes can be told apart: the stored value, "(none)" when load() ran but found
        // no note, and the unchanged starting value when load() was never called.
        string* value = message->get("note");
        note = value ? *value : string("(none)");
    }
    void save(IMessage* message, int flags) override
    {
        message->set("note", note);
        savedFlags = flags;
    }
    string note = "";
    // Stays -1 until save() runs, so a test can prove that no save was asked for.
    int savedFlags = -1;
    bool registered = true;
    Reference<EventListener> gone;
};

class FakeProducer : public IWindowProducer {
public:
    FakeProducer(char const* type, char const* subtype, unsigned tid) : type(type), subtype(subtype), tid(tid)
    {
    }
    void* cast(unsigned id) override
    {
        return id == iid::WindowProducer ? static_cast<IWindowProducer*>(this) : nullptr;
    }
    // The suffix shows in the title which overload made the pane: "ifacew" came without a key,
    // "ifacek" with one.
    IWindow* createWindow() override { return make(string("w")); }
    IWindow* createWindow(void* key) override { return make(string("k")); }
    string getType() override { return type; }
    string getSubtype() override { return subtype; }
    unsigned getTypeId() override { return tid; }

    NotePane* make(string const& kind)
    {
        // Counted before the check below, so made tells how often the manager asked, even when it
        // got nothing.
        ++made;
        if (!makes)
            return nullptr;
        last = new NotePane(type + kind, content);
        return last;
    }
    string type, subtype;
    unsigned tid;
    int made = 0;
    bool makes = true;
    Point content = Point(120, 60);
    // A bare pointer that keeps nothing alive and moves on with each pane made; a test that needs
    // an earlier pane keeps its own pointer or Reference.
    NotePane* last = nullptr;
};

class FakeHost : public IWindowHost {
public:
    explicit FakeHost(MDIArea* area) : area(area) {}
    void getWindowArea(Rect& out) override { out = area->getClientAreaBounds(); }
    IWindow* getWindowContainer() override { return area; }
    // Only records the request. Tests read activated.back() to see which window the manager last
    // wanted in front.
    void activateWindow(IWindow* window) override { activated.push_back(window); }
    void onLookupsDone() override { events += "lookups "; }
    void onWindowsRestored() override { events += "restored "; }
    Reference<MDIArea> area;
    std::vector<IWindow*> activated;
    // Both notifications go into one string, so a comparison checks their order as well as their
    // number.
    std::string events;
};

class FakeLauncher : public ILauncher {
public:
    bool addToLauncher(EventListener* chosen, string const& text, uint32_t, unsigned order) override
    {
        // Text and order are joined by a space and " l" follows only when a listener was given, so
        // "add  1001;" with its two spaces means no text and no listener.
        log += "add " + std::string(text.c_str()) + " " + std::to_string(order) + (chosen ? " l" : "") + ";";
        return true;
    }
    void addToLauncherGroup(EventListener*, string const& group, string const& text, unsigned) override
    {
        log += "group " + std::string(group.c_str()) + " " + text.c_str() + ";";
    }
    void addLauncherGroupEntry(ILauncherEntry* entry, string const& group, unsigned order) override
    {
        // Held by Reference, so an entry can still be activated by the test until the manager
        // removes it.
        entries.push_back(entry);
        log += "entry " + std::string(group.c_str()) + " " + std::to_string(order) + ";";
    }
    void removeLauncherGroupEntry(string const& group, ILauncherEntry* entry) override
    {
        for (size_t i = 0; i < entries.size(); i++)
            if (entries[i] == entry)
                entries.erase(entries.begin() + i);
        log += "remove " + std::string(group.c_str()) + ";";
    }
    void setLauncherGroupIcon(string const& group, uint32_t) override
    {
        log += "icon " + std::string(group.c_str()) + ";";
    }
    std::vector<Reference<ILauncherEntry>> entries;
    std::string log;
};

// Answers look-ups only when the test says so.
class FakeProvider : public IObjectProvider {
public:
    bool lookup(string const& key, unsigned value, IObjectConsumer* consumer) override
    {
        // Key and number make one text, as in "v#32". The consumer goes in at the same index, so
        // consumers[i] is the one to answer for asked[i].
        asked.push_back(std::string(key.c_str()) + "#" + std::to_string(value));
        consumers.push_back(consumer);
        return true;
    }
    std::vector<std::string> asked;
    std::vector<IObjectConsumer*> consumers;
};

// Each test starts with an area of 400 x 300, empty settings and a manager already running on an
// empty session. The numbers 400 and 300 in the tests are this area's.
struct WinMgrTest : WidgetTest {
    Reference<MDIArea> area = createMDIArea();
    Reference<FakeHost> wmHost;
    FakeLauncher launcher;
    ILauncher* launcherBefore = nullptr;
    VirtualTimers timers;
    Reference<IMessage> session = createMessage();

    void SetUp() override
    {
        WidgetTest::SetUp();
        // Settings outlive a test, so they are cleared before the manager can read them;
        // TearDown() clears them again for whatever runs next.
        clearSettings();
        host(area, Rect(0, 0, 400, 300));
        wmHost = new FakeHost(area);
        // The fake has to be in place before initWindowManager(), which makes its first launcher
        // entry at once; LauncherListsEachWindowAndActivatesIt expects that entry in the log.
        launcherBefore = setLauncher(&launcher);
        initWindowManager(wmHost, session);
    }
    void TearDown() override
    {
        // Windows go first, then the manager, and only then the launcher it was using. The fake
        // launcher is a member of the fixture, so the former one must be back before the fixture
        // ends.
        closeManagedWindows();
        releaseWindowManager();
        setLauncher(launcherBefore);
        clearSettings();
        WidgetTest::TearDown();
    }
    // Closes the pane as the user does: its window goes.
    void close(IWindow* pane)
    {
        pane->destroy();
        pumpPending();
    }
    // Moves the pane by its caption as the user does; answers its new bounds.
    Rect drag(MdiChildFrame* pane, int dx, int dy)
    {
        Rect c = pane->captionRect();
        // Grabs the caption 20 pixels left of its middle. With a negative dx or dy the target can
        // fall below zero; MAKELPARAM keeps the low 16 bits, so the pane has to read them as
        // signed.
        Point grab((c.left + c.right) / 2 - 20, (c.top + c.bottom) / 2);
        pane->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grab.x, grab.y));
        pane->sendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(grab.x + dx, grab.y + dy));
        pane->sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(grab.x + dx, grab.y + dy));
        return pane->getBounds();
    }
    // Titles in the order of getPanes(), front pane first, each followed by a space: "routew
    // ifacew ifacew " has the route pane on top.
    std::string paneTitles()
    {
        std::string s;
        for (IWindow* w : area->getPanes())
            s += std::string(w->getText().c_str()) + " ";
        return s;
    }
};

TEST_F(WinMgrTest, OpensOncePerProducerAndKey)
{
    Reference<FakeProducer> p = new FakeProducer("iface", "", 11);
    // Only the address of this variable serves as the key; its value plays no part.
    int key = 0;
    // False means that no window was open yet for this producer and key, and one had to be asked
    // for; true means an open one was brought forward.
    EXPECT_FALSE(openWindow(p, nullptr));
    EXPECT_FALSE(openWindow(p, &key));
    EXPECT_EQ(p->made, 2);
    // The keyed pane opened last and stands in front at index 0, which leaves the plain one at
    // index 1.
    NotePane* plain = static_cast<NotePane*>(area->getPanes()[1]);
    EXPECT_TRUE(openedWindow(p, nullptr));
    EXPECT_TRUE(openedWindow(p, &key));

    // Moved out of the area: bringing it forward fits it in again.
    plain->setBounds(nullptr, Rect(350, 250, 500, 350), 0);
    // The pane reached 500 x 350 in an area of 400 x 300. The unchanged count of made shows that
    // the same pane was moved back, not replaced by a new one.
    EXPECT_TRUE(openWindow(p, nullptr));
    EXPECT_EQ(p->made, 2);
    Rect r = plain->getBounds();
    EXPECT_LE(r.right, 400);
    EXPECT_LE(r.bottom, 300);
    EXPECT_EQ(wmHost->activated.back(), plain);

    // A producer that makes nothing leaves nothing behind.
    Reference<FakeProducer> empty = new FakeProducer("none", "", 1);
    empty->makes = false;
    // The answer is false here as it is for a window newly made, so the two checks after it are
    // what show that no record and no pane were left.
    EXPECT_FALSE(openWindow(empty, nullptr));
    EXPECT_FALSE(openedWindow(empty, nullptr));
    EXPECT_EQ(area->getPanes().size(), 2u);
}

TEST_F(WinMgrTest, CentresThenCascadesWindowsOfOneKind)
{
    Reference<FakeProducer> a = new FakeProducer("iface", "", 1);
    Reference<FakeProducer> b = new FakeProducer("iface", "", 2);
    Reference<FakeProducer> other = new FakeProducer("route", "", 3);
    openWindow(a, nullptr);
    Rect first = a->last->getBounds();
    Point size = a->last->computeSize(-1, -1);
    // The first of its kind stands in the middle at its computed size: a pane of 140 x 100 would
    // start at (130, 100).
    EXPECT_EQ(first, Rect(Point((400 - size.x) / 2, (300 - size.y) / 2), size));
    openWindow(b, nullptr);
    int step = GetSystemMetrics(SM_CYCAPTION);
    // The next one of the kind moves right and down by one caption height, which leaves the
    // caption of the pane beneath it in view. The producers' ids differ, but the shared type makes
    // them one kind.
    EXPECT_EQ(b->last->getBounds(), Rect(Point(first.left + step, first.top + step), size));
    // Another kind may stand on the same place.
    openWindow(other, nullptr);
    EXPECT_EQ(other->last->getBounds(), first);
}

TEST_F(WinMgrTest, AWindowLargerThanTheAreaOpensAndComesForwardInsideIt)
{
    // A list whose columns want more than the 400 x 300 area, as it opens
    // and as it is brought forward after it grew.
    Reference<FakeProducer> p = new FakeProducer("wide", "", 1);
    p->content = Point(700, 500);
    openWindow(p, nullptr);
    // The size is cut to the area and not just the position moved, since 700 x 500 fits nowhere
    // inside 400 x 300.
    EXPECT_EQ(p->last->getBounds(), Rect(0, 0, 400, 300));
    p->last->setBounds(nullptr, Rect(50, 40, 800, 600), 0);
    EXPECT_TRUE(openWindow(p, nullptr));
    EXPECT_EQ(p->last->getBounds(), Rect(0, 0, 400, 300));
}

TEST_F(WinMgrTest, CascadedWindowsStayInTheAreaAndNeverCoverEachOther)
{
    // Holding the producers keeps every last pointer within reach for the comparison with earlier
    // panes.
    std::vector<Reference<FakeProducer>> producers;
    bool wrappedLeft = false, wrappedTop = false;
    for (unsigned i = 0; i < 12; i++) {
        producers.push_back(new FakeProducer("iface", "", i));
        openWindow(producers.back(), nullptr);
        Rect r = producers.back()->last->getBounds();
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, 400) << i;
        EXPECT_LE(r.bottom, 300) << i;
        // The first pane is left out because it is centred: an edge at zero there would not show
        // that the cascade had wrapped. Left and top are noted apart, as the two directions need
        // not run out at the same pane.
        wrappedLeft = wrappedLeft || (i > 0 && r.left == 0);
        wrappedTop = wrappedTop || (i > 0 && r.top == 0);
        // Compares the top left corner with that of each earlier pane, 66 pairs for 12 windows.
        // Panes may overlap; they may not start at the same point.
        for (unsigned k = 0; k < i; k++) {
            Rect o = producers[k]->last->getBounds();
            EXPECT_FALSE(o.left == r.left && o.top == r.top) << k << " " << i;
        }
    }
    EXPECT_TRUE(wrappedLeft);
    EXPECT_TRUE(wrappedTop);
}

TEST_F(WinMgrTest, ClosingAKindRemembersItsBoundsStateAndMaximized)
{
    for (bool maximized : {false, true}) {
        // A subtype for each pass makes a kind for each pass, so the second finds nothing that the
        // first saved.
        string subtype = maximized ? "max" : "plain";
        Reference<FakeProducer> p = new FakeProducer("iface", subtype.c_str(), 5);
        openWindow(p, nullptr);
        // Moved before it is maximized, so these are the bounds that getRestoreBounds() must
        // answer later even though the pane comes back maximized.
        Rect moved = drag(p->last, -100, -60);
        p->last->note = "kept";
        p->last->maximize(maximized);
        close(p->last);

        // A new producer with another id, 6 after 5, still gets the saved values: type and subtype
        // make the kind, the id does not.
        Reference<FakeProducer> again = new FakeProducer("iface", subtype.c_str(), 6);
        openWindow(again, nullptr);
        NotePane* pane = again->last;
        EXPECT_EQ(pane->getRestoreBounds(), moved) << maximized;
        EXPECT_EQ(pane->note, "kept");
        EXPECT_EQ(pane->isMaximized(), maximized);
        close(pane);
    }
    // Another subtype is another kind: nothing to load.
    Reference<FakeProducer> wlan = new FakeProducer("iface", "wlan", 7);
    openWindow(wlan, nullptr);
    // The note still has its starting value, so load() was not even called; with a message lacking
    // a note it would read "(none)".
    EXPECT_EQ(wlan->last->note, "");
}

// Saved bounds stay in 96-DPI units, which any version reads, as near the
// pane as a unit gets; beside them the very pixels come back, but only at
// the DPI they were saved at and while they still agree with the units.
TEST_F(WinMgrTest, SavedPixelsComeBackOnlyWhereTheirUnitsStillHold)
{
    // At 144 DPI one unit is 1.5 pixels, so most pixel positions have no unit of their own. The
    // area is told separately, since it was made at the earlier DPI.
    setDpi(144, 144);
    area->dpiChanged();
    Reference<FakeProducer> p = new FakeProducer("iface", "", 1);
    openWindow(p, nullptr);
    // No whole unit scales to 35 or to 50 at 144 DPI.
    Rect b = p->last->getBounds();
    Rect moved = drag(p->last, 35 - b.left, 50 - b.top);
    ASSERT_EQ(moved.topLeft(), Point(35, 50));
    close(p->last);
    // The pane is already closed, so its kind is listed under "wm-id" and not under "open". One
    // closed kind gives one id of four bytes.
    saveOpenWindows(session);
    string const& ids = *session->get("wm-id");
    ASSERT_EQ(ids.size(), 4u);
    unsigned id = 0;
    // The id is stored low byte first, so the loop runs from the last byte down: 2A 01 00 00 gives
    // 0x12A. The cast stops a byte of 0x80 or more from being sign-extended over the rest.
    for (int i = 3; i >= 0; --i)
        id = id << 8 | uint8_t(ids[i]);
    IMessage* saved = getSettings(id, nullptr, 0x4000);
    ASSERT_NE(saved, nullptr);
    Rect units;
    ASSERT_TRUE(unpackRect(saved->get("bounds"), units));
    int const edges[][2] = {{moved.left, units.left}, {moved.top, units.top}, {moved.right, units.right},
        {moved.bottom, units.bottom}};
    // Each edge may lose at most one pixel by way of units: 35 is saved as 23, which scales to
    // 34.5 and comes back as 34. A unit too many, 24, would give 36 and fail.
    for (auto const& e : edges)
        EXPECT_TRUE(dpiScale(e[1]) == e[0] || dpiScale(e[1]) == e[0] - 1) << e[0] << " saved as " << e[1];
    // Copies, because the cases below overwrite the very entries these are read from.
    string const bounds = *saved->get("bounds");
    string const pixels = saved->get("pixel-bounds") ? *saved->get("pixel-bounds") : string();

    // Ten units are 15 pixels at 144 DPI, far enough that the saved pixels no longer agree with
    // the units.
    Rect const elsewhere(units.left + 10, units.top + 10, units.right + 10, units.bottom + 10);
    // The cases take "pixel-bounds" apart: eight bytes of bounds, then four for the DPI. One case
    // swaps the DPI for 120, another cuts the 12 bytes to 11; both must fall back to the scaled
    // units.
    struct Case {
        char const* what;
        string bounds, pixels;
        Rect want;
    } const cases[] = {
        {"as saved", bounds, pixels, moved},
        {"by a version without pixels", bounds, string(), dpiScale(units)},
        {"at another DPI", bounds, pixels.substr(0, 8) + packData(120u), dpiScale(units)},
        {"units written over since", packRect(elsewhere), pixels, dpiScale(elsewhere)},
        {"pixels cut short", bounds, pixels.substr(0, 11), dpiScale(units)},
    };
    // Each pass sets both entries afresh, since closing the pane at the end of the pass before has
    // saved the kind again.
    for (Case const& c : cases) {
        saved->set("bounds", c.bounds);
        if (c.pixels.empty())
            saved->remove("pixel-bounds");
        else
            saved->set("pixel-bounds", c.pixels);
        Reference<FakeProducer> again = new FakeProducer("iface", "", 2);
        openWindow(again, nullptr);
        EXPECT_EQ(again->last->getBounds(), c.want) << c.what;
        close(again->last);
    }
    // The DPI is not part of the fixture, so it is put back for the tests that follow and expect
    // 96.
    setDpi(96, 96);
    area->dpiChanged();
}

TEST_F(WinMgrTest, WindowsWithoutAKindAreNeverSaved)
{
    // The Reference keeps the pane alive past close(), so that its savedFlags can still be read.
    Reference<NotePane> pane = new NotePane("loose");
    openWindow(static_cast<IWindow*>(pane.get()), string());
    saveOpenWindows(session);
    EXPECT_EQ(session->get("open")->size(), 0u);
    close(pane);
    EXPECT_EQ(pane->savedFlags, -1);
    // A second save, because the closed pane could only show up in "wm-id" after it had gone.
    saveOpenWindows(session);
    EXPECT_EQ(session->get("wm-id")->size(), 0u);
}

TEST_F(WinMgrTest, ClosedByTheManagerOrAfterStopNothingIsSaved)
{
    Reference<FakeProducer> p = new FakeProducer("iface", "", 1);
    openWindow(p, nullptr);
    // Something worth saving, so that a wrongly saved kind would show when the pane is opened
    // again.
    p->last->note = "x";
    closeManagedWindows();
    pumpPending();
    EXPECT_TRUE(area->getPanes().empty());
    EXPECT_EQ(launcher.entries.size(), 0u);

    openWindow(p, nullptr);
    EXPECT_EQ(p->last->note, "");  // nothing was remembered for the kind
    // Kept apart, because p->last points to another pane once the producer is asked again.
    NotePane* pane = p->last;
    stopWindowManager();
    EXPECT_FALSE(isWindowManagerActive());
    EXPECT_EQ(area->getPanes().size(), 1u);  // the window stays
    pane->note = "y";
    close(pane);
    // A running manager is needed to load settings; without it the last check would pass even if
    // the close had saved something.
    initWindowManager(wmHost, session);
    openWindow(p, nullptr);
    EXPECT_EQ(p->last->note, "");
}

TEST_F(WinMgrTest, LauncherListsEachWindowAndActivatesIt)
{
    EXPECT_EQ(launcher.log, "add  1001;");
    Reference<FakeProducer> a = new FakeProducer("iface", "", 1);
    Reference<FakeProducer> b = new FakeProducer("route", "", 2);
    openWindow(a, nullptr);
    openWindow(b, nullptr);
    // The group gets its icon with its first entry.
    EXPECT_EQ(launcher.log, "add  1001;entry Windows 1002;icon Windows;entry Windows 1002;");
    ASSERT_EQ(launcher.entries.size(), 2u);
    EXPECT_EQ(launcher.entries[0]->getText(), "ifacew");
    // The entry does not touch the pane itself: its activation comes out as a request to the host.
    launcher.entries[0]->activate();
    EXPECT_EQ(wmHost->activated.back(), a->last);
    close(b->last);
    EXPECT_EQ(launcher.entries.size(), 1u);
}

// Writes the pointer as lower-case hex without padding, so null is "0x0". The text of %p differs
// between C libraries and could not be compared. The longest result, 18 characters and the end,
// fits well into 32.
std::string pointerText(void const* p)
{
    char text[32];
    snprintf(text, sizeof text, "0x%llx", (unsigned long long)(uintptr_t)p);
    return text;
}

TEST_F(WinMgrTest, OpenedWindowLogsEachRecordsKeyBesideTheAskedOne)
{
    Reference<FakeProducer> p = new FakeProducer("iface", "", 1);
    int key = 0;
    openWindow(p, nullptr);
    openWindow(p, &key);
    // Capturing starts after both windows are open, so the text holds nothing but the lines of
    // this one look-up.
    LogCapture log;
    EXPECT_TRUE(openedWindow(p, &key));
    std::string asked = pointerText(&key);
    // The records are searched in the order they were opened: the one without a key is logged and
    // passed over, the second matches. With the key at 0x7ff0 the lines are "ck: 0x0  0x7ff0" and
    // "ck: 0x7ff0  0x7ff0".
    EXPECT_EQ(std::string(log.text().c_str()), "ck: 0x0  " + asked + "\nck: " + asked + "  " + asked + "\n");
}

// Three windows saved, then a new session restores them from their objects.
struct WinMgrRestoreTest : WinMgrTest {
    FakeProvider provider;
    // The ids 31 to 33 come back as the numbers after "#" in the provider's look-ups, which tells
    // the three windows apart.
    Reference<FakeProducer> objects[3] = {new FakeProducer("iface", "", 31),
        new FakeProducer("iface", "v", 32), new FakeProducer("route", "", 33)};

    void SetUp() override
    {
        WinMgrTest::SetUp();
        // One provider answers for both types, so the look-ups of all three windows land in one
        // list in the order they were asked.
        registerProvider("iface", &provider);
        registerProvider("route", &provider);
        for (auto& o : objects)
            openWindow(o, nullptr);
        objects[1]->last->note = "middle";
        // Front to back: route, iface v, iface.
        saveOpenWindows(session);
        // Must follow the save, which lists only windows that are open. Closing by the manager
        // saves nothing itself, so the session keeps just what saveOpenWindows() wrote.
        closeManagedWindows();
        pumpPending();
        releaseWindowManager();
        // The first initWindowManager() has already reported an empty session as restored; the
        // tests compare only what the second one reports.
        wmHost->events.clear();
    }
    void TearDown() override
    {
        unregisterProvider("iface", &provider);
        unregisterProvider("route", &provider);
        WinMgrTest::TearDown();
    }
};

TEST_F(WinMgrRestoreTest, SavesTopFirstAndReopensBottomFirst)
{
    string* open = session->get("open");
    ASSERT_NE(open, nullptr);
    ASSERT_EQ(open->size(), 12u);
    unsigned ids[3];
    // Reads just the low two bytes of each four-byte id, low byte first, which is enough while the
    // ids stay below 65536.
    for (int i = 0; i < 3; i++)
        ids[i] = uint8_t((*open)[i * 4]) | uint8_t((*open)[i * 4 + 1]) << 8;
    char const* types[] = {"route", "iface", "iface"};
    char const* subtypes[] = {"", "v", ""};
    for (int i = 0; i < 3; i++) {
        IMessage* saved = getSettings(ids[i], nullptr, 0x1000);
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(*saved->get("type"), types[i]);
        EXPECT_EQ(saved->get("subtype") ? *saved->get("subtype") : string(), subtypes[i]);
        // The ids run 33, 32, 31, the reverse of the order of opening, because the front window is
        // listed first.
        EXPECT_EQ(*saved->get("tid"), packData(33u - unsigned(i)));
        EXPECT_EQ(saved->get("bounds")->size(), 8u);
    }

    LogCapture log;
    initWindowManager(wmHost, session);
    // All look-ups go out during initWindowManager(), one per saved window and in the saved order,
    // so consumers[0] waits for the route object.
    ASSERT_EQ(provider.asked, (std::vector<std::string> {"#33", "v#32", "#31"}));
    EXPECT_EQ(wmHost->events, "");
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(getSettings(ids[i], nullptr, 0x4000), nullptr);  // taken out of the store
    // Answered out of order on purpose. Nothing opens until the last object is there, so the
    // stacking depends on the saved order and not on who answers first.
    provider.consumers[1]->consume(objects[1]);
    provider.consumers[0]->consume(objects[2]);
    EXPECT_TRUE(area->getPanes().empty());
    provider.consumers[2]->consume(objects[0]);
    EXPECT_EQ(wmHost->events, "lookups restored ");
    EXPECT_EQ(paneTitles(), "routew ifacew ifacew ");
    EXPECT_EQ(objects[1]->last->note, "middle");
    EXPECT_TRUE(log.contains("openPendingWindows done"));
    // Runs past the time-out: it must not open the windows a second time once they are restored.
    timers.advance(6000);
    EXPECT_EQ(area->getPanes().size(), 3u);
}

// A save while the loaded session's windows wait for their objects lists
// them as they were saved; once they are open, the next save lists them in
// new settings and the old ones go.
TEST_F(WinMgrRestoreTest, ASaveWhileWindowsWaitForTheirObjectsKeepsThem)
{
    initWindowManager(wmHost, session);
    // No pane exists at this point, so what is saved can only come from the settings the manager
    // loaded and still holds.
    saveOpenWindows(session);
    vector<unsigned> waiting, open;
    ASSERT_TRUE(unpackArray32(session->get("open"), waiting));
    ASSERT_EQ(waiting.size(), 3u);
    char const* types[] = {"route", "iface", "iface"};
    for (int i = 0; i < 3; i++) {
        IMessage* saved = getSettings(waiting[i], nullptr, 0x4000);
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(*saved->get("type"), types[i]);
    }
    // The pane's own value is carried along too, not just type and bounds.
    EXPECT_EQ(*getSettings(waiting[1], nullptr, 0x4000)->get("note"), "middle");
    provider.consumers[0]->consume(objects[2]);
    provider.consumers[1]->consume(objects[1]);
    provider.consumers[2]->consume(objects[0]);
    EXPECT_EQ(paneTitles(), "routew ifacew ifacew ");
    EXPECT_EQ(objects[1]->last->note, "middle");

    saveOpenWindows(session);
    ASSERT_TRUE(unpackArray32(session->get("open"), open));
    ASSERT_EQ(open.size(), 3u);
    for (int i = 0; i < 3; i++) {
        // The ids of the first save must be gone from the store, or every save would leave three
        // dead entries behind.
        EXPECT_EQ(getSettings(waiting[i], nullptr, 0x4000), nullptr);
        ASSERT_NE(getSettings(open[i], nullptr, 0x4000), nullptr);
        EXPECT_EQ(*getSettings(open[i], nullptr, 0x4000)->get("type"), types[i]);
    }
}

TEST_F(WinMgrRestoreTest, OpensWhatArrivedWhenTheTimeOutEnds)
{
    LogCapture log;
    initWindowManager(wmHost, session);
    provider.consumers[0]->consume(objects[2]);
    // A null answer is an error for that window alone; the others go on waiting for their objects
    // or the time-out.
    provider.consumers[1]->consume(nullptr);
    EXPECT_TRUE(log.contains("ERROR: no object"));
    // The wait is 6000 ms exactly: at 5999 the object that arrived is still held back, one more
    // millisecond opens it without the missing two.
    timers.advance(5999);
    EXPECT_TRUE(area->getPanes().empty());
    timers.advance(1);
    EXPECT_EQ(wmHost->events, "lookups restored ");
    EXPECT_EQ(paneTitles(), "routew ");
    // The consumer must still take an answer after the time-out; it logs the late object and opens
    // nothing.
    provider.consumers[2]->consume(objects[0]);
    EXPECT_TRUE(log.contains("object arrived too late"));
    EXPECT_EQ(paneTitles(), "routew ");
}

TEST_F(WinMgrTest, AnEmptySessionIsRestoredAtOnce)
{
    // SetUp() has started the manager with nothing to restore. Both reports are there although no
    // timer was advanced and no object arrived.
    EXPECT_EQ(wmHost->events, "lookups restored ");
    EXPECT_TRUE(isWindowManagerActive());
}

}  // namespace
