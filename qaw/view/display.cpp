// Read-only displays, the pair view and the label-above views.
#include <windows.h>

#include "core/convert/convertor.h"
#include "core/convert/text.h"
#include "core/listener.h"
#include "qaw/gdi/resources.h"
#include "qaw/panes/panes.h"
#include "qaw/view/composite.h"
#include "qaw/view/textview.h"
#include "qaw/view/view.h"
#include "qaw/widget/label.h"
#include "qaw/widget/textedit.h"

namespace {

// The system edit breaks lines only at CR LF: a bare LF gets its CR.
string withCarriageReturns(string const& text)
{
    string out;
    for (unsigned i = 0; i < text.size(); ++i) {
        // The test looks at the source text, not at `out`, so each bare LF gets one CR: "a\n\nb"
        // becomes "a\r\n\r\nb", while "a\r\nb" passes unchanged. The check for i == 0 keeps a
        // leading LF from reading before the start.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

// Selects what load shows: the value as it is, the value only if set, the value as a state byte
// directs, or the value with a sample added to the history.
enum class DisplayKind { Plain, Optional, State, ValueText };

// The display's tooltip line from its own text. The display holds this, so
// it points back at the display without a count, and never at the view.
class DisplayTooltip : public ITooltipProvider {
public:
    DisplayTooltip(IConvertor* convertor, IWindow* display) : convertor(convertor), display(display) {}
    // Works from the text on display, so the tooltip describes what the user sees even if the
    // value has changed since the last load.
    string getTooltipText() override { return convertor->getExtraText(display->getText()); }

private:
    Reference<IConvertor> convertor;
    IWindow* display;
};

// One class for the read-only kinds. Data flows only from the value to the window, in load; store
// is empty, and the view reports itself as unmodified, valid and enabled whatever the form does.
class DisplayView : public ViewBase {
public:
    DisplayView(DisplayKind kind, string const& name, void* value, IConvertor* convertor, unsigned width,
        unsigned lines)
        : ViewBase(name), kind(kind), value(value), convertor(convertor), width(width), lines(lines)
    {
        // Only the listener is kept: a convertor may hold its notifier as a
        // member, so the view asks for it again when it goes.
        if (INotifier* n = convertor ? convertor->getNotifier() : nullptr) {
            notifierListener = newMemberListener(this, &DisplayView::onConvertorChange);
            n->addListener(notifierListener);
        }
    }
    ~DisplayView() override
    {
        if (notifierListener) {
            if (INotifier* n = convertor->getNotifier())
                n->removeListener(notifierListener);
        }
    }

    // Given by the three-state and value-text kinds.
    unsigned char* state = nullptr;
    bool setTest = false;
    // The multi-line display writes in the fixed-width font.
    bool fixedFont = false;

    // Builds the window ahead of createWindow, so `display` is already set when the row is laid
    // out. That is why this kind needs valueTextGiven to tell whether its window has been handed
    // out, and why load can add samples before then.
    void makeValueText(ValueTextParams const& p)
    {
        display = createValueText(
            string(), static_cast<int>(width), p.offset, p.maximum, p.thresholds, p.levelNames, p.colors);
    }

    IWindow* createLabel() override
    {
        // Without a name the display itself takes the caption's place. The later createWindow call
        // then finds it already handed out and returns null, so the window is not placed twice.
        if (name.empty())
            return createWindow(nullptr);
        captionWindow = ::createLabel(name + ":", false);
        return captionWindow;
    }

    IWindow* createWindow(IWindow*) override
    {
        if (kind == DisplayKind::ValueText) {
            if (valueTextGiven)
                return nullptr;
            valueTextGiven = true;
            return adopt(display);
        }
        if (display)
            return nullptr;
        // Up to one line is a static box; from two lines on it is a text edit made read-only. A
        // width of 0 leaves the edit's own width.
        if (lines < 2) {
            StaticBox* box = createStaticBox(string(), width);
            display = box;
            box->setTooltipProvider(new DisplayTooltip(convertor, box));
        } else {
            ITextEdit* edit = createTextEdit(true, false);
            display = edit;
            edit->setEditable(false);
            edit->setTooltipProvider(new DisplayTooltip(convertor, edit));
            if (width != 0)
                edit->setWidthInChars(static_cast<int>(width));
            if (lines != 0)
                edit->setHeightInLines(static_cast<int>(lines));
            if (fixedFont)
                edit->setFont(getAnsiFixedFont());
        }
        return adopt(display);
    }

    void load() override
    {
        // Without a window there is nothing to fill, and the notifier may call before createWindow
        // has run.
        if (!display)
            return;
        string text;
        switch (kind) {
        case DisplayKind::Plain:
            text = withCarriageReturns(convertor->toString(value));
            break;
        case DisplayKind::Optional:
            // An unset value leaves `text` empty, which also wipes what an earlier load had shown.
            if (convertor->isSet(value))
                text = convertor->toString(value);
            break;
        case DisplayKind::State:
            // State 0 shows an empty text and leaves the colour alone; 1 shows the value in black,
            // 2 the same text in the button shadow colour. The colour is set on each load because
            // the state may have changed between them.
            if (*state != 0)
                text = convertor->toString(value);
            if (*state == 1 || *state == 2) {
                IStatic* s = queryInterface<IStatic>(display, iid::Static);
                if (s)
                    s->setForeground(*state == 1 ? Color(0, 0, 0) : SysColor(COLOR_BTNSHADOW));
            }
            break;
        case DisplayKind::ValueText: {
            text = convertor->toString(value);
            // An unset value is sampled as 0xFFFFFFFF, which becomes -1 as an int and marks the
            // gap. Without setTest the value's own 32 bits go in, so `value` must point to at
            // least four readable bytes.
            bool unset = setTest && !convertor->isSet(value);
            uint32_t sample = unset ? 0xFFFFFFFFu : *static_cast<uint32_t const*>(value);
            // The cast relies on makeValueText having created the display for this kind. Each load
            // adds one sample, so the history advances with the loads and not with changes of the
            // value.
            static_cast<ValueText*>(display.get())->addSample(static_cast<int>(sample));
            break;
        }
        }
        display->setText(text);
        publish();
    }

    void store() override {}
    bool isModified() override { return false; }
    void enable() override {}
    void disable() override {}
    bool isEnabled() override { return true; }
    bool isValid() override { return true; }
    // Hands out the record's own storage, since the view keeps no edited copy.
    void* getValue() override { return value; }

    // The display stands in for a text edit.
    void* cast(unsigned id) override
    {
        if (id == iid::TextEdit)
            return display.get();
        if (id == iid::Window)
            return display ? display->cast(iid::Window) : nullptr;
        return nullptr;
    }

private:
    // For the value-text kind this reload adds a sample too.
    void onConvertorChange(IEvent*) { load(); }

    // The display keeps the row's show count from before it existed.
    IWindow* adopt(IWindow* w)
    {
        adoptInput(w);
        return w;
    }

    DisplayKind kind;
    void* value;
    Reference<IConvertor> convertor;
    unsigned width;
    unsigned lines;
    Reference<IWindow> display;
    Reference<EventListener> notifierListener;
    bool valueTextGiven = false;
};

// Forwards to both views and owns only the caption, the pane and the joining text. The pair is
// modified if either part is, but valid, enabled or visible only if both are.
class PairView : public IView {
public:
    PairView(string const& name, IView* first, IView* second, char const* joiner, int layout)
        : name(name), first(first), second(second), joiner(joiner ? joiner : ""), layout(layout)
    {
    }

    IWindow* createLabel() override
    {
        // With no name the first view's caption heads the row; `caption` then stays null and
        // showing or hiding it is left to that view.
        if (name.empty())
            return first->createLabel();
        caption = createViewLabel(name);
        return caption;
    }
    IWindow* createWindow(IWindow* parent) override
    {
        if (layout == 0)
            pane = createBalancedPane(2);
        else
            pane = createFlowPane(2, layout < 0, false);
        // The order of adding is the order on the row: first part, joiner, second part. A part
        // that gives no window or a full-row marker is left out, but the joiner is still added.
        addPart(first->createWindow(parent));
        pane->add(::createLabel(joiner, false));
        addPart(second->createWindow(parent));
        return pane;
    }
    void load() override
    {
        first->load();
        second->load();
    }
    void store() override
    {
        first->store();
        second->store();
    }
    void enable() override
    {
        first->enable();
        second->enable();
    }
    void disable() override
    {
        first->disable();
        second->disable();
    }
    bool isModified() override { return first->isModified() || second->isModified(); }
    bool isValid() override { return first->isValid() && second->isValid(); }
    bool isEnabled() override { return first->isEnabled() && second->isEnabled(); }
    bool isVisible() override { return first->isVisible() && second->isVisible(); }
    void getError(string& title, string& text) override
    {
        // If both parts are invalid the first one's error is reported; the second is asked only
        // once the first is valid.
        if (!first->isValid())
            first->getError(title, text);
        else
            second->getError(title, text);
    }
    void show() override
    {
        // Only the step between 0 and 1 touches the windows. After two hides the count goes 1, 0,
        // -1; one show brings it to 0 and changes nothing, the next to 1 and shows them. The parts
        // get every call because they keep their own state.
        if (++shown == 1)
            setShown(true);
        first->show();
        second->show();
    }
    void hide() override
    {
        if (--shown == 0)
            setShown(false);
        first->hide();
        second->hide();
    }

private:
    void addPart(IWindow* w)
    {
        if (w && !isFullRowMarker(w))
            pane->add(w);
    }
    void setShown(bool on)
    {
        if (caption)
            caption->setVisible(on);
        if (pane)
            pane->setVisible(on);
    }

    string name;
    Reference<IView> first;
    Reference<IView> second;
    string joiner;
    int layout;  // 0 balanced, 1 flow, -1 flow with its flag set
    Reference<IWindow> caption;
    Reference<IWindow> pane;
    int shown = 1;
};

// The caption goes above the inner view's window; both fill a whole row.
class LabelAboveView : public IView {
public:
    LabelAboveView(string const& name, IView* inner) : name(name), inner(inner) {}

    // Builds the whole row here, caption on top and inner window in the centre, and returns it in
    // place of a caption. createWindow then answers only the full-row marker, so createLabel has
    // to be called for the inner window to exist.
    IWindow* createLabel() override
    {
        SurroundedPane* surround = createSurroundedPane(6, 0);
        pane = surround;
        Label* label = ::createLabel(name + ":", true);
        surround->setTop(label);
        IWindow* w = inner->createWindow(label);
        if (w && !isFullRowMarker(w))
            surround->setCenter(w);
        return pane;
    }
    IWindow* createWindow(IWindow*) override { return fullRowMarker(); }
    void load() override { inner->load(); }
    void store() override { inner->store(); }
    bool isModified() override { return inner->isModified(); }
    void enable() override { inner->enable(); }
    void disable() override { inner->disable(); }
    bool isEnabled() override { return inner->isEnabled(); }
    void show() override { inner->show(); }
    void hide() override { inner->hide(); }
    bool isVisible() override { return inner->isVisible(); }
    bool isValid() override { return inner->isValid(); }
    void getError(string& title, string& text) override { inner->getError(title, text); }

private:
    string name;
    Reference<IView> inner;
    Reference<IWindow> pane;
};

}  // namespace

IView* windowView(string const& name, void* value, IConvertor* convertor, unsigned width, unsigned lines)
{
    return new DisplayView(DisplayKind::Plain, name, value, convertor, width, lines);
}

IView* optionalDisplayView(string const& name, void* value, IConvertor* convertor, unsigned width)
{
    return new DisplayView(DisplayKind::Optional, name, value, convertor, width, 1);
}

IView* stateDisplayView(string const& name, unsigned char* state, void* value, IConvertor* convertor)
{
    DisplayView* v = new DisplayView(DisplayKind::State, name, value, convertor, 0, 1);
    // load reads through this pointer, so it must be set before the first load and stay valid as
    // long as the view.
    v->state = state;
    return v;
}

IView* valueTextView(string const& name, void* value, IConvertor* convertor, bool setTest, unsigned width,
    ValueTextParams const& params)
{
    DisplayView* v = new DisplayView(DisplayKind::ValueText, name, value, convertor, width, 1);
    v->setTest = setTest;
    // Has to come before the view is placed, because createWindow only hands out this kind's
    // window and never builds it.
    v->makeValueText(params);
    return v;
}

IView* pairView(string const& name, IView* first, IView* second, char const* joiner)
{
    return new PairView(name, first, second, joiner, 0);
}

IView* pairView(string const& name, IView* first, IView* second, char const* joiner, bool flowFlag)
{
    return new PairView(name, first, second, joiner, flowFlag ? -1 : 1);
}

IView* multilineTextView(string const& name, string* value)
{
    return new LabelAboveView(name, textView(name, value, textConvertor(0, 0xFFFFFFFF, 0), 20, 10));
}

IView* multilineDisplayView(string const& name, string* value)
{
    // Ten lines take the text edit branch of createWindow, not the static box.
    return new LabelAboveView(name, windowView(name, value, textConvertor(0, 0xFFFFFFFF, 0), 20, 10));
}

IView* packetView(string const& name, void* value, IConvertor* convertor)
{
    DisplayView* display = new DisplayView(DisplayKind::Plain, name, value, convertor, 73, 20);
    // Read only while createWindow builds the edit, so it is set before the view is handed on.
    display->fixedFont = true;
    // The wrapper's reference is what keeps the new display alive.
    return new LabelAboveView(name, display);
}
