// The wrapping and combining views: "Not", defaultable and unsetable values,
// the list of an array member, displays, pairs and label-above views. They
// are placed in a real form layout on a popup host and driven through
// window messages.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "core/convert/array.h"
#include "core/convert/convertor.h"
#include "core/convert/text.h"
#include "core/trace.h"
#include "qaw/panes/panes.h"
#include "qaw/view/composite.h"
#include "qaw/view/view.h"
#include "qaw/widget/checkbox.h"
#include "qaw/widget/compactbuttons.h"
#include "qaw/widget/fieldpane.h"
#include "qaw/widget/label.h"
#include "qaw/widget/textedit.h"
#include "qaw/view/textview.h"
#include "tests/qaw/view_fixture.h"
#include "tests/support/log_capture.h"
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

struct CompositeTest : WidgetTest {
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
    // Replaces the edit's text as the user would: select all, type.
    void retype(ITextEdit* edit, char const* text)
    {
        edit->requestFocus();
        edit->setSelection(0, -1);
        if (*text)
            type(text);
        else
            type("\b");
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
    void clickAt(IWindow* w, Point const& p)
    {
        IWindow* h = hostOf(w);
        h->sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
        h->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        h->sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    }
    // Lightweight widgets keep their bounds in their host's client area.
    // The test host does not lay out its children: the form is laid out
    // first, as a real window would have done after the last change.
    void click(IWindow* w)
    {
        form->layout();
        clickAt(w, centre(w->getBounds()));
    }
    // Zone 0 (remove) or 1 (add) of a button pair.
    void click(CompactButtons* b, int zone)
    {
        form->layout();
        clickAt(b, centre(b->zoneRect(zone)));
    }
    static Point centre(Rect const& r) { return Point(r.left + r.width() / 2, r.top + r.height() / 2); }
    static bool zoneOn(CompactButtons* b, int zone) { return b->buttonAt(centre(b->zoneRect(zone))) == zone; }
    static Color captionColor(IWindow* label)
    {
        return static_cast<ViewCaption*>(static_cast<ViewLabel*>(label))->color();
    }
};

// The first window under w (w included) that answers id, as T: a window class.
template <class T> T* findChild(IWindow* w, unsigned id)
{
    if (!w)
        return nullptr;
    if (w->cast(id))
        return static_cast<T*>(w);
    for (IWindow* c = w->getChild(nullptr); c; c = w->getChild(c))
        if (T* t = findChild<T>(c, id))
            return t;
    return nullptr;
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

TEST_F(CompositeTest, NotViewStoresTheSwitchAndTheInnerValueWhileItApplies)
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

TEST_F(CompositeTest, NotViewCountsEnableAndFollowsTheInnerView)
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

TEST_F(CompositeTest, NotFlagViewIsItsOwnCaption)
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

// --- Defaultable and unsetable values ---

// An optional text member: set while not empty; the default is the empty text.
IConvertor* optionalText() { return textConvertor(0, 5, false); }

TEST_F(CompositeTest, DefaultableViewTypingOnTheDefaultProvidesAValue)
{
    string value;  // not set: the device's default applies
    Reference<IView> v = defaultableTextView("Name", &value, optionalText(), 8);
    place(v);
    v->load();
    DeckPane* deck = findChild<DeckPane>(form, iid::DeckPane);
    ASSERT_NE(deck, nullptr);
    EXPECT_EQ(deck->getCurrentPage(), 0);
    StaticBox* display = static_cast<StaticBox*>(deck->getChild(nullptr)->getChild(nullptr));
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->getText(), string());
    EXPECT_TRUE(v->isValid());
    display->requestFocus();
    type("ab");
    EXPECT_EQ(deck->getCurrentPage(), 1);
    ITextEdit* edit = findChild<ITextEdit>(deck, iid::TextEdit);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->getText(), string("ab"));
    EXPECT_TRUE(v->isModified());
    v->store();
    EXPECT_EQ(value, string("ab"));
    EXPECT_FALSE(v->isModified());
}

