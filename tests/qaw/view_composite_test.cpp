// The wrapping and combining views: "Not", defaultable and unsetable values,
// the list of an array member, displays, pairs and label-above views. They
// are placed in a real form layout on a popup host and driven through
// window messages.
#include <gtest/gtest.h>

#include "core/convert/array.h"
#include "core/convert/convertor.h"
#include "core/convert/text.h"
#include "qaw/panes/panes.h"
#include "qaw/view/composite.h"
#include "qaw/view/view.h"
#include "qaw/widget/checkbox.h"
#include "qaw/widget/compactbuttons.h"
#include "qaw/widget/fieldpane.h"
#include "qaw/widget/label.h"
#include "qaw/widget/textedit.h"
#include "tests/qaw/widget_fixture.h"

namespace {

// A short text field: valid while 1 to 5 characters long. Stands in for the
// typed-in views that the wrappers and lists hold.
IConvertor* shortText() { return textConvertor(1, 5, false); }

class TextFake : public ViewBase {
public:
    TextFake(string const& name, string* value, IConvertor* convertor)
        : ViewBase(name), value(value), convertor(convertor)
    {
        changeListener = newMemberListener(this, &TextFake::onChange);
    }
    ~TextFake() override
    {
        if (edit)
            edit->removeChangeListener(changeListener);
    }
    IWindow* createWindow(IWindow* parent) override
    {
        attachCaption(parent);
        edit = createTextEdit(false, false);
        edit->setWidthInChars(8);
        edit->addChangeListener(changeListener);
        adoptInput(edit);
        return edit;
    }
    void load() override
    {
        ++loads;
        if (!edit)
            return;
        edit->removeChangeListener(changeListener);
        edit->setText(*value);
        edit->addChangeListener(changeListener);
        setState(convertor->isValid(*value) ? kViewUnchanged : kViewInvalid);
        publish();
    }
    void store() override
    {
        if (!isEnabled() || !isVisible()) {
            load();
            return;
        }
        *value = edit->getText();
        setState(kViewUnchanged);
    }
    void readWindow() override { working = edit ? edit->getText() : string(); }
    void* getValue() override { return &working; }
    void getError(string& title, string& text) override
    {
        viewErrorTexts(name, convertor->getDescription(), title, text);
    }
    bool startAsyncCheck(EventListener*) override { return asyncAnswer; }

    string* value;
    Reference<IConvertor> convertor;
    Reference<ITextEdit> edit;
    Reference<EventListener> changeListener;
    string working;
    int loads = 0;
    bool asyncAnswer = false;

private:
    void onChange(IEvent*)
    {
        if (!isEnabled())
            return;
        setState(convertor->isValid(edit->getText()) ? kViewChanged : kViewChangedInvalid);
        publish();
    }
};

// Element views of a list of strings.
class StringMaker : public IElementViewMaker {
public:
    IView* createView(void* element) override
    {
        TextFake* v = new TextFake(string(), static_cast<string*>(element), shortText());
        made.push_back(v);
        return v;
    }
    void* getScratch() override { return &scratch; }
    vector<string> scratch;
    vector<TextFake*> made;
};

struct Count : EventListener {
    int calls = 0;
    void invoke(IEvent*) override { ++calls; }
};

struct ViewTest : WidgetTest {
    Reference<FieldPane> form;

    void SetUp() override
    {
        WidgetTest::SetUp();
        form = createFieldPane(false);
        host(form, Rect(0, 0, 400, 300));
    }
    void TearDown() override
    {
        setKeys(false, false);
        WidgetTest::TearDown();
    }

