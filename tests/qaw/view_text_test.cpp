// Text views through real window messages: load and store through a record,
// the caption while typing, hidden and disabled rows, convertor changes, and
// masked and secret texts that never reach the clipboard.
#include <gtest/gtest.h>

#include "core/convert/text.h"
#include "core/settingsfile.h"
#include "qaw/persist/settings.h"
#include "qaw/view/textview.h"
#include "qaw/widget/checkbox.h"
#include "qaw/widget/combobox.h"
#include "qaw/widget/label.h"
#include "qaw/widget/nativeedit.h"
#include "qaw/widget/textedit.h"
#include "tests/qaw/list_enum.h"
#include "tests/qaw/view_fixture.h"

namespace {

// Drives text views the way a user would: characters go to the host as window messages, reach the
// focused edit, and the view answers by recolouring its caption and updating its modified and
// valid states. Most tests make a view over a record field, load it, type, then store and compare
// the record. The fixtures derived from this one reach the edit inside a password pane or a combo
// box. The caption is found as the host's first child, so the host must be emptied before another
// view is made in the same test.
struct TextTest : ViewTest {
    Reference<DigitsConvertor> digits = new DigitsConvertor;
    Reference<IConvertor> texts = textConvertor(0, 0xFFFFFFFF, false);
    uint32_t number = 42;
    string text = string("alpha");
    Reference<IView> view;
    IWindow* input = nullptr;