TEST_F(CompositeTest, DefaultableViewDeleteInAnEmptyInputReturnsToTheDefault)
{
    string value("x");
    Reference<IView> v = defaultableTextView("Name", &value, optionalText(), 8);
    place(v);
    v->load();
    DeckPane* deck = findChild<DeckPane>(form, iid::DeckPane);
    ITextEdit* edit = findChild<ITextEdit>(deck, iid::TextEdit);
    EXPECT_EQ(deck->getCurrentPage(), 1);
    EXPECT_EQ(edit->getText(), string("x"));
    edit->requestFocus();
    key(VK_END);
    type("\b");  // the text was not empty: only the character goes
    EXPECT_EQ(deck->getCurrentPage(), 1);
    EXPECT_EQ(edit->getText(), string());
    key(VK_DELETE);
    EXPECT_EQ(deck->getCurrentPage(), 0);
    EXPECT_TRUE(v->isModified());
    v->store();
    EXPECT_EQ(value, string());
}

TEST_F(CompositeTest, DefaultableViewBlocksACommitOnlyWhileProvided)
{
    string value("toolongtext");  // set, and wrong for the 5-character field
    Reference<IView> v = defaultableTextView("Name", &value, optionalText(), 8);
    place(v);
    v->load();
    EXPECT_FALSE(v->isValid());
    string title, text;
    v->getError(title, text);
    EXPECT_EQ(title, string("Wrong Name"));
    // "Set to default": the wrong input no longer counts and is dropped.
    DeckPane* deck = findChild<DeckPane>(form, iid::DeckPane);
    IWindow* providedPage = deck->getChild(deck->getChild(nullptr));
    click(providedPage->getLastChild());
    EXPECT_EQ(deck->getCurrentPage(), 0);
    EXPECT_TRUE(v->isValid());
    v->store();
    EXPECT_EQ(value, string());
}

struct StoreCase {
    bool disabled;
    bool hidden;
    unsigned char provided;  // the record byte after store
    char const* value;
};

TEST_F(CompositeTest, UnsetableViewStoresTheRecordByteByTheOneRule)
{
    // The user switched to "provided" and typed "new"; the record said not
    // provided, "old".
    StoreCase const cases[] = {
        {false, false, 1, "new"},
        // Disabled: the field does not apply, the record says "not provided".
        {true, false, 0, "old"},
        {true, true, 0, "old"},
        // Hidden but enabled: nothing is written.
        {false, true, 0, "old"},
    };
    for (StoreCase const& c : cases) {
        SCOPED_TRACE(testing::Message() << "disabled " << c.disabled << " hidden " << c.hidden);
        unsigned char provided = 0;
        string text("old");
        Reference<IView> v = unsetableView(
            &provided, "Gateway", textView("Gateway", &text, optionalText(), 8, 1), "ms", nullptr);
        IWindow* label = place(v);
        v->load();
        DeckPane* deck = findChild<DeckPane>(form, iid::DeckPane);
        EXPECT_EQ(deck->getCurrentPage(), 0);
        EXPECT_EQ(v->cast(iid::FlagQuery), &provided);
        IWindow* defaultPage = deck->getChild(nullptr);
        click(defaultPage->getLastChild());  // "Provide new value"
        EXPECT_EQ(deck->getCurrentPage(), 1);
        EXPECT_EQ(captionColor(label), Color(0, 0, 255));
        findChild<ITextEdit>(deck, iid::TextEdit)->setText(string("new"));
        if (c.disabled)
            v->disable();
        if (c.hidden)
            v->hide();
        v->store();
        EXPECT_EQ(provided, c.provided);
        EXPECT_EQ(text, string(c.value));
        EXPECT_EQ(deck->getCurrentPage(), c.provided);
        form->destroyChildren();
    }
}