    // Places the view's row as an object pane does; answers the caption.
    IWindow* place(IView* v)
    {
        IWindow* label = v->createLabel();
        IWindow* w = v->createWindow(label);
        if (isFullRowMarker(w) || !w) {
            form->addFullRowAfter(label, nullptr);
        } else {
            form->addRowAfter(label, w, nullptr, nullptr);
        }
        form->layout();
        return label;
    }
    void type(char const* s)
    {
        for (; *s; ++s)
            focusHost()->sendMessage(WM_CHAR, static_cast<unsigned char>(*s), 1);
    }
    void key(int vk, bool shift = false, bool ctrl = false)
    {
        setKeys(shift, ctrl);
        focusHost()->sendMessage(WM_KEYDOWN, vk, 1);
        focusHost()->sendMessage(WM_KEYUP, vk, 0xC0000001);
        setKeys(false, false);
    }
    // Keys go to the native window that holds the focus.
    IWindow* focusHost()
    {
        IWindow* f = IWindow::getFocusWindow();
        return f ? hostOf(f) : top.get();
    }
    // Clicks the middle of a lightweight widget (of its upper or lower half
    // for the two-zone buttons).
    // The native window that hosts a lightweight widget: its messages go there.
    static IWindow* hostOf(IWindow* w)
    {
        while (w && w->isLightweight())
            w = w->getParent();
        return w;
    }
    void click(IWindow* w, int zone = -1)
    {
        // Lightweight widgets keep their bounds in their host's client area.
        Rect r = w->getBounds();
        int y = zone < 0 ? r.top + r.height() / 2 : r.top + (zone == 0 ? 2 : r.height() - 3);
        int x = r.left + r.width() / 2;
        IWindow* h = hostOf(w);
        h->sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        h->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        h->sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    static Color captionColor(IWindow* label)
    {
        return static_cast<ViewCaption*>(static_cast<ViewLabel*>(label))->color();
    }
};

template <class T> T* findChild(IWindow* w, unsigned id)
{
    if (!w)
        return nullptr;
    if (T* t = queryInterface<T>(w, id))
        return t;
    for (IWindow* c = w->getChild(nullptr); c; c = w->getChild(c))
        if (T* t = findChild<T>(c, id))
            return t;
    return nullptr;
}

// All windows of a kind under w, in tree order.
template <class T> void collect(IWindow* w, unsigned id, vector<T*>& out)
{
    if (T* t = queryInterface<T>(w, id))
        out.push_back(t);
    for (IWindow* c = w->getChild(nullptr); c; c = w->getChild(c))
        collect<T>(c, id, out);
}

}  // namespace

// --- "Not" ---

struct NotCase {
    unsigned char flag;
    bool click;
    bool disabled;
    bool hidden;
    unsigned char stored;
    char const* inner;  // the inner value after store (typed "new")
};

TEST_F(ViewTest, NotViewStoresTheSwitchAndTheInnerValueWhileItApplies)
{
    NotCase const cases[] = {
        {0, false, false, false, 0, "new"},
        {0, true, false, false, 1, "new"},
        {1, true, false, false, 0, "new"},
        {1, false, false, false, 1, "new"},
        // A disabled switch does not apply: "not negated", inner untouched.
        {1, false, true, false, 0, "old"},
        {1, true, true, false, 0, "old"},
        // A hidden row writes nothing.
        {1, true, false, true, 1, "old"},
        {1, true, true, true, 0, "old"},
    };
    for (NotCase const& c : cases) {
        SCOPED_TRACE(testing::Message() << "flag " << int(c.flag) << " click " << c.click << " disabled "
                                        << c.disabled << " hidden " << c.hidden);
        unsigned char flag = c.flag;
        string text("old");
        TextFake* inner = new TextFake("Port", &text, shortText());
        Reference<IView> v = notView(&flag, inner);
        IWindow* label = place(v);
        ASSERT_NE(label, nullptr);  // the inner view's caption
        v->load();
        CheckBox* box = findChild<CheckBox>(inner->edit->getParent(), iid::CheckRadio);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), c.flag != 0);
        EXPECT_FALSE(v->isModified());
        inner->edit->setText(string("new"));
        if (c.click) {
            click(box);
            EXPECT_EQ(box->isChecked(), c.flag == 0);
            EXPECT_TRUE(v->isModified());
        }
        if (c.disabled)
            v->disable();
        if (c.hidden)
            v->hide();
        v->store();
        EXPECT_EQ(flag, c.stored);
        EXPECT_EQ(text, string(c.inner));
        EXPECT_EQ(box->isChecked(), c.stored != 0);
        form->destroyChildren();
    }
}

TEST_F(ViewTest, NotViewCountsEnableAndFollowsTheInnerView)
{
    unsigned char flag = 0;
    string text("toolong");
    TextFake* inner = new TextFake("Port", &text, shortText());
    Reference<IView> v = notView(&flag, inner);
    IWindow* label = place(v);
    v->load();
    CheckBox* box = findChild<CheckBox>(inner->edit->getParent(), iid::CheckRadio);
    // The inner value is invalid: so is the whole, with the inner texts.
    EXPECT_FALSE(v->isValid());
    string title, error;
    v->getError(title, error);
    EXPECT_EQ(title, string("Wrong Port"));
    EXPECT_EQ(captionColor(label), Color(255, 0, 0));
    v->disable();
    v->disable();
    v->enable();
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(inner->isEnabled());
    v->enable();
    EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(inner->isEnabled());
    // Followers hear of clicks and of enabling.
    Reference<Count> heard = new Count;
    v->addListener(heard);
    click(box);
    EXPECT_EQ(*static_cast<unsigned char*>(v->getValue()), 1);
    v->disable();
    EXPECT_EQ(heard->calls, 2);
}

TEST_F(ViewTest, NotFlagViewIsItsOwnCaption)
{
    unsigned char flag = 1;
    Reference<IView> v = notFlagView("Inverted", &flag);
    EXPECT_EQ(v->createLabel(), nullptr);
    IWindow* w = v->createWindow(nullptr);
    form->addRowAfter(nullptr, w, nullptr, nullptr);
    form->layout();
    v->load();
    CheckBox* box = findChild<CheckBox>(w, iid::CheckRadio);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getCaption(), string("Inverted"));
    EXPECT_TRUE(box->isChecked());
    click(box);
    EXPECT_TRUE(v->isModified());
    v->store();
    EXPECT_EQ(flag, 0);
    EXPECT_FALSE(v->isModified());
}
