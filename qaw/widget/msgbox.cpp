#include "qaw/widget/msgbox.h"

#include <windows.h>

#include "qaw/gdi/dc.h"
#include "qaw/gdi/resources.h"
#include "qaw/widget/label.h"
#include "qaw/widget/textedit.h"
#include "qaw/widget/toolbar.h"
#include "qaw/window/bounds.h"
#include "qaw/window/loop.h"

namespace {

// Plain pixels: the boxes keep these at every DPI.
const Insets kMargins(12, 12, 5, 5);
const Insets kBigMargins(6, 6, 5, 5);
const int kLabelExtra = 12;
const int kBigColumns = 80;
const int kBigLines = 30;

struct StandardButton {
    unsigned id;
    char const* text;
};
const StandardButton kStandard[] = {
    {IMessageBox::kOk, "OK"},
    {IMessageBox::kCancel, "Cancel"},
    {IMessageBox::kYes, "Yes"},
    {IMessageBox::kNo, "No"},
};

// The boxes on screen, last shown last: the main window stays disabled until
// the last one closes, and a closing box hands the keyboard to the one below.
vector<BoxWindow*>& shownBoxes()
{
    static vector<BoxWindow*> boxes;
    return boxes;
}

// True when the box was on screen.
bool forgetBox(BoxWindow* box)
{
    vector<BoxWindow*>& boxes = shownBoxes();
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i] == box) {
            boxes.erase(boxes.begin() + ptrdiff_t(i));
            return true;
        }
    }
    return false;
}

int atLeastZero(int v) { return v > 0 ? v : 0; }
int larger(int a, int b) { return a > b ? a : b; }

}  // namespace

string withCrLf(string const& text)
{
    string out;
    for (uint32_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out.append("\r", 1);
        out.append(text.c_str() + i, 1);
    }
    return out;
}

// Both kinds.

BoxWindow::BoxWindow() { click = newMemberListener(this, &BoxWindow::onClick); }

BoxWindow::~BoxWindow() {}

void BoxWindow::createBox(char const* className, bool& registered)
{
    if (!registered) {
        registered = true;
        createWindowClass(className, 0, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), nullptr, 0, 0);
    }
    // A caption without a system menu or close box: only the buttons close it.
    createWindow(nullptr, className, WS_POPUP | WS_CLIPCHILDREN | WS_CAPTION, 0, nullptr);
    toolbar = createToolbar(false);
}

void BoxWindow::addStandardButton(unsigned id, char const* text, bool visible)
{
    toolbar->addRightButton(int(id), text, nullptr, string());
    toolbar->setButtonListener(int(id), click);
    toolbar->setButtonVisible(int(id), visible);
}

void BoxWindow::setListener(EventListener* l) { listener = l; }

void BoxWindow::addButton(EventListener* l, string const& text)
{
    int id = kFirstCallerId + int(extraListeners.size());
    toolbar->addButton(id, text, nullptr, string());
    toolbar->setButtonListener(id, click);
    extraListeners.push_back(Reference<EventListener>(l));
    fit();
}

void BoxWindow::addSeparator()
{
    toolbar->addRightGap(-1);
    fit();
}

void BoxWindow::show()
{
    IWindow* main = getMainWindow();
    if (main)
        main->setEnabled(false);
    // Ends a capture held elsewhere, which would keep the mouse from the box.
    captureCursor();
    releaseCursor();
    Point size = computeSize(0, 0);
    centerWindow(this, size.x, size.y, main);
    forgetBox(this);
    shownBoxes().push_back(this);
    setVisible(true);
    if (focusOnShow())
        requestFocus();
    update();
    SetActiveWindow(getHandle());
}

void BoxWindow::close() { destroy(); }