TEST_F(CompositeTest, UnsetableViewShowsTheDefaultTextAndFollowsTheRecord)
{
    unsigned char provided = 1;
    string text("abc");
    // The display convertor formats the default from the provided byte.
    class DefaultText : public DigitsConvertor {
    public:
        string toString(void const* value) override
        {
            return *static_cast<unsigned char const*>(value) ? string("-") : string("auto");
        }
    };
    Reference<IView> v = unsetableView(
        &provided, "Gateway", textView("Gateway", &text, optionalText(), 8, 1), "", new DefaultText);
    place(v);
    v->load();
    DeckPane* deck = findChild<DeckPane>(form, iid::DeckPane);
    StaticBox* display = static_cast<StaticBox*>(deck->getChild(nullptr)->getChild(nullptr));
    EXPECT_EQ(deck->getCurrentPage(), 1);
    EXPECT_EQ(display->getText(), string());
    EXPECT_EQ(*static_cast<unsigned char*>(v->getValue()), 1);
    provided = 0;
    v->update();
    EXPECT_EQ(deck->getCurrentPage(), 0);
    EXPECT_EQ(display->getText(), string("auto"));
    EXPECT_EQ(*static_cast<unsigned char*>(v->getValue()), 0);
    // A disabled row offers no way to provide a value.
    v->disable();
    click(deck->getChild(nullptr)->getLastChild());
    EXPECT_EQ(deck->getCurrentPage(), 0);
}

// --- The list of an array member ---

// Element views of a vector<string>: text views of one to five characters.
class StringViews : public IElementViewMaker {
public:
    IView* createView(void* element) override
    {
        return textView(string(), static_cast<string*>(element), textConvertor(shortest, 5, false), 8, 1);
    }
    unsigned shortest = 1;
    void* getScratch() override { return &scratch; }
    vector<string> scratch;
};

struct ListTest : CompositeTest {
    vector<string> array;
    Reference<StringViews> maker = new StringViews;
    Reference<IView> v;
    IWindow* label = nullptr;
    IWindow* placeholder = nullptr;

    void make(
        unsigned minimum, unsigned maximum, unsigned char* state = nullptr, IConvertor* stateText = nullptr)
    {
        v = multiView(
            "Servers", &array, stringArrayAccessor(), maker, minimum, maximum, false, state, stateText);
        label = v->createLabel();
        placeholder = v->createWindow(label);
        form->addRowAfter(label, placeholder, nullptr, nullptr);
        form->layout();
        v->load();
        form->layout();
    }
    // The rows after the placeholder, in order: each a flow pane of the
    // entry's edit and its two buttons.
    vector<IWindow*> rows()
    {
        vector<IWindow*> out;
        bool after = false;
        for (IWindow* c = form->getChild(nullptr); c; c = form->getChild(c)) {
            if (c == placeholder)
                after = true;
            else if (after && c->getChildrenCount() > 0 &&
                queryInterface<ITextEdit>(c->getChild(nullptr), iid::TextEdit))
                out.push_back(c);
        }
        return out;
    }
    ITextEdit* edit(unsigned i)
    {
        return queryInterface<ITextEdit>(rows()[i]->getChild(nullptr), iid::TextEdit);
    }
    CompactButtons* buttons(unsigned i) { return static_cast<CompactButtons*>(rows()[i]->getLastChild()); }
    vector<string> texts()
    {
        vector<string> out;
        for (IWindow* r : rows())
            out.push_back(queryInterface<ITextEdit>(r->getChild(nullptr), iid::TextEdit)->getText());
        return out;
    }
};

// Only a traced list says what it loads, once per load, with its name and
// the number of entries in the record.
TEST_F(ListTest, ATracedListLogsEachLoad)
{
    array = {string("a"), string("bb")};
    {
        LogCapture log;
        make(0xFFFFFFFF, 10);
        EXPECT_EQ(std::string(log.text().c_str()).find("MultiView::load"), std::string::npos);
    }
    markTraced(v.get());
    array.push_back(string("ccc"));
    LogCapture log;
    v->load();
    EXPECT_EQ(std::string(log.text().c_str()), "MultiView::load Servers sz=3\n");
}

