#include "qaw/widget/msgbox.h"

#include <windows.h>

#include "qaw/widget/label.h"
#include "qaw/widget/toolbar.h"
#include "qaw/window/bounds.h"
#include "qaw/window/loop.h"

namespace {

// Plain pixels: the box keeps these at every DPI.
const Insets kMargins(12, 12, 5, 5);
const int kLabelExtra = 12;
char const kClassName[] = "dravenos_mbox";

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

int atLeastZero(int v) { return v > 0 ? v : 0; }

}  // namespace

MessageBoxWindow::MessageBoxWindow(string const& title, string const& text, unsigned buttons)
    : message(text), buttons(buttons)
{
    click = newMemberListener(this, &MessageBoxWindow::onClick);
    setText(title);
    create(nullptr);
}

MessageBoxWindow::~MessageBoxWindow() {}

void MessageBoxWindow::realize(IWindow*)
{
    static bool registered = false;
    if (!registered) {
        registered = true;
        createWindowClass(kClassName, 0, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), nullptr, 0, 0);
    }
    // A caption without a system menu or close box: only the buttons close it.
    createWindow(nullptr, kClassName, WS_POPUP | WS_CLIPCHILDREN | WS_CAPTION, 0, nullptr);
    label = createLabel(message, false);
    add(label);
    toolbar = createToolbar(false);
    add(toolbar);
    for (StandardButton const& b : kStandard) {
        toolbar->addRightButton(int(b.id), b.text, nullptr, string());
        toolbar->setButtonListener(int(b.id), click);
        toolbar->setButtonVisible(int(b.id), (buttons & b.id) != 0);
    }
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
    int w = (l.x + kLabelExtra > t.x ? l.x + kLabelExtra : t.x) + kMargins.left + kMargins.right;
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

void MessageBoxWindow::setListener(EventListener* l) { listener = l; }

void MessageBoxWindow::setMessage(string const& text)
{
    message = text;
    label->setText(text);
    fit();
}

void MessageBoxWindow::fit()
{
    // A box grows in place to fit a longer text or a new button, but never
    // shrinks: a progress text that shortens must not make it jump.
    Point want = computeSize(0, 0);
    Rect now = getBounds();
    if (now.width() < want.x || now.height() < want.y) {
        Point size(
            now.width() > want.x ? now.width() : want.x, now.height() > want.y ? now.height() : want.y);
        SetWindowPos(getHandle(), nullptr, 0, 0, size.x, size.y, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    layout();
    invalidate(true);
}

void MessageBoxWindow::addButton(EventListener* l, string const& text)
{
    int id = kFirstCallerId + int(extraListeners.size());
    toolbar->addButton(id, text, nullptr, string());
    toolbar->setButtonListener(id, click);
    extraListeners.push_back(Reference<EventListener>(l));
    fit();
}

void MessageBoxWindow::addSeparator()
{
    toolbar->addRightGap(-1);
    fit();
}

void MessageBoxWindow::show()
{
    IWindow* main = getMainWindow();
    if (main)
        main->setEnabled(false);
    // Ends a capture held elsewhere, which would keep the mouse from the box.
    captureCursor();
    releaseCursor();
    Point size = computeSize(0, 0);
    centerWindow(this, size.x, size.y, main);
    setVisible(true);
    requestFocus();
    update();
    SetActiveWindow(getHandle());
}

void MessageBoxWindow::close() { destroy(); }

bool MessageBoxWindow::onMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (msg) {
    case WM_DESTROY:
        if (IWindow* main = getMainWindow()) {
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

void MessageBoxWindow::onClick(IEvent* event)
{
    int id = static_cast<ToolbarEvent*>(event)->getButtonId();
    Reference<IBase> self(this);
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

namespace {

MessageBoxWindow* showBox(MessageBoxWindow* box, EventListener* listener)
{
    // The realized window holds itself until it is destroyed.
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