bool BoxWindow::onMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (msg) {
    case WM_DESTROY:
        forgetBox(this);
        if (!shownBoxes().empty()) {
            // Another box still waits for an answer: it comes to the front
            // and the main window stays disabled under it.
            SetActiveWindow(shownBoxes().back()->getHandle());
        } else if (IWindow* main = getMainWindow()) {
            main->setEnabled(true);
            SetActiveWindow(main->getHandle());
        }
        break;
    case WM_SETFOCUS:
        // The buttons take the keyboard.
        toolbar->requestFocus();
        break;
    case WM_DPICHANGED:
        // The box keeps its size and place.
        *result = 0;
        return true;
    }
    return IWindow::onMsg(msg, wParam, lParam, result);
}

void BoxWindow::onClick(IEvent* event)
{
    int id = static_cast<ToolbarEvent*>(event)->getButtonId();
    auto self = keepAlive<IBase>(this);
    close();
    EventListener* target = nullptr;
    int answer = 0;
    if (id >= kFirstCallerId) {
        unsigned index = unsigned(id - kFirstCallerId);
        if (index < extraListeners.size())
            target = extraListeners[index].get();
        answer = int(index);
    } else {
        target = listener.get();
        answer = id == int(kNo) ? 0 : 1;
    }
    if (target) {
        Reference<EventListener> hold(target);
        Reference<IEvent> answerEvent(new AnswerEvent(answer));
        hold->invoke(answerEvent);
    }
}

// Message, question and progress boxes.

MessageBoxWindow::MessageBoxWindow(string const& title, string const& text, unsigned buttons)
    : message(text), buttons(buttons)
{
    setText(title);
    create(nullptr);
}

void MessageBoxWindow::realize(IWindow*)
{
    static bool registered = false;
    createBox("dravenos_mbox", registered);
    label = createLabel(message, false);
    add(label);
    add(toolbar);
    for (StandardButton const& b : kStandard)
        addStandardButton(b.id, b.text, (buttons & b.id) != 0);
    // Later ones win: a question box defaults to "Yes".
    for (unsigned id : {kOk, kCancel, kYes})
        if (buttons & id)
            toolbar->setDefaultButton(int(id));
}

Point MessageBoxWindow::computeSize(int, int)
{
    Point l = label->computeSize(0, 0);
    Point t = toolbar->computeSize(0, 0);
    l.y = atLeastZero(l.y);
    int w = larger(l.x + kLabelExtra, t.x) + kMargins.left + kMargins.right;
    int h = kMargins.top + l.y + kLabelExtra + t.y + kMargins.bottom;
    return clientAreaToFrame(Point(w, h));
}

void MessageBoxWindow::layout()
{
    Rect area = getClientAreaBounds();
    area.narrow(kMargins);
    Point l = label->computeSize(0, 0);
    l.x = l.x < area.width() ? l.x : atLeastZero(area.width());
    l.y = l.y < area.height() ? atLeastZero(l.y) : atLeastZero(area.height());
    int top = kMargins.top + l.y + kLabelExtra;
    Reference<IBoundsContext> batch(createBoundsContext());
    label->setBounds(batch, Rect(Point(kMargins.left, kMargins.top), l), 0);
    toolbar->setBounds(batch,
        Rect(Point(kMargins.left, top), Point(atLeastZero(area.width()), atLeastZero(area.bottom - top))), 0);
}

void MessageBoxWindow::setMessage(string const& text)
{
    message = text;
    // The label repaints its own place; a progress box whose text changes
    // every tenth of a second paints the rest again only when it grows.
    label->setText(text);
    bool grew = grow();
    layout();
    if (grew)
        invalidate(true);
}

void MessageBoxWindow::fit()
{
    grow();
    layout();
    invalidate(true);
}