TEST_F(ListTest, LoadsEditsAndStoresTheArray)
{
    array = {string("a"), string("bb"), string("ccc")};
    make(0xFFFFFFFF, 10);
    EXPECT_EQ(texts(), (vector<string> {string("a"), string("bb"), string("ccc")}));
    EXPECT_FALSE(placeholder->isVisible());
    EXPECT_FALSE(v->isModified());
    retype(edit(1), "x");
    click(buttons(0), 0);  // remove "a"
    EXPECT_EQ(texts(), (vector<string> {string("x"), string("ccc")}));
    click(buttons(1), 1);  // add after "ccc"
    EXPECT_EQ(texts().size(), 3u);
    retype(edit(2), "d");
    EXPECT_TRUE(v->isModified());
    EXPECT_EQ(captionColor(label), Color(0, 0, 255));
    v->store();
    EXPECT_EQ(array, (vector<string> {string("x"), string("ccc"), string("d")}));
    EXPECT_FALSE(v->isModified());
    // The record shrinks: rows follow.
    array = {string("z")};
    v->load();
    EXPECT_EQ(texts(), (vector<string> {string("z")}));
}

TEST_F(ListTest, ButtonsFollowTheMinimumAndMaximum)
{
    array = {string("a"), string("b"), string("c")};
    make(2, 3);
    // Full: every row may go, none may add.
    for (unsigned i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(zoneOn(buttons(i), 0));
        EXPECT_FALSE(zoneOn(buttons(i), 1));
    }
    click(buttons(0), 0);
    ASSERT_EQ(texts(), (vector<string> {string("b"), string("c")}));
    // Back at the minimum: no row may go, every row may add one.
    for (unsigned i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(zoneOn(buttons(i), 0));
        EXPECT_TRUE(zoneOn(buttons(i), 1));
    }
}

TEST_F(ListTest, MinimumFillsAnEmptyRecordUntilTheUserEdits)
{
    maker->shortest = 0;  // empty entries are fine
    make(2, 5);
    EXPECT_EQ(texts().size(), 2u);
    EXPECT_TRUE(v->isModified());
    EXPECT_EQ(captionColor(label), Color(0, 0, 255));
    array = {string("q")};
    v->update();  // only the automatic fill: reload
    EXPECT_EQ(texts(), (vector<string> {string("q"), string()}));
    retype(edit(1), "w");
    array = {string("r")};
    v->update();  // the user's input stays
    EXPECT_EQ(texts(), (vector<string> {string("q"), string("w")}));
}

TEST_F(ListTest, KeysRemoveAndInsertEntries)
{
    array = {string("a"), string("b")};
    make(0xFFFFFFFF, 5);
    retype(edit(0), "");
    EXPECT_EQ(texts(), (vector<string> {string(), string("b")}));
    type("\b");  // Backspace in an empty entry removes it
    EXPECT_EQ(texts(), (vector<string> {string("b")}));
    EXPECT_EQ(IWindow::getFocusWindow(), static_cast<IWindow*>(edit(0)));
    key(VK_INSERT);  // a new, empty entry before the focused one (not the removed "a")
    EXPECT_EQ(texts(), (vector<string> {string(), string("b")}));
    EXPECT_EQ(IWindow::getFocusWindow(), static_cast<IWindow*>(edit(0)));
    setClipboard("");
    key(VK_INSERT, true);  // Shift+Insert is the edit's paste, not ours
    EXPECT_EQ(texts().size(), 2u);
    key(VK_DELETE);
    EXPECT_EQ(texts(), (vector<string> {string("b")}));
    key(VK_END);
    type("\b\b");  // the first Backspace only empties it
    EXPECT_TRUE(texts().empty());
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_TRUE(v->isValid());  // no minimum
}

TEST_F(ListTest, TypingOnTheEmptyPlaceholderStartsTheFirstEntry)
{
    make(0xFFFFFFFF, 5);
    StaticBox* display = static_cast<StaticBox*>(placeholder->getChild(nullptr));
    display->requestFocus();
    type("k");
    EXPECT_EQ(texts(), (vector<string> {string("k")}));
    EXPECT_FALSE(placeholder->isVisible());
}

