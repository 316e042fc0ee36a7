// The process-wide window notifier and the events it carries most.
#pragma once

#include <windows.h>

#include "core/listener.h"

class IWindow;

// Listeners subscribe to (key, message, value); message 0 and value 0 match
// anything. Keys are compared by the address of their counted part.
class WindowNotifier {
public:
    virtual ~WindowNotifier();
    virtual void add(IBase* key, EventListener* listener, unsigned msg, int value);
    virtual void remove(IBase* key, EventListener* listener, unsigned msg, int value);
    virtual void removeAll(IBase* key);
    virtual void fire(IBase* key, unsigned msg, int value, IEvent* event);
    // As add, but the listener goes before those the key has: it hears the
    // message first (a dispatch under way does not visit it).
    void addFirst(IBase* key, EventListener* listener, unsigned msg, int value);

    WindowNotifier();
    WindowNotifier(WindowNotifier const&) = delete;
    WindowNotifier& operator=(WindowNotifier const&) = delete;
    struct Impl;

private:
    void insert(IBase* key, EventListener* listener, unsigned msg, int value, bool first);

    Impl* impl;
};

WindowNotifier* getWindowNotifier();

// Destruction (2), WM_NOTIFY (78), WM_COMMAND (273) and widget codes.
class WindowEvent : public IEvent {
public:
    virtual IWindow* getWindow() = 0;
    virtual int getValue() = 0;
    virtual int getControlId() = 0;
    virtual LPARAM getData() = 0;
    virtual LRESULT getResult() = 0;
    virtual void setData(LPARAM data) = 0;
    virtual void setControlId(int id) = 0;
    virtual void setResult(LRESULT result) = 0;
};

WindowEvent* createWindowEvent(IWindow* window, unsigned code, int value);

// A window message turned into an event: a null window sends its wParam and
// lParam, a character report the character and the key data. The message
// number is as wide as a WPARAM because socket notifications carry the
// socket handle there.
class MsgEvent : public IEvent {
public:
    virtual IBase* getSource() = 0;
    virtual WPARAM getMsg() = 0;
    virtual LPARAM getParam() = 0;
};

MsgEvent* createMsgEvent(IBase* source, WPARAM msg, LPARAM param);