bool MessageBoxWindow::grow()
{
    // A box grows in place to fit a longer text or a new button, but never
    // shrinks: a progress text that shortens must not make it jump.
    Point want = computeSize(0, 0);
    Rect now = getBounds();
    if (now.width() >= want.x && now.height() >= want.y)
        return false;
    Point size(larger(now.width(), want.x), larger(now.height(), want.y));
    SetWindowPos(getHandle(), nullptr, 0, 0, size.x, size.y, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

// Big message box.

BigMessageBoxWindow::BigMessageBoxWindow(string const& title, string const& text) : message(withCrLf(text))
{
    setText(title);
    // The system's multi-line edit wraps long lines at the box's width and
    // brings its own selection keys and context menu. It is a child before
    // the box is created, so that its control is made once, with the text.
    edit = createTextEdit(true, true);
    edit->setWidthInChars(kBigColumns);
    edit->setHeightInLines(kBigLines);
    edit->setEditable(false);
    edit->setText(message);
    edit->setFont(getAnsiFixedFont());
    add(edit);
    create(nullptr);
}

void BigMessageBoxWindow::realize(IWindow*)
{
    static bool registered = false;
    createBox("dravenos_bigmbox", registered);
    add(toolbar);
    addStandardButton(kOk, "OK", true);
}

Point BigMessageBoxWindow::computeSize(int, int)
{
    Point e = edit->computeSize(0, 0);
    Point t = toolbar->computeSize(0, 0);
    int w = larger(e.x, t.x) + kBigMargins.left + kBigMargins.right;
    int h = kBigMargins.top + e.y + kBigMargins.top + t.y + kBigMargins.bottom;
    return clientAreaToFrame(Point(w, h));
}

void BigMessageBoxWindow::layout()
{
    Rect client = getClientAreaBounds();
    Rect area = client;
    area.narrow(kBigMargins);
    Point e = edit->computeSize(0, 0);
    e.x = e.x < area.width() ? e.x : atLeastZero(area.width());
    e.y = e.y < area.height() ? e.y : atLeastZero(area.height());
    Point t = toolbar->computeSize(0, 0);
    Reference<IBoundsContext> batch(createBoundsContext());
    edit->setBounds(batch, Rect(Point(kBigMargins.left, kBigMargins.top), e), 0);
    toolbar->setBounds(batch,
        Rect(Point(client.right - kBigMargins.right - t.x, client.bottom - kBigMargins.bottom - t.y), t), 0);
    batch = nullptr;
    edit->sendMessage(EM_SCROLLCARET, 0, 0);
}

void BigMessageBoxWindow::setMessage(string const& text)
{
    message = withCrLf(text);
    edit->setText(message);
    fit();
}

void BigMessageBoxWindow::doDpiChange()
{
    BoxWindow::doDpiChange();
    fit();
}

void BigMessageBoxWindow::fit()
{
    Point want = computeSize(0, 0);
    SetWindowPos(getHandle(), nullptr, 0, 0, want.x, want.y, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    layout();
}

// Factories.

MessageBoxWindow* createMessageBox(string const& title, string const& text)
{
    return new MessageBoxWindow(title, text, IMessageBox::kOk);
}

MessageBoxWindow* createQuestionBox(string const& title, string const& text)
{
    return new MessageBoxWindow(title, text, IMessageBox::kYes | IMessageBox::kNo);
}

MessageBoxWindow* createProgressBox(string const& title, string const& text)
{
    return new MessageBoxWindow(title, text, IMessageBox::kCancel);
}

BigMessageBoxWindow* createBigMessageBox(string const& title, string const& text)
{
    return new BigMessageBoxWindow(title, text);
}

namespace {

// The realized window holds itself until it is destroyed.
template <class Box> Box* showBox(Box* box, EventListener* listener)
{
    box->setListener(listener);
    box->show();
    return box;
}

}  // namespace

MessageBoxWindow* showMessageBox(string const& title, string const& text, EventListener* listener)
{
    return showBox(createMessageBox(title, text), listener);
}

MessageBoxWindow* showQuestionBox(string const& title, string const& text, EventListener* listener)
{
    return showBox(createQuestionBox(title, text), listener);
}

MessageBoxWindow* showProgressBox(string const& title, string const& text, EventListener* listener)
{
    return showBox(createProgressBox(title, text), listener);
}

BigMessageBoxWindow* showBigMessageBox(string const& title, string const& text)
{
    return showBox(createBigMessageBox(title, text), nullptr);
}
