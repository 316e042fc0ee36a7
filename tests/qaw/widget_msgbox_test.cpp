// Message, question and progress boxes: answers through real clicks, the
// caller's buttons, closing before the listener runs, and the main window
// disabled while a box shows.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "qaw/widget/msgbox.h"
#include "qaw/widget/textedit.h"
#include "qaw/widget/toolbar.h"
#include "qaw/window/loop.h"
#include "tests/qaw/ink.h"
#include "tests/qaw/widget_fixture.h"
#include "tests/support/boxes.h"

namespace {

// Records each answer, and what the listener saw when it ran.
struct Answers : EventListener {
    vector<int> values;
    vector<bool> boxGone;
    vector<bool> mainEnabled;
    IWindow* box = nullptr;
    IWindow* main = nullptr;
    void invoke(IEvent* e) override
    {
        values.push_back(static_cast<AnswerEvent*>(e)->getValue());
        boxGone.push_back(box && box->isDestroyed());
        mainEnabled.push_back(main && IsWindowEnabled(main->getHandle()));
    }
};

struct BoxTest : WidgetTest {
    void SetUp() override
    {
        WidgetTest::SetUp();
        setMainWindow(top);
    }
    void TearDown() override
    {
        setMainWindow(nullptr);
        WidgetTest::TearDown();
    }
};

TEST_F(BoxTest, StandardButtonsAnswer)
{
    typedef MessageBoxWindow* (*Factory)(string const&, string const&, EventListener*);
    struct {
        Factory show;
        int button;
        int answer;
    } const cases[] = {
        {showQuestionBox, IMessageBox::kYes, 1},
        {showQuestionBox, IMessageBox::kNo, 0},
        {showMessageBox, IMessageBox::kOk, 1},
        {showProgressBox, IMessageBox::kCancel, 1},
    };
    for (auto const& c : cases) {
        Reference<Answers> answers(new Answers);
        Reference<MessageBoxWindow> box(c.show("Title", "Proceed?", answers));
        answers->box = box;
        answers->main = top;
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(IsWindowEnabled(top->getHandle()));
        // Only its own buttons show.
        for (int id : {1, 2, 4, 8}) {
            ToolbarButton* b = box->getToolbar()->findButton(id);
            ASSERT_TRUE(b);
            bool own = id == c.button || (c.show == showQuestionBox && (id == 4 || id == 8));
            EXPECT_EQ(b->isVisible(), own) << id;
        }
        clickBoxButton(box, c.button);
        ASSERT_EQ(answers->values.size(), 1u) << c.button;
        EXPECT_EQ(answers->values[0], c.answer) << c.button;
        EXPECT_TRUE(answers->boxGone[0]);
        EXPECT_TRUE(answers->mainEnabled[0]);
        EXPECT_TRUE(IsWindowEnabled(top->getHandle()));
    }
}

TEST_F(BoxTest, QuestionDefaultsToYes)
{
    Reference<MessageBoxWindow> box(createQuestionBox("Title", "Sure?"));
    ToolbarButton* yes = box->getToolbar()->findButton(IMessageBox::kYes);
    ToolbarButton* no = box->getToolbar()->findButton(IMessageBox::kNo);
    EXPECT_TRUE(yes->isDefault());
    EXPECT_FALSE(no->isDefault());
    // The box has a caption but no system menu, so no close box.
    EXPECT_EQ(box->getStyle() & (WS_CAPTION | WS_SYSMENU), WS_CAPTION);
    box->close();
}

TEST_F(BoxTest, CallersButtonsAnswerTheirOwnListeners)
{
    Reference<Answers> box1(new Answers), first(new Answers), second(new Answers);
    Reference<MessageBoxWindow> box(createMessageBox("Title", "Choose"));
    box->setListener(box1);
    box->addButton(first, "First");
    box->addSeparator();
    box->addButton(second, "Second");
    box->addButton(nullptr, "Nobody");
    box->show();
    ASSERT_TRUE(box->getToolbar()->findButton(16));
    ASSERT_TRUE(box->getToolbar()->findButton(17));
    clickBoxButton(box, 17);
    EXPECT_EQ(second->values, vector<int> {1});
    EXPECT_TRUE(first->values.empty());
    EXPECT_TRUE(box1->values.empty());
    EXPECT_TRUE(box->isDestroyed());

    Reference<MessageBoxWindow> again(showMessageBox("Title", "Choose", box1));
    again->addButton(first, "First");
    again->addButton(nullptr, "Nobody");
    clickBoxButton(again, 16);
    EXPECT_EQ(first->values, vector<int> {0});
    Reference<MessageBoxWindow> third(showMessageBox("Title", "Choose", box1));
    third->addButton(nullptr, "Nobody");
    clickBoxButton(third, 16);  // no listener: closes quietly
    EXPECT_TRUE(third->isDestroyed());
    EXPECT_TRUE(box1->values.empty());
    EXPECT_TRUE(IsWindowEnabled(top->getHandle()));
}

TEST_F(BoxTest, LongerMessageGrowsTheBoxInPlace)
{
    Reference<MessageBoxWindow> box(showProgressBox("Copying", "1 of 9", nullptr));
    Rect before = box->getBounds();
    box->setMessage("a much longer progress text that needs a wider box");
    Rect grown = box->getBounds();
    EXPECT_EQ(grown.topLeft(), before.topLeft());
    EXPECT_GT(grown.width(), before.width());
    EXPECT_EQ(grown.height(), before.height());
    // Laid out again: the buttons' row spans the new width less the margins.
    EXPECT_EQ(box->getToolbar()->getBounds().width(), box->getClientAreaBounds().width() - 17);
    box->setMessage("9 of 9");
    EXPECT_EQ(box->getBounds(), grown);
    // A DPI change leaves the box as it is.
    RECT suggested = {0, 0, 900, 900};
    box->sendMessage(WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(box->getBounds(), grown);
    box->close();
    EXPECT_TRUE(IsWindowEnabled(top->getHandle()));
}

// A progress text replaced ten times a second paints the label again, not
// the buttons below it; a text that grows the box paints all of it.
TEST_F(BoxTest, AProgressTextPaintsItsLabelAlone)
{
    Reference<MessageBoxWindow> box(showProgressBox("Copying", "Uploading big.bin (1 of 9)", nullptr));
    UpdateWindow(box->getHandle());
    Rect buttons = box->getToolbar()->getBounds();
    box->setMessage("Uploading big.bin (2 of 9)");
    RECT r = {};
    ASSERT_TRUE(GetUpdateRect(box->getHandle(), &r, FALSE));
    EXPECT_LE(r.bottom, buttons.top);
    UpdateWindow(box->getHandle());
    box->setMessage("Uploading big.bin (3 of 9, and a great deal more text than fits)");
    ASSERT_TRUE(GetUpdateRect(box->getHandle(), &r, FALSE));
    EXPECT_GT(r.bottom, buttons.top);
    box->close();
}

// A progress text keeps its length and its end while its figures count up:
// the label draws a text to find its ink only when its width changes, and
// shows all of it whatever its last character. Texts as wide and as long
// as each other whose last characters reach past their advance by
// different amounts (found in the font at each size) are shown in turn.
TEST_F(BoxTest, EveryProgressTextShowsWhole)
{
    int const dpi = getDpi();
    for (int at : {72, 96, 120, 144, 192}) {
        setDpi(at, at);
        HFONT font = getDefaultGUIFont()->getHandle();
        // Last characters by advance; the first seen of each width, then
        // every one whose ink ends elsewhere.
        string const prefix("Uploading big.bin (12 of 34 MB");
        std::map<int, std::map<int, char>> byWidth;
        for (char c = 33; c < 127; ++c) {
            InkAlone alone(prefix + c, font);
            byWidth[alone.advance].emplace(alone.last - alone.advance, c);
        }
        string ends;
        for (auto const& width : byWidth)
            if (width.second.size() > 1)
                for (auto const& past : width.second)
                    ends += past.second;
        ends += ")";
        Reference<MessageBoxWindow> box(showProgressBox("Copying", "Uploading", nullptr));
        for (char c : std::string(ends.c_str(), ends.size())) {
            string text = prefix + c;
            SCOPED_TRACE((text + " at " + std::to_string(at).c_str() + " DPI").c_str());
            box->setMessage(text);
            WindowPicture shown(box, WindowPicture::Print);
            Color face = shown.at(1, 1);
            InkAlone alone(text, font, face, SysColor(COLOR_BTNTEXT));
            EXPECT_EQ(inkIn(shown, Rect(0, 0, shown.width, box->getToolbar()->getBounds().top), face),
                alone.columns);
        }
        box->close();
    }
    setDpi(dpi, dpi);
}

// Error texts end in their code: the box shows every character of them up
// to the closing parenthesis, and of any text the ink of its last character,
// which in some fonts at some sizes reaches past its advance (")" and "f" in
// some, "m" of the dialog font at 72 DPI and "K" at 192).
TEST_F(BoxTest, AMessageBoxShowsTheWholeText)
{
    char const* const texts[] = {
        "Could not change the password - old password is not correct (6)",
        "Could not change the password - new password and confirmation do not match (6)",
        "Could not set Identity - object doesn't exist (4)",
        "W",
        "Wide text that starts with W and ends with ill|.",
        "Logging is off",
        "No such user: raj",
        "Queue limit is 10 mm",
        "Link: OK",
    };
    int const dpi = getDpi();
    for (int at : {72, 96, 120, 144, 192}) {
        setDpi(at, at);
        for (char const* text : texts) {
            SCOPED_TRACE((string(text) + " at " + std::to_string(at).c_str() + " DPI").c_str());
            Reference<MessageBoxWindow> box(showMessageBox("Error", text, nullptr));
            WindowPicture shown(box, WindowPicture::Print);
            int above = box->getToolbar()->getBounds().top;
            Color face = shown.at(1, 1);
            InkAlone alone(text, getDefaultGUIFont()->getHandle(), face, SysColor(COLOR_BTNTEXT));
            EXPECT_EQ(inkIn(shown, Rect(0, 0, shown.width, above), face), alone.columns);
            box->close();
        }
    }
    setDpi(dpi, dpi);
}

TEST_F(BoxTest, WithoutAMainWindowNothingIsDisabled)
{
    setMainWindow(nullptr);
    Reference<Answers> answers(new Answers);
    Reference<MessageBoxWindow> box(showMessageBox("Title", "Text", answers));
    EXPECT_TRUE(IsWindowEnabled(top->getHandle()));
    clickBoxButton(box, IMessageBox::kOk);
    EXPECT_EQ(answers->values, vector<int> {1});
}

// True when window a stands above window b among the top-level windows.
bool above(HWND a, HWND b)
{
    for (HWND w = GetWindow(a, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
        if (w == b)
            return true;
    return false;
}

// After a login the default configuration and the System Note show at once:
// closing the note must leave the other box in front, not under the main
// window that it keeps disabled.
TEST_F(BoxTest, ClosingOneOfTwoBoxesLeavesTheOtherInFront)
{
    Reference<Answers> first(new Answers), second(new Answers);
    Reference<BigMessageBoxWindow> config(createBigMessageBox("Default Configuration", "kept"));
    config->setListener(first);
    config->show();
    Reference<BigMessageBoxWindow> note(createBigMessageBox("System Note", "note"));
    note->setListener(second);
    note->show();
    first->main = second->main = top;

    clickBoxButton(note, IMessageBox::kOk);
    EXPECT_EQ(second->mainEnabled, vector<bool> {false});
    EXPECT_FALSE(IsWindowEnabled(top->getHandle()));
    EXPECT_EQ(GetActiveWindow(), config->getHandle());
    EXPECT_TRUE(above(config->getHandle(), top->getHandle()));

    clickBoxButton(config, IMessageBox::kOk);
    EXPECT_EQ(first->values, vector<int> {1});
    EXPECT_EQ(first->mainEnabled, vector<bool> {true});
    EXPECT_EQ(GetActiveWindow(), top->getHandle());
}

TEST(BigMessageBoxText, LineFeedsGainACarriageReturnOnce)
{
    struct {
        char const* in;
        char const* out;
    } const cases[] = {
        {"", ""},
        {"a\nb", "a\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"\n", "\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"\r\r\n\r", "\r\r\n\r"},
        {"end\n", "end\r\n"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(withCrLf(c.in), c.out) << c.in;
}

TEST_F(BoxTest, BigMessageBoxShowsTheWholeTextAndAnswersOk)
{
    Reference<Answers> answers(new Answers), extra(new Answers);
    Reference<BigMessageBoxWindow> box(createBigMessageBox("Log", "line one\nline two\r\nline three"));
    box->setListener(answers);
    box->addButton(extra, "Copy");
    box->show();
    EXPECT_FALSE(IsWindowEnabled(top->getHandle()));
    char text[128] = {};
    GetWindowTextA(box->getEdit()->getHandle(), text, sizeof text);
    EXPECT_STREQ(text, "line one\r\nline two\r\nline three");
    // Room for 80 columns of the fixed font.
    Reference<IDC> dc(createWindowDC(box->getEdit()));
    dc->selectFont(getAnsiFixedFont());
    EXPECT_GE(box->getEdit()->getClientAreaBounds().width(), 80 * dc->getTextSize("X").x);
    // "OK" sits in the bottom right corner.
    Rect ok = box->getToolbar()->getBounds();
    Rect client = box->getClientAreaBounds();
    EXPECT_EQ(ok.right, client.right - 5);
    EXPECT_EQ(ok.bottom, client.bottom - 5);
    clickBoxButton(box, IMessageBox::kOk);
    EXPECT_EQ(answers->values, vector<int> {1});
    EXPECT_TRUE(extra->values.empty());
    EXPECT_TRUE(box->isDestroyed());
    EXPECT_TRUE(IsWindowEnabled(top->getHandle()));
}

// The height and the width of "W" in the font the box's edit draws with.
Point editCell(BigMessageBoxWindow* box)
{
    IWindow* edit = box->getEdit();
    HFONT font = reinterpret_cast<HFONT>(edit->sendMessage(WM_GETFONT, 0, 0));
    HDC dc = GetDC(edit->getHandle());
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size = {};
    GetTextExtentPoint32A(dc, "W", 1, &size);
    SelectObject(dc, old);
    ReleaseDC(edit->getHandle(), dc);
    return Point(size.cx, size.cy);
}

// The System Note's box at 144 DPI draws its text half as large again as at
// 96 DPI, as everything around it grows: made there, and after a change.
TEST_F(BoxTest, BigMessageBoxTextScalesWithTheDpi)
{
    int const dpi = getDpi();
    setDpi(96, 96);
    Reference<BigMessageBoxWindow> at96(showBigMessageBox("System Note", "note"));
    Point cell96 = editCell(at96);
    Point box96 = at96->getBounds().getSize();
    ASSERT_GT(cell96.y, 0);
    setDpi(144, 96);
    at96->doDpiChange();
    Reference<BigMessageBoxWindow> at144(showBigMessageBox("System Note", "note"));
    for (BigMessageBoxWindow* box : {at96.get(), at144.get()}) {
        SCOPED_TRACE(box == at96 ? "changed to 144 DPI" : "made at 144 DPI");
        Point cell = editCell(box);
        EXPECT_GE(cell.y * 4, cell96.y * 5) << cell96.y << " at 96 DPI";
        EXPECT_GE(cell.x * 4, cell96.x * 5) << cell96.x << " at 96 DPI";
        EXPECT_GE(box->getEdit()->getClientAreaBounds().width(), 80 * cell.x);
    }
    EXPECT_GT(at144->getBounds().width(), box96.x);
    at96->destroy();
    at144->destroy();
    setDpi(dpi, dpi);
}

// The System Note and the default configuration come as long lines: the box
// wraps them at its width, and the edit answers Ctrl+A and its own menu.
TEST_F(BoxTest, BigMessageBoxWrapsLongLinesWithinItsWidth)
{
    string longLine;
    for (int i = 0; i < 20; ++i)
        longLine.append("0123456789", 10);
    Reference<BigMessageBoxWindow> box(showBigMessageBox("System Note", longLine + "\nshort"));
    IWindow* edit = box->getEdit();
    EXPECT_TRUE(IsWindowVisible(edit->getHandle()));
    EXPECT_EQ(edit->getStyle() & WS_HSCROLL, 0);
    int lines = static_cast<int>(edit->sendMessage(EM_GETLINECOUNT, 0, 0));
    ASSERT_GE(lines, 4);
    RECT format = {};
    edit->sendMessage(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    Reference<IDC> dc(createWindowDC(edit));
    dc->selectFont(getAnsiFixedFont());
    int cell = dc->getTextSize("0").x;
    for (int i = 0; i < lines; ++i) {
        LRESULT start = edit->sendMessage(EM_LINEINDEX, static_cast<WPARAM>(i), 0);
        LRESULT length = edit->sendMessage(EM_LINELENGTH, static_cast<WPARAM>(start), 0);
        if (length == 0)
            continue;
        LRESULT last = edit->sendMessage(EM_POSFROMCHAR, static_cast<WPARAM>(start + length - 1), 0);
        EXPECT_LE(static_cast<short>(LOWORD(last)) + cell, format.right) << "line " << i;
    }

    int size = GetWindowTextLengthA(edit->getHandle());
    DWORD from = 1, to = 0;
    setKeys(false, true);
    edit->sendMessage(WM_KEYDOWN, 'A', 0);
    setKeys(false, false);
    edit->sendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, static_cast<DWORD>(size));
    edit->sendMessage(EM_SETSEL, 0, 0);
    chooseMenu(kEditSelectAll);
    edit->sendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit->getHandle()), -1);
    EXPECT_FALSE(itemTexts.empty());
    edit->sendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(to, static_cast<DWORD>(size));
    box->close();
}

}  // namespace