TEST_F(ListTest, TooFewEntriesReportTheListError)
{
    array = {string("a")};
    make(1, 5);
    EXPECT_TRUE(v->isValid());
    click(buttons(0), 0);  // below the minimum: the button is off
    EXPECT_EQ(texts().size(), 1u);
    retype(edit(0), "");
    type("\b");  // the keys may go below it
    EXPECT_TRUE(texts().empty());
    EXPECT_FALSE(v->isValid());
    EXPECT_EQ(captionColor(label), Color(255, 0, 0));
    string title, text;
    v->getError(title, text);
    EXPECT_EQ(title, string("Wrong Servers"));
    EXPECT_EQ(text, string("Erron in Servers - at least one entry expected!"));
}

TEST_F(ListTest, ARemovedWrongEntryLeavesNoMark)
{
    array = {string("a"), string("b")};
    make(0xFFFFFFFF, 5);
    retype(edit(1), "toolong");
    EXPECT_FALSE(v->isValid());
    EXPECT_EQ(captionColor(label), Color(255, 0, 0));
    click(buttons(1), 0);
    EXPECT_TRUE(v->isValid());
    EXPECT_EQ(captionColor(label), Color(0, 0, 255));
}

TEST_F(ListTest, DisabledStoresNoEntriesHiddenStoresNothing)
{
    array = {string("a"), string("b")};
    make(0xFFFFFFFF, 5);
    v->hide();
    edit(0)->setText(string("x"));  // hidden: no typing
    v->store();
    EXPECT_EQ(array, (vector<string> {string("a"), string("b")}));
    EXPECT_EQ(texts(), (vector<string> {string("a"), string("b")}));
    v->show();
    v->disable();
    v->store();
    EXPECT_TRUE(array.empty());
    EXPECT_TRUE(texts().empty());
}

TEST_F(ListTest, DefaultStateShowsItsTextAndNoEntries)
{
    array = {string("a")};
    unsigned char state = 2;
    class StateText : public DigitsConvertor {
    public:
        string toString(void const* value) override
        {
            return *static_cast<unsigned char const*>(value) == 2 ? string("default") : string("?");
        }
    };
    make(0xFFFFFFFF, 5, &state, new StateText);
    EXPECT_TRUE(texts().empty());
    EXPECT_EQ(static_cast<StaticBox*>(placeholder->getChild(nullptr))->getText(), string("default"));
    state = 1;
    v->load();
    EXPECT_EQ(texts(), (vector<string> {string("a")}));
}

TEST_F(ListTest, FollowersGetTheListOnEveryChange)
{
    array = {string("a")};
    make(0xFFFFFFFF, 5);
    Reference<Count> heard = new Count;
    v->addListener(heard);
    edit(0)->requestFocus();
    key(VK_END);
    type("b");
    click(buttons(0), 1);
    EXPECT_EQ(heard->calls, 1);
    EXPECT_EQ(*static_cast<vector<string>*>(v->getValue()), (vector<string> {string("ab"), string()}));
    EXPECT_EQ(array, (vector<string> {string("a")}));  // the record waits for store
    EXPECT_EQ(*static_cast<unsigned char*>(v->cast(iid::FlagQuery)), 1);
    v->removeListener(heard);
    click(buttons(0), 0);
    EXPECT_EQ(heard->calls, 1);
}

