// The object link view over a real object map: the linked object's name as
// the link, kept up to date, and a click that opens the object it names.
#include <gtest/gtest.h>

#include "api/container/objectmap.h"
#include "api/object/object.h"
#include "api/packer/packer.h"
#include "api/form/objectlinkview.h"
#include "core/enum.h"
#include "qaw/panes/mdi.h"
#include "qaw/persist/settings.h"
#include "qaw/view/view.h"
#include "qaw/winmgr/winmgr.h"
#include "tests/api/win/objwin_support.h"
#include "tests/qaw/widget_fixture.h"
#include "tests/support/objmap_access.h"

namespace {

using zq::message;

class Named : public IObject {
public:
    Named() : packer(createPacker()) {}
    IPacker* getPacker() override { return packer; }
    string toString() override { return name; }
    // As the described objects do: the window manager opens the object's window.
    IWindow* createWindow() override { return createMDIPane(name, nullptr, 0, 0); }
    string name;

private:
    Reference<IPacker> packer;
};

void* makeNamed(message const&) { return static_cast<IObject*>(new Named); }

unsigned const kPath[] = {20, 0xFFFFFFFF};

vector<IObject*> opened;
void recordOpen(IObject* object) { opened.push_back(object); }

struct LinkViewTest : WidgetTest {
    Reference<IObjectMap> map = createObjectMap(makeNamed, kPath, false, 0x80);
    IEnum* objects() { return queryInterface<IEnum>(map, iid::Enum); }
    IObject* add(unsigned id, char const* name)
    {
        Reference<IObject> o = map->createObject(message(), kNoKey);
        static_cast<Named*>(o.get())->name = name;
        ObjectMapTestAccess::insert(map, id, o);
        return o;
    }
    void SetUp() override
    {
        WidgetTest::SetUp();
        opened.clear();
        openerBefore = setObjectLinkOpener(recordOpen);
    }
    void TearDown() override
    {
        setObjectLinkOpener(openerBefore);
        WidgetTest::TearDown();
    }
    ObjectLinkOpener openerBefore = nullptr;
    // Hosts the caption at the left and the link at (110, 10)-(300, 30), and
    // loads the view; answers the link.
    IWindow* show(IView* view)
    {
        label = view->createLabel();
        IWindow* link = view->createWindow(label);
        host(label, Rect(10, 10, 100, 30));
        host(link, Rect(110, 10, 300, 30));
        view->load();
        return link;
    }
    Reference<IWindow> label;
};

TEST_F(LinkViewTest, ShowsTheNameAndOpensTheObject)
{
    IObject* bridge = add(3, "bridge1");
    add(4, "ether1");
    unsigned id = 3;
    Reference<IView> view(objectLinkView("Interface", &id, objects()));
    IWindow* link = show(view);
    EXPECT_EQ(link->getText(), string("bridge1"));
    press(WM_LBUTTONDOWN, 115, 15);
    press(WM_LBUTTONUP, 115, 15);
    EXPECT_EQ(opened, (vector<IObject*> {bridge}));
    // Never in the way of a commit, whatever it shows.
    id = 77;
    view->load();
    EXPECT_TRUE(view->isValid());
    EXPECT_FALSE(view->isModified());
    EXPECT_FALSE(view->isEnabled());
    view->store();
    EXPECT_EQ(id, 77u);
    // A link to an object the map lacks opens nothing.
    press(WM_LBUTTONDOWN, 115, 15);
    press(WM_LBUTTONUP, 115, 15);
    EXPECT_EQ(opened.size(), 1u);
    // The object arriving later renames the link by itself.
    add(77, "wlan1");
    EXPECT_EQ(link->getText(), string("wlan1"));
}

// Unless a test records it, a click opens the object's window as every
// other way to an object does: through the window manager.
TEST_F(LinkViewTest, WithoutARecorderTheWindowManagerOpensTheObject)
{
    setObjectLinkOpener(openLinkedObject);
    Reference<MDIArea> area = createMDIArea();
    host(area, Rect(0, 40, 400, 300));
    Reference<AreaHost> wmHost = new AreaHost(area);
    Reference<IMessage> session = createMessage();
    initWindowManager(wmHost, session);
    add(3, "bridge1");
    unsigned id = 3;
    Reference<IView> view(objectLinkView("Interface", &id, objects()));
    show(view);
    press(WM_LBUTTONDOWN, 115, 15);
    press(WM_LBUTTONUP, 115, 15);
    ASSERT_EQ(area->getPanes().size(), 1u);
    EXPECT_EQ(area->getPanes()[0]->getText(), string("bridge1"));
    closeManagedWindows();
    releaseWindowManager();
}

}  // namespace
