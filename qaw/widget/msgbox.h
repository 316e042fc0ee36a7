// The toolkit's own message, question and progress boxes: top-level windows
// with a text and a row of buttons. While one shows, the main window is
// disabled; a button closes the box first and then tells its listener.
#pragma once

#include "core/listener.h"
#include "core/string.h"
#include "core/vector.h"
#include "qaw/window/window.h"

class ITextEdit;
class Label;
class Toolbar;

// What a box's listeners receive: 1 for "OK", "Cancel" and "Yes", 0 for
// "No"; for a caller's button, its index among the caller's buttons.
class AnswerEvent : public IEvent {
public:
    explicit AnswerEvent(int value) : value(value) {}
    int getValue() const { return value; }
    bool getAnswer() const { return value != 0; }

private:
    int value;
};

class IMessageBox : public IWindow {
public:
    // Standard buttons; the bit is also the button's id.
    enum : unsigned { kOk = 1, kCancel = 2, kYes = 4, kNo = 8 };
    // Caller's buttons take ids from here on.
    static const int kFirstCallerId = 16;

    // Counted; replaces the previous one.
    virtual void setListener(EventListener* listener) = 0;
    virtual void setMessage(string const& text) = 0;
    // A button of the caller's, left of the standard ones.
    virtual void addButton(EventListener* listener, string const& text) = 0;
    // A small gap in the right-hand group.
    virtual void addSeparator() = 0;
    virtual void show() = 0;
    // Destroys the window.
    virtual void close() = 0;

    void addSpacer() { addSeparator(); }
};

// What both box kinds share: the buttons, the answer, the main window
// disabled while shown.
class BoxWindow : public IMessageBox {
public:
    bool onMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void setListener(EventListener* listener) override;
    void addButton(EventListener* listener, string const& text) override;
    void addSeparator() override;
    void show() override;
    void close() override;

    Toolbar* getToolbar() { return toolbar; }

protected:
    BoxWindow();
    ~BoxWindow() override;
    // Registers the class once and creates the captioned top-level window.
    void createBox(char const* className, bool& registered);
    // A button of the right-hand group that answers through the listener.
    void addStandardButton(unsigned id, char const* text, bool visible);
    // Sizes the box for its content after a change.
    virtual void fit() = 0;
    virtual bool focusOnShow() { return true; }

    Reference<Toolbar> toolbar;

private:
    void onClick(IEvent* event);

    Reference<EventListener> listener;
    vector<Reference<EventListener>> extraListeners;
    Reference<EventListener> click;
};

class MessageBoxWindow : public BoxWindow {
public:
    MessageBoxWindow(string const& title, string const& text, unsigned buttons);
    void realize(IWindow* parent) override;
    void layout() override;
    Point computeSize(int width, int height) override;
    void setMessage(string const& text) override;

    string const& getMessage() const { return message; }

private:
    void fit() override;
    // Grows the box in place when its content wants more room; true when it
    // did.
    bool grow();

    string message;
    unsigned buttons;
    Reference<Label> label;
};

// A long text in a read-only, scrollable box of 80 by 30 fixed-width
// characters, wrapped at its width, with "OK".
class BigMessageBoxWindow : public BoxWindow {
public:
    BigMessageBoxWindow(string const& title, string const& text);
    void realize(IWindow* parent) override;
    void layout() override;
    Point computeSize(int width, int height) override;
    void setMessage(string const& text) override;

    // Its text's font is re-made at the new DPI; the box fits it again.
    void doDpiChange() override;

    // With CRLF line ends.
    string const& getMessage() const { return message; }
    ITextEdit* getEdit() { return edit; }

private:
    void fit() override;
    bool focusOnShow() override { return false; }

    string message;
    Reference<ITextEdit> edit;
};

// A carriage return before every line feed that lacks one.
string withCrLf(string const& text);

MessageBoxWindow* createMessageBox(string const& title, string const& text);
MessageBoxWindow* createQuestionBox(string const& title, string const& text);
// The caller replaces the text with setMessage as work goes on and closes
// the box when done; "Cancel" answers 1.
MessageBoxWindow* createProgressBox(string const& title, string const& text);
MessageBoxWindow* showMessageBox(string const& title, string const& text, EventListener* listener);
MessageBoxWindow* showQuestionBox(string const& title, string const& text, EventListener* listener);
MessageBoxWindow* showProgressBox(string const& title, string const& text, EventListener* listener);
BigMessageBoxWindow* createBigMessageBox(string const& title, string const& text);
// Shown at once, without a listener.
BigMessageBoxWindow* showBigMessageBox(string const& title, string const& text);