    // Takes hold of the new view before placing it, and lets go of the former one. The input is a
    // plain pointer that is good only until the host's children are destroyed.
    void make(IView* v)
    {
        view = v;
        input = place(view);
    }
    // The caption is the first child placed on the host.
    Color captionColour() { return top->getChild(nullptr)->getForeground(); }
    // The casts are unchecked, so the row's input must itself be a TextEdit. It is not for a
    // password pane or a combo box, which have their own accessors below.
    TextEdit* edit() { return static_cast<TextEdit*>(static_cast<ITextEdit*>(input)); }
    // Selects everything first, so the first character replaces the old text. Each character is a
    // change of its own: typing "12" over "42" passes through "1".
    void retype(char const* s)
    {
        input->requestFocus();
        edit()->setSelection(0, -1);
        type(s);
    }
};

TEST_F(TextTest, LoadAndStoreRoundTripThroughTheRecord)
{
    // The convertor takes one to three digits, so 999 is the largest value. "042" is read in base
    // ten and stores 42, not the octal 34.
    struct Case {
        char const* typed;
        uint32_t stored;
    } cases[] = {{"7", 7}, {"0", 0}, {"999", 999}, {"042", 42}};
    for (Case const& c : cases) {
        // The record is reset because the former case stored its own number there.
        number = 42;
        make(textView("Port", &number, digits, 5, 1));
        view->load();
        EXPECT_EQ(input->getText(), string("42"));
        EXPECT_EQ(number, 42u) << "load never writes the record";
        retype(c.typed);
        view->store();
        EXPECT_EQ(number, c.stored) << c.typed;
        // Storing makes the typed text the new unchanged state.
        EXPECT_FALSE(view->isModified());
        top->destroyChildren();
    }
}

TEST_F(TextTest, TheCaptionFollowsWhatIsTyped)
{
    make(textView("Port", &number, digits, 0, 1));
    view->load();
    EXPECT_EQ(captionColour(), normalText());
    retype("12");
    EXPECT_EQ(captionColour(), blue());
    EXPECT_TRUE(view->isModified());
    EXPECT_TRUE(view->isValid());
    type("x");
    EXPECT_EQ(captionColour(), red());
    EXPECT_FALSE(view->isValid());
    // Messages sent directly are not translated into characters, so the key press and character 8
    // are sent one after the other. Together they take away one character: "12x" becomes "12".
    key(VK_BACK);
    top->sendMessage(WM_CHAR, 8, 1);
    EXPECT_EQ(input->getText(), string("12"));
    EXPECT_EQ(captionColour(), blue());
    // Nothing was stored, so the record still holds 42 and a load throws the typed text away.
    view->load();
    EXPECT_EQ(captionColour(), normalText());
    EXPECT_FALSE(view->isModified());
    EXPECT_EQ(input->getText(), string("42"));
}

TEST_F(TextTest, AnInvalidRecordValueLoadsRed)
{
    // Five digits, where the convertor takes at most three. Red depends on validity alone: the row
    // is red although nobody changed it.
    number = 12345;
    make(textView("Port", &number, digits, 0, 1));
    view->load();
    EXPECT_EQ(captionColour(), red());
    EXPECT_FALSE(view->isValid());
    EXPECT_FALSE(view->isModified());
    string title, message;
    // The title and message are built from the caption and the convertor's description. The call
    // is also expected to leave the focus on the wrong input, so the user can correct it.
    view->getError(title, message);
    EXPECT_EQ(title, string("Wrong Port"));
    EXPECT_EQ(message, string("Error in Port - small number expected!"));
    EXPECT_TRUE(input->hasFocus());
}

// A hidden or disabled row never overwrites the record; it shows the
// record's value again.
TEST_F(TextTest, HiddenOrDisabledRowsLeaveTheRecord)
{
    struct Case {
        char const* name;
        bool hide, disable;
    } cases[] = {{"hidden", true, false}, {"disabled", false, true}, {"both", true, true}};
    for (Case const& c : cases) {
        number = 42;
        make(textView("Port", &number, digits, 0, 1));
        view->load();
        // Typed before the row is hidden or disabled, so there is a pending 7 that the store has
        // to drop.
        retype("7");
        if (c.hide)
            view->hide();
        if (c.disable)
            view->disable();
        // The store doesn't only skip the record, it also puts the record's text back: "7" becomes
        // "42" again.
        view->store();
        EXPECT_EQ(number, 42u) << c.name;
        EXPECT_EQ(input->getText(), string("42")) << c.name;
        top->destroyChildren();
    }
}

TEST_F(TextTest, UpdateKeepsWhatTheUserTyped)
{
    make(textView("Port", &number, digits, 0, 1));
    view->load();
    retype("7");
    // The record moves on while an edit is pending. The update leaves the 7 alone, and the store
    // then overwrites this 8.
    number = 8;
    view->update();
    EXPECT_EQ(input->getText(), string("7"));
    view->store();
    EXPECT_EQ(number, 7u);
    // After the store the row counts as unchanged, so this time the update takes the record's
    // value.
    number = 9;
    view->update();
    EXPECT_EQ(input->getText(), string("9"));
}

// Loading into a disabled edit still shows the value; typing into a disabled
// view marks nothing.
TEST_F(TextTest, ADisabledEditStillTakesTheLoadedText)
{
    make(textView("Port", &number, digits, 0, 1));
    // Disabled before the load, so the text has to reach an edit that is already disabled, and the
    // load must not enable it.
    view->disable();
    view->load();
    EXPECT_EQ(input->getText(), string("42"));
    EXPECT_FALSE(input->isEnabled());
}

TEST_F(TextTest, AConvertorChangeRechecksANonEmptyText)
{
    make(textView("Port", &number, digits, 0, 1));
    view->load();
    // Empty: nothing happens, whatever the convertor says now.
    retype("x");
    // Erasing by a character rather than by setText makes this a user's change. The empty text is
    // invalid for this convertor, so the caption is already red before the notifier fires.
    top->sendMessage(WM_CHAR, 8, 1);
    ASSERT_EQ(input->getText(), string());
    EXPECT_EQ(captionColour(), red());
    digits->fire();
    EXPECT_EQ(captionColour(), red());
    EXPECT_TRUE(view->isModified());
    // Not modified and now invalid: state 3 (red, not modified).
    view->load();
    number = 1000;
    // The record and the text agree on 1000, which has one digit too many. The recheck therefore
    // finds an invalid text without a user's change.
    edit()->setText(string("1000"));
    digits->fire();
    EXPECT_EQ(captionColour(), red());
    EXPECT_FALSE(view->isModified());
    // The view stops listening when it goes.
    view = nullptr;
    // Only the view is released here; its windows are still on the host. Listening must end with
    // the view, since the convertor outlives it.
    EXPECT_TRUE(digits->notifier->empty());
}

TEST_F(TextTest, LinesChooseTheEdit)
{
    make(textView("Notes", &text, texts, 0, 1));
    // The last argument is the number of lines: 1 gives the lightweight edit, 10 a multi-line one.
    EXPECT_TRUE(input->isLightweight()) << "the own one-line edit";
    top->destroyChildren();
    make(textView("Notes", &text, texts, 0, 10));
    // Windows fixes this style when the control is created, so the line count has to be known by
    // then.
    EXPECT_TRUE(input->getStyle() & ES_MULTILINE);
    view->load();
    EXPECT_EQ(input->getText(), string("alpha"));
}

TEST_F(TextTest, TheTooltipDescribesTheTypedText)
{
    make(textView("Port", &number, digits, 0, 1));
    view->load();
    retype("12");
    // The convertor's extra text is made from what stands in the edit, 12, and not from the
    // record's 42.
    EXPECT_EQ(static_cast<TextView*>(view.get())->tooltipText(), string("extra 12"));
}

// Every way the text could leave a masked or secret edit.
void expectNoCopy(TextTest* t, char const* secret)
{
    // The actions take the test as an argument because plain function pointers can't capture it.
    // Ctrl+C arrives as character 3, the others as a key, a menu choice and a clipboard message.
    struct Way {
        char const* how;
        void (*act)(TextTest*);
    } ways[] = {
        {"Ctrl+C", [](TextTest* t) { t->top->sendMessage(WM_CHAR, 3, 1); }},
        {"Ctrl+Insert", [](TextTest* t) { t->key(VK_INSERT, false, true); }},
        {"menu Copy",
            [](TextTest* t) {
                // The choice is set up before the right click that opens the menu. The click lands
                // five pixels inside the input's corner, so it hits the edit.
                t->chooseMenu(kEditCopy);
                Rect r = t->input->getBounds();
                t->press(WM_RBUTTONUP, r.left + 5, r.top + 5);
            }},
        {"WM_COPY", [](TextTest* t) { t->top->sendMessage(WM_COPY, 0, 0); }},
    };
    for (Way const& w : ways) {
        t->input->requestFocus();
        // With nothing selected a copy would have nothing to take, and the check would pass for
        // the wrong reason.
        t->edit()->setSelection(0, -1);
        // A known text is put on the clipboard before each way, so a copy that got through would
        // show as a change.
        WidgetTest::setClipboard("sentinel");
        w.act(t);
        EXPECT_EQ(WidgetTest::clipboard(), string("sentinel")) << w.how;
        // The text must also stay whole, so no way may cut it.
        EXPECT_EQ(t->input->getText(), string(secret)) << w.how;
    }
    // Later tests paste: leave them nothing.
    if (OpenClipboard(nullptr)) {
        // Emptying needs the clipboard open, and it must be closed again so that others can open
        // it. If it can't be opened, this step is skipped.
        EmptyClipboard();
        CloseClipboard();
    }
}

TEST_F(TextTest, AMaskedViewShowsStarsAndNeverCopies)
{
    text = string("hunter2");
    make(maskedTextView("Password", &text));
    view->load();
    // The stars are only how the edit draws its text; getText still gives the real one.
    EXPECT_EQ(edit()->getPasswordChar(), '*');
    expectNoCopy(this, "hunter2");
    // 42 characters with spaces, to show that the text is stored whole.
    retype("s3cret with spaces and more than any limit");
    view->store();
    EXPECT_EQ(text, string("s3cret with spaces and more than any limit"));
}

TEST_F(TextTest, ASecretViewMasksWhileTheSwitchIsOnAndNeverCopies)
{
    Reference<CheckBox> hideBox = createCheckBox("Hide");
    host(hideBox, Rect(10, 60, 110, 84));
    hideBox->setChecked(true);
    // The view gets the switch as a plain interface pointer, so hideBox must keep the check box
    // alive while the view uses it.
    IValue* hide = queryInterface<IValue>(hideBox.get(), iid::ThirdWidgetPart);
    text = string("topsecret");
    make(secretTextView("Key", &text, texts, false, hide));
    view->load();
    EXPECT_EQ(edit()->getPasswordChar(), '*');
    // Switching the box changes the mask at once, without another load. A password character of 0
    // means plain text.
    hideBox->setChecked(false);
    EXPECT_EQ(edit()->getPasswordChar(), 0);
    // Shown, but still never copied.
    expectNoCopy(this, "topsecret");
    hideBox->setChecked(true);
    EXPECT_EQ(edit()->getPasswordChar(), '*');
    // The text goes to the member as typed.
    retype("other");
    view->store();
    EXPECT_EQ(text, string("other"));
}

TEST_F(TextTest, AReadOnlySecretViewIsNotEditable)
{
    text = string("fixed");
    // With no switch there is nothing to turn the mask on, so the text is shown plainly.
    make(secretTextView("Key", &text, texts, true, nullptr));
    view->load();
    EXPECT_EQ(edit()->getPasswordChar(), 0);
    EXPECT_FALSE(edit()->isEditable());
    // The focus and selection are set as for any edit, but the typed character must be dropped.
    retype("x");
    EXPECT_EQ(input->getText(), string("fixed"));
}

struct PasswordTest : TextTest {
    // Null if the pane has no second child, which the test asserts before using the box.
    CheckBox* hideBox()
    {
        // The pane holds the edit, then the box.
        return static_cast<CheckBox*>(input->getChild(input->getChild(nullptr)));
    }
    TextEdit* secretEdit()
    {
        return static_cast<TextEdit*>(static_cast<ITextEdit*>(input->getChild(nullptr)));
    }
    // The view is asked for the interface by its id, and the untyped answer is cast. It has to be
    // checked before use.
    IPersistent* persistent() { return static_cast<IPersistent*>(view->cast(iid::Persistent)); }
};

TEST_F(PasswordTest, TheHideBoxMasksAndIsRememberedPerField)
{
    text = string("pw");
    make(passwordView("Secret", &text, texts));
    view->load();
    ASSERT_TRUE(hideBox());
    EXPECT_TRUE(hideBox()->isChecked());
    EXPECT_EQ(secretEdit()->getPasswordChar(), '*');
    EXPECT_EQ(secretEdit()->getText(), string("pw"));
    hideBox()->setChecked(false);
    EXPECT_EQ(secretEdit()->getPasswordChar(), 0);

    Reference<IMessage> settings = createMessage();
    ASSERT_TRUE(persistent());
    // The box's state is saved under the view's caption, "Secret", which keeps fields with
    // different captions apart.
    persistent()->save(settings, 0);
    ASSERT_TRUE(settings->get("Secret"));
    // The state is one packed number of four bytes, 0 for a cleared box.
    EXPECT_EQ(*settings->get("Secret"), packData(0u));

    // Any non-zero number turns the box on, as 7 shows. The two strings of wrong length start with
    // a 1 byte, so reading them anyway would check the box. Their lengths are given because they
    // contain zero bytes.
    struct Case {
        char const* name;
        string stored;
        bool checkedAfter;
    } cases[] = {
        {"non-zero", packData(7u), true},
        {"zero", packData(0u), false},
        {"three bytes ignored", string("\x01\x00\x00", 3), false},
        {"five bytes ignored", string("\x01\x00\x00\x00\x00", 5), false},
    };
    for (Case const& c : cases) {
        // Cleared before each load, so a box found checked was checked by the stored value, and
        // ignored data leaves it clear.
        hideBox()->setChecked(false);
        settings->set("Secret", c.stored);
        persistent()->load(settings);
        EXPECT_EQ(hideBox()->isChecked(), c.checkedAfter) << c.name;
    }
    // A hidden field saves nothing.
    settings->remove("Secret");
    // The old entry was removed first, so one found afterwards could only come from this save.
    view->hide();
    persistent()->save(settings, 0);
    EXPECT_FALSE(settings->get("Secret"));
}

TEST_F(PasswordTest, FormStepsReachTheSecretText)
{
    text = string("pw");
    make(passwordView("Secret", &text, texts));
    view->load();
    secretEdit()->requestFocus();
    secretEdit()->setSelection(0, -1);
    // The typing goes to the edit inside the pane, while the modified state, store and disable are
    // asked of the outer view, which must pass them on.
    type("new");
    EXPECT_TRUE(view->isModified());
    view->store();
    EXPECT_EQ(text, string("new"));
    view->disable();
    EXPECT_FALSE(secretEdit()->isEnabled());
}

}  // namespace

