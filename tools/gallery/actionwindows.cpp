// The windows that run device commands: an action window mid-run with its
// status field, and a doit window with its progress text.
#include "api/object/action.h"
#include "api/window/win/actionwindow.h"
#include "api/window/win/doitwindow.h"
#include "api/window/win/objectwindow.h"
#include "core/convert/number.h"
#include "core/convert/text.h"
#include "qaw/panes/mdi.h"
#include "qaw/view/textview.h"
#include "qaw/widget/toolbar.h"
#include "tools/gallery/gallery.h"

namespace {

class Arguments : public IObject {
public:
    explicit Arguments(char const* name) : name(name) {}
    IPacker* getPacker() override { return nullptr; }
    string getName() override { return name; }
    string name;
    string address = "10.0.0.1";
    unsigned count = 5;
    unsigned size = 64;
    string progress = "sent 3 of 5, 2 replies";
};

// An action the device is running: the window opens in its running state.
class RunningAction : public IObjectAction {
public:
    explicit RunningAction(IObject* arguments) : arguments(arguments) { arguments->setOwner(this); }
    void addObserver(IObject*, EventListener*) override {}
    void removeObserver(IObject*, EventListener*) override {}
    void store(IObject*, EventListener*) override {}
    void refresh(IObject*, uint32_t) override {}
    string getTypeKey() override { return string("gallery"); }
    void changed(IObject*) override {}
    void fetchPolicies() override {}
    void setPollInterval(unsigned) override {}
    void setRunningListener(EventListener*) override {}
    void clearRunningListener() override {}
    bool isRunning() override { return true; }
    IObject* getArguments() override { return arguments; }
    IObject* getResults() override { return arguments; }
    void setStartCommand(unsigned, bool) override {}
    void setPollCommand(unsigned, bool) override {}
    void setCancelCommand(unsigned, bool) override {}
    void setId(unsigned) override {}
    void start(EventListener*) override {}
    void cancel(EventListener*) override {}
    void addResultObserver(EventListener*) override {}
    void removeResultObserver(EventListener*) override {}

    Reference<IObject> arguments;
};

// The doit window's owner: holds the command and never sends it.
class IdleOwner : public IObjectOwner {
public:
    void addObserver(IObject*, EventListener*) override {}
    void removeObserver(IObject*, EventListener*) override {}
    void store(IObject*, EventListener*) override {}
    void refresh(IObject*, uint32_t) override {}
    string getTypeKey() override { return string("gallery"); }
    void changed(IObject*) override {}
};

class AreaHolder : public Pane {
public:
    explicit AreaHolder(IWindow* area) { add(area); }
    Point computeSize(int, int) override { return Point(dpiScale(780), dpiScale(250)); }
    void layout() override
    {
        if (IWindow* child = getChild(nullptr))
            child->setBounds(nullptr, getClientAreaBounds(), 0);
    }
};

Reference<IObjectWindow> windows[2];
Reference<RunningAction> ping;
Reference<IdleOwner> owner;
Reference<Arguments> reboot;

void fill(IObjectWindow* w, Arguments* a, bool withSize)
{
    w->addView(
        "address", observableTextView("Address", &a->address, textConvertor(0, 64, false), 15), string());
    w->addView("count", textView("Count", &a->count, unsignedConvertor(1, 10000), 6, 1), string());
    if (withSize)
        w->addView("size", textView("Packet Size", &a->size, unsignedConvertor(28, 65535), 6, 1), string());
}

IWindow* actionWindowsPage()
{
    StackPane* page = column();
    MDIArea* area = createMDIArea();
    Arguments* arguments = new Arguments("Ping");
    ping = new RunningAction(arguments);
    windows[0] = createActionWindow(ping, 0, true, nullptr, nullptr, false);
    fill(windows[0], arguments, true);
    windows[0]->addTextStatusField(&arguments->progress);
    windows[0]->load();

    reboot = new Arguments("Bandwidth Test");
    owner = new IdleOwner;
    reboot->setOwner(owner);
    windows[1] = createDoitWindow(reboot, string("Run"), 0, string("Running the test..."), string());
    fill(windows[1], reboot, false);
    windows[1]->load();
    for (auto& w : windows)
        area->add(queryInterface<IWindow>(w, iid::Window));
    page->add(new AreaHolder(area));
    return page;
}

void actionWindowsStates(IWindow*)
{
    Rect places[] = {Rect(8, 8, 410, 240), Rect(430, 8, 772, 200)};
    for (int i = 1; i >= 0; --i) {
        IWindow* frame = queryInterface<IWindow>(windows[i], iid::Window);
        frame->setBounds(nullptr, dpiScale(places[i]), 0);
        frame->setVisible(true);
        static_cast<MDIArea*>(frame->getParent()->cast(iid::MdiArea))->activatePane(frame);
    }
    // The command under way: progress text shown, buttons disabled.
    queryInterface<Toolbar>(windows[1], iid::Toolbar)->clickButton(doitButton::kRun);
}

GalleryPage actionWindows("actionwindows", actionWindowsPage, actionWindowsStates);

}  // namespace