// A device may send a list far longer than a form can hold as windows: the
// rows stop at a bound, and the elements past it are kept, in order, when
// the shown ones are edited and stored.
TEST_F(ListTest, AHugeListShowsABoundedNumberOfRowsAndKeepsTheRest)
{
    const unsigned n = 100000;
    for (unsigned k = 0; k < n; ++k)
        array.push_back(string(std::to_string(k).c_str()));
    make(0xFFFFFFFF, n);
    unsigned shown = rows().size();
    ASSERT_GT(shown, 10u);
    ASSERT_LT(shown, 1000u);
    bool noted = false;
    char expect[48];
    snprintf(expect, sizeof expect, "%u more values not shown", n - shown);
    for (IWindow* c = form->getChild(nullptr); c; c = form->getChild(c))
        noted = noted || c->getText() == string(expect);
    EXPECT_TRUE(noted);
    EXPECT_TRUE(v->isValid());
    // At the maximum nothing is added, counting the elements without rows.
    click(buttons(0), 1);
    EXPECT_EQ(rows().size(), shown);

    retype(edit(0), "first");
    click(buttons(1), 0);  // remove "1"
    v->store();
    ASSERT_EQ(array.size(), n - 1);
    EXPECT_EQ(array[0], string("first"));
    EXPECT_EQ(array[1], string("2"));
    EXPECT_EQ(array[shown - 2], string(std::to_string(shown - 1).c_str()));
    EXPECT_EQ(array[shown - 1], string(std::to_string(shown).c_str()));
    EXPECT_EQ(array[n - 2], string(std::to_string(n - 1).c_str()));
    // Storing again, unchanged, is stable.
    v->load();
    v->store();
    EXPECT_EQ(array.size(), n - 1);
    EXPECT_EQ(array[n - 2], string(std::to_string(n - 1).c_str()));
    // The record shrinks below the bound: no note is left behind.
    array = {string("z")};
    v->load();
    EXPECT_EQ(texts(), (vector<string> {string("z")}));
    for (IWindow* c = form->getChild(nullptr); c; c = form->getChild(c))
        EXPECT_EQ(c->getText().find("not shown"), string::npos);
}

// The elements past the rows are the list's as it was loaded: an edit of a
// list longer than the rows stores every one of them, in order, whatever the
// record was made to hold meanwhile (an update the edit kept out, a view
// that emptied it).
TEST_F(ListTest, AnEditOfAListPastTheRowsKeepsEveryElement)
{
    struct Case {
        char const* what;
        void (*meanwhile)(vector<string>&);
    } const cases[] = {
        {"record unchanged", [](vector<string>&) {}},
        {"an element put first", [](vector<string>& a) { a.insert(a.begin(), string("new")); }},
        {"record shortened", [](vector<string>& a) { a.resize(10); }},
        {"record emptied", [](vector<string>& a) { a.clear(); }},
    };
    const unsigned n = 300;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        array.clear();
        for (unsigned k = 0; k < n; ++k)
            array.push_back(string(std::to_string(k).c_str()));
        make(0xFFFFFFFF, 1000);
        unsigned shown = rows().size();
        ASSERT_LT(shown, n);
        retype(edit(0), "first");
        retype(edit(shown - 1), "last");
        c.meanwhile(array);
        v->update();
        v->store();
        ASSERT_EQ(array.size(), n);
        for (unsigned k = 0; k < n; ++k) {
            string expected = k == 0 ? string("first")
                : k == shown - 1     ? string("last")
                                     : string(std::to_string(k).c_str());
            ASSERT_EQ(array[k], expected) << k;
        }
        v = nullptr;
        form = createFieldPane(false);
        host(form, Rect(0, 0, 400, 300));
    }
}

// --- Displays and arranging views ---

TEST_F(CompositeTest, MultiLineDisplayPutsEachLineOnItsOwn)
{
    string text("one\ntwo\r\nthree\n");
    Reference<IView> v = windowView("Log", &text, textConvertor(0, 0xFFFFFFFF, false), 20, 4);
    place(v);
    v->load();
    ITextEdit* edit = static_cast<ITextEdit*>(queryInterface<IWindow>(v, iid::TextEdit));
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->isEditable());
    EXPECT_EQ(edit->getText(), string("one\r\ntwo\r\nthree\r\n"));
    EXPECT_EQ(edit->getHandle() != hostOf(edit)->getHandle() || !edit->isLightweight(), true);
    // Read-only: nothing to store, never modified, never in the way.
    text = "changed";
    v->store();
    EXPECT_EQ(text, string("changed"));
    EXPECT_FALSE(v->isModified());
    EXPECT_TRUE(v->isValid());
}

TEST_F(CompositeTest, DisplayWithoutNameFillsItsRow)
{
    uint32_t n = 42;
    Reference<IView> v = windowView(string(), &n, new DigitsConvertor, 0, 1);
    IWindow* label = v->createLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(v->createWindow(label), nullptr);  // the display is the whole row
    form->addFullRowAfter(label, nullptr);
    form->layout();
    v->load();
    EXPECT_EQ(label->getText(), string("42"));
    EXPECT_EQ(label->getBounds().width(),
        form->getBounds().width() - form->getMargins().left - form->getMargins().right);
}