namespace {

// The name list can be changed during a test and has its own notifier. The row's input is a combo
// box, so edit() from the base doesn't fit here.
struct CheckedTest : TextTest {
    Reference<ListEnum> names = new ListEnum({"ether1", "bridge", "wlan1"});
    ComboBox* box() { return static_cast<ComboBox*>(input); }
    // Types into the combo box's inner edit, replacing its whole text as retype does for a plain
    // edit.
    void retypeBox(char const* s)
    {
        IWindow* e = box()->getTextEdit();
        e->requestFocus();
        static_cast<TextEdit*>(static_cast<ITextEdit*>(e))->setSelection(0, -1);
        type(s);
    }
};

// A value that is none of the offered names shows as the first one and
// counts as changed; an offered one loads unchanged.
TEST_F(CheckedTest, StrictNamesReplaceAValueTheListLacks)
{
    // For a missing "ether9" the first name depends on the order: "ether1" as listed, "bridge"
    // when sorted. The colours are functions, so the system text colour is read when it is
    // compared.
    struct Case {
        char const* record;
        bool sorted;
        char const* shown;
        Color (*colour)();
        bool modified;
    } cases[] = {
        {"bridge", false, "bridge", normalText, false},
        {"ether9", false, "ether1", blue, true},
        {"ether9", true, "bridge", blue, true},
    };
    for (Case const& c : cases) {
        text = string(c.record);
        make(checkedTextView("Interface", &text, texts, names, c.sorted, 10, true));
        view->load();
        EXPECT_EQ(box()->getText(), string(c.shown)) << c.record;
        EXPECT_EQ(captionColour(), c.colour()) << c.record;
        EXPECT_EQ(view->isModified(), c.modified) << c.record;
        // The replacement counts as a change, so a store writes it to the record although nobody
        // typed.
        view->store();
        EXPECT_EQ(text, string(c.shown)) << c.record;
        top->destroyChildren();
    }
    // Without the strict flag any text stays.
    text = string("ether9");
    make(checkedTextView("Interface", &text, texts, names, false, 10, false));
    view->load();
    EXPECT_EQ(box()->getText(), string("ether9"));
    EXPECT_FALSE(view->isModified());
}

TEST_F(CheckedTest, TypingIsCheckedByTheConvertor)
{
    number = 5;
    Reference<ListEnum> numbers = new ListEnum({"5", "10"});
    make(checkedTextView("Count", &number, digits, numbers, false, 0, false));
    view->load();
    EXPECT_EQ(captionColour(), normalText());
    // 77 is not among the offered names but the convertor accepts it, so without the strict flag
    // it counts as valid.
    retypeBox("77");
    EXPECT_EQ(captionColour(), blue());
    type("x");
    EXPECT_EQ(captionColour(), red());
    string title, message;
    view->getError(title, message);
    EXPECT_EQ(message, string("Error in Count - small number expected!"));
    retypeBox("77");
    view->store();
    EXPECT_EQ(number, 77u);
}

// The names change: an untouched row follows them, an edited one stays.
TEST_F(CheckedTest, ChangedNamesReloadOnlyAnUntouchedRow)
{
    text = string("wlan1");
    make(checkedTextView("Interface", &text, texts, names, false, 10, true));
    view->load();
    names->removeAt(2);
    // The list is changed first and announced after, so the view finds the shorter list when it
    // reads the names again. The record's "wlan1" is then missing and the strict row falls back to
    // "ether1".
    names->changed(IEnumEvent::Removed, 2);
    EXPECT_EQ(box()->getText(), string("ether1"));
    retypeBox("bridge");
    // Takes away the very name that was typed; the edited row must keep it all the same.
    names->removeAt(1);
    names->changed(IEnumEvent::Removed, 1);
    EXPECT_EQ(box()->getText(), string("bridge"));
    // The view lets go of the names when it goes.
    view = nullptr;
    top->destroyChildren();
    EXPECT_TRUE(names->notifier->empty());
}

TEST_F(CheckedTest, ThePublishingFormHandsOutTheParsedNumber)
{
    number = 5;
    Reference<ListEnum> numbers = new ListEnum({"5", "10"});
    // The last argument turns publishing on; the shorter call further down leaves it out.
    make(checkedTextView("Count", &number, digits, numbers, false, 0, false, true));
    struct Seen : EventListener {
        IView* view;
        vector<uint32_t> values;
        // The value is read during the event, so each entry is the number as it stood at that
        // change.
        void invoke(IEvent*) override { values.push_back(*static_cast<uint32_t*>(view->getValue())); }
    };
    Reference<Seen> seen = new Seen;
    seen->view = view;
    view->addListener(seen);
    view->load();
    retypeBox("12");
    // 5 comes from the load; 1 and 12 come from the two typed characters, the first of which
    // replaced the selected text.
    EXPECT_EQ(seen->values, (vector<uint32_t> {5, 1, 12}));
    // Publishing must not touch the record: the parsed number is handed out while the record keeps
    // 5, as nothing was stored.
    EXPECT_EQ(number, 5u);
    // The plain form publishes nothing.
    top->destroyChildren();
    make(checkedTextView("Count", &number, digits, numbers, false, 0, false));
    // Null without publishing, so a caller must check before reading the value.
    EXPECT_EQ(view->getValue(), nullptr);
}

}  // namespace
