// Helpers for the value view tests: a small convertor with a notifier, a
// form row laid out on the test host, and typing into the focused input.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include "core/convert/convertor.h"
#include "qaw/view/view.h"
#include "tests/qaw/widget_fixture.h"

// A u32 of one to three decimal digits, so texts are easy to make valid or
// not; fire() plays a convertor whose texts change by themselves.
class DigitsConvertor : public IConvertor {
public:
    string toString(void const* value) override
    {
        char buf[16];
        wsprintfA(buf, "%u", *static_cast<uint32_t const*>(value));
        return string(buf);
    }
    void fromString(void* value, string const& text) override
    {
        *static_cast<uint32_t*>(value) = static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 10));
    }
    bool isValid(string const& text) override
    {
        if (text.length() == 0 || text.length() > 3)
            return false;
        for (unsigned i = 0; i < text.length(); ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
        }
        return true;
    }
    bool isSet(void const*) override { return true; }
    void clear(void* value) override { *static_cast<uint32_t*>(value) = 0; }
    string getDescription() override { return "small number"; }
    INotifier* getNotifier() override { return withNotifier ? notifier.get() : nullptr; }
    bool less(void const* a, void const* b) override
    {
        return *static_cast<uint32_t const*>(a) < *static_cast<uint32_t const*>(b);
    }
    string getExtraText(string const& text) override { return "extra " + text; }

    void fire()
    {
        Reference<IEvent> e = createWidgetEvent(this);
        notifier->notify(e);
    }

    bool withNotifier = true;
    // Counted on its own, as views may hold it.
    Reference<Notifier> notifier = new Notifier;
};

inline Color red() { return Color(255, 0, 0); }
inline Color blue() { return Color(0, 0, 255); }
inline Color normalText() { return SysColor(COLOR_WINDOWTEXT); }
inline Color greyText() { return SysColor(COLOR_GRAYTEXT); }

struct ViewTest : WidgetTest {
    // Places the view's caption and input in one row of the host; answers
    // the input window.
    IWindow* place(IView* view, int y = 10)
    {
        IWindow* label = view->createLabel();
        if (label)
            host(label, Rect(10, y, 110, y + 24));
        IWindow* input = view->createWindow(label);
        if (input && !isFullRowMarker(input))
            host(input, Rect(120, y, 320, y + 24));
        return input;
    }
    void type(char const* s)
    {
        for (; *s; ++s)
            top->sendMessage(WM_CHAR, static_cast<unsigned char>(*s), 1);
    }
    void key(int vk, bool shift = false, bool ctrl = false)
    {
        setKeys(shift, ctrl);
        top->sendMessage(WM_KEYDOWN, vk, 1);
        top->sendMessage(WM_KEYUP, vk, 0xC0000001);
        setKeys(false, false);
    }
    void TearDown() override
    {
        setKeys(false, false);
        WidgetTest::TearDown();
    }
};