TEST_F(CompositeTest, DisplayKindsShowTheirTexts)
{
    struct Case {
        char const* kind;
        unsigned char state;
        char const* value;
        char const* shown;
    } const cases[] = {
        {"optional", 0, "", ""},
        {"optional", 0, "abc", "abc"},
        {"state", 0, "abc", ""},
        {"state", 1, "abc", "abc"},
        {"state", 2, "abc", "abc"},
        {"state", 7, "abc", "abc"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << int(c.state) << " " << c.value);
        string value(c.value);
        unsigned char state = c.state;
        IConvertor* conv = textConvertor(0, 0xFFFFFFFF, false);
        Reference<IView> v = string(c.kind) == "optional" ? optionalDisplayView("Field", &value, conv, 10)
                                                          : stateDisplayView("Field", &state, &value, conv);
        place(v);
        v->load();
        IWindow* display = queryInterface<IWindow>(v, iid::TextEdit);
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(display->getText(), string(c.shown));
        EXPECT_EQ(v->getValue(), &value);
        form->destroyChildren();
    }
}

TEST_F(CompositeTest, ValueTextDisplayFeedsTheBars)
{
    uint32_t value = 17;
    class SetIfSmall : public DigitsConvertor {
    public:
        bool isSet(void const* v) override { return *static_cast<uint32_t const*>(v) < 100; }
    };
    ValueTextParams params;
    params.maximum = 100;
    Reference<IView> v = valueTextView("Load", &value, new SetIfSmall, true, 6, params);
    place(v);
    v->load();
    value = 500;
    v->load();
    ValueText* text = static_cast<ValueText*>(queryInterface<IWindow>(v, iid::TextEdit));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getHistory(), (vector<int> {17, -1}));  // unset: a gap
    EXPECT_EQ(text->getText(), string("500"));
}

TEST_F(CompositeTest, PairViewReportsTheFirstWrongHalf)
{
    string a("toolong"), b("alsotoolong");
    TextFake* first = new TextFake("From", &a, shortText());
    TextFake* second = new TextFake("To", &b, shortText());
    Reference<IView> v = pairView("Range", first, second, "-");
    IWindow* label = place(v);
    v->load();
    EXPECT_EQ(captionColor(label), Color(255, 0, 0));  // both halves mark the pair's caption
    string title, text;
    v->getError(title, text);
    EXPECT_EQ(title, string("Wrong From"));
    a = "1";
    v->load();
    v->getError(title, text);
    EXPECT_EQ(title, string("Wrong To"));
    b = "2";
    v->load();
    EXPECT_TRUE(v->isValid());
    first->edit->setText(string("3"));
    second->edit->setText(string("4"));
    v->store();
    EXPECT_EQ(a, string("3"));
    EXPECT_EQ(b, string("4"));
    v->hide();
    EXPECT_FALSE(v->isVisible());
    EXPECT_FALSE(label->isVisible());
}

TEST_F(CompositeTest, LabelAboveViewSpansTheRow)
{
    string value("line one\nline two");
    Reference<IView> v = multilineTextView("Script", &value);
    IWindow* pane = v->createLabel();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(isFullRowMarker(v->createWindow(pane)));
    form->addFullRowAfter(pane, nullptr);
    form->layout();
    v->load();
    Label* caption = findChild<Label>(pane, iid::Static);
    ITextEdit* edit = findChild<ITextEdit>(pane, iid::TextEdit);
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(caption->getFullText(), string("Script:"));
    EXPECT_LT(caption->getBounds().bottom, edit->getBounds().top + 1);  // the caption is above
    EXPECT_TRUE(edit->isEditable());
    edit->setText(string());
    for (char const* c = "new"; *c; ++c)
        edit->sendMessage(WM_CHAR, static_cast<WPARAM>(*c), 1);
    EXPECT_TRUE(v->isModified());
    v->store();
    EXPECT_EQ(value, string("new"));
}
