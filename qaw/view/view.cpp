/*
 * Holds what the field views share: caption states and colours, listeners, and the counts behind
 * enabling and showing. attachCaption() gives a view an index into its caption's state list;
 * setState() writes there, and the colour, isModified() and isValid() are worked out from it. A
 * base view without a caption therefore reports itself unmodified and valid. Enabling and showing
 * are counted, so each disable() or hide() needs its counterpart, and windows switch only when the
 * count crosses its limit. adoptInput() brings a window made later into line with those counts.
 */
#include "qaw/view/view.h"

#include <stdint.h>
#include <windows.h>

#include "core/fatal.h"
#include "qaw/widget/widget.h"
#include "core/provider.h"
#include "qaw/window/window.h"

// Typed but uncommitted input survives an update; only an unmodified view is read again from its
// value.
void IView::update()
{
    if (!isModified())
        load();
}

// The value 4 only serves as a mark and must never be used as a window, so callers test for it
// before any call.
IWindow* fullRowMarker() { return reinterpret_cast<IWindow*>(uintptr_t(4)); }

bool isFullRowMarker(IWindow* window) { return reinterpret_cast<uintptr_t>(window) == 4; }

// Caption states.

void CaptionStates::enable(bool& recolour) { recolour = ++count == 0; }

// With two enabled views the count is 1: the first disable() gives 0 and the caption keeps its
// colour, the second gives -1 and asks for grey.
void CaptionStates::disable(bool& recolour) { recolour = count-- == 0; }

unsigned CaptionStates::addView()
{
    ++count;
    states.push_back(kViewUnchanged);
    return states.size() - 1;
}

namespace {
constexpr AssertPoint kSetStateIndex {"qaw/view", 238};
constexpr AssertPoint kModifiedIndex {"qaw/view", 247};
constexpr AssertPoint kInvalidIndex {"qaw/view", 253};
constexpr AssertPoint kUntouchedIndex {"qaw/view", 258};
}  // namespace

unsigned CaptionStates::stateAt(unsigned index, AssertPoint const& point) const
{
    if (index >= states.size())
        assertFailed(point);
    return states[index];
}

bool CaptionStates::setState(unsigned index, unsigned state)
{
    if (index >= states.size())
        assertFailed(kSetStateIndex);
    if (states[index] == state)
        return false;
    states[index] = state;
    return true;
}

// One count covers the views on a caption, so while the caption is disabled none of them counts as
// modified, whatever its state.
bool CaptionStates::isModified(unsigned index) const
{
    unsigned s = stateAt(index, kModifiedIndex);
    return (s == kViewChanged || s == kViewChangedInvalid || s == kViewChangedByProgram) && isEnabled();
}

bool CaptionStates::isInvalid(unsigned index) const
{
    unsigned s = stateAt(index, kInvalidIndex);
    return s == kViewChangedInvalid || s == kViewInvalid;
}

// kViewChangedByProgram is both modified and untouched: a commit stores it, yet a reload may still
// replace it.
bool CaptionStates::isUntouched(unsigned index) const
{
    unsigned s = stateAt(index, kUntouchedIndex);
    return s == kViewUnchanged || s == kViewInvalid || s == kViewChangedByProgram;
}

// Grey wins over the states, and one red view outweighs the blue ones: kViewChanged beside
// kViewInvalid gives red.
Color CaptionStates::color() const
{
    if (count < 0)
        return SysColor(COLOR_GRAYTEXT);
    bool red = false;
    bool blue = false;
    for (unsigned s : states) {
        if (s == kViewChangedInvalid || s == kViewInvalid)
            red = true;
        else if (s == kViewChanged || s == kViewChangedByProgram)
            blue = true;
    }
    if (red)
        return Color(255, 0, 0);
    if (blue)
        return Color(0, 0, 255);
    return SysColor(COLOR_WINDOWTEXT);
}

void ViewCaption::enable()
{
    bool recolourNow;
    states.enable(recolourNow);
    if (recolourNow)
        recolour();
}

void ViewCaption::disable()
{
    bool recolourNow;
    states.disable(recolourNow);
    if (recolourNow)
        recolour();
}

unsigned ViewCaption::addView()
{
    bool wasEnabled = states.isEnabled();
    unsigned index = states.addView();
    // The first view lifts the caption out of grey.
    if (!wasEnabled && states.isEnabled())
        recolour();
    return index;
}

// While the caption is disabled the state is only kept; the enable() that lifts the grey recolours
// and shows it.
void ViewCaption::setState(unsigned index, unsigned state)
{
    if (states.setState(index, state) && states.isEnabled())
        recolour();
}

// The caption pane.

ViewLabel::ViewLabel(string const& name) : Label(name + ":", false) {}

void* ViewLabel::cast(unsigned id)
{
    if (id == iid::ValueViewPart)
        return static_cast<IViewLabel*>(this);
    return Label::cast(id);
}

void ViewLabel::applyColor(Color const& c) { setForeground(c); }

ViewLabel* createViewLabel(string const& name) { return new ViewLabel(name); }

namespace {

// A plain label or static text used as a caption.
class StaticCaption : public ViewCaption {
public:
    explicit StaticCaption(IStatic* target) : target(target) {}
    void* cast(unsigned id) override
    {
        if (id == iid::ValueViewPart)
            return static_cast<IViewLabel*>(this);
        return target->cast(id);
    }

protected:
    void applyColor(Color const& c) override { target->setForeground(c); }

private:
    Reference<IStatic> target;
};

}  // namespace

// The marker is ruled out before any query, since it points at no object. A static text gets a new
// StaticCaption on each call, so two views given the same text share neither states nor the enable
// count.
IViewLabel* findViewLabel(IWindow* parent, bool staticToo)
{
    if (!parent || isFullRowMarker(parent))
        return nullptr;
    if (IViewLabel* own = queryInterface<IViewLabel>(parent, iid::ValueViewPart))
        return own;
    if (!staticToo)
        return nullptr;
    if (IStatic* text = queryInterface<IStatic>(parent, iid::Static))
        return new StaticCaption(text);
    return nullptr;
}

// "Port" and "number" give the title "Wrong Port" and the text "Error in Port - number expected!".
void viewErrorTexts(string const& name, string const& description, string& title, string& text)
{
    title = "Wrong " + name;
    text = "Error in " + name + " - " + description + " expected!";
}

// The view base.

ViewBase::ViewBase(string const& name) : name(name) {}

ViewBase::~ViewBase() {}

void ViewBase::addListener(EventListener* l)
{
    if (l)
        listeners.push_back(l);
}

void ViewBase::removeListener(EventListener* l)
{
    for (unsigned i = 0; i < listeners.size(); ++i) {
        if (listeners[i].get() == l) {
            listeners.erase(listeners.begin() + i);
            return;
        }
    }
}

bool ViewBase::hasListeners() const { return !listeners.empty(); }

void ViewBase::publish()
{
    if (listeners.empty())
        return;
    // Comes before the event, so listeners that call getValue() see the present input.
    readWindow();
    Reference<IEvent> event = createEvent();
    // A copy: a listener may add or remove listeners meanwhile.
    vector<Reference<EventListener>> current = listeners;
    // The copy keeps its listeners referenced, so one that is removed during this loop is still
    // called this time.
    for (unsigned i = 0; i < current.size(); ++i)
        current[i]->invoke(event);
}

IWindow* ViewBase::createLabel()
{
    if (name.length() == 0)
        return nullptr;
    return createViewLabel(name);
}

bool ViewBase::attachCaption(IWindow* parent, bool staticToo)
{
    caption = findViewLabel(parent, staticToo);
    if (!caption)
        return false;
    captionWindow = parent;
    // addView() counts the view as enabled; an enableCount of -2 is then made good by two
    // disable() calls, so that later enable() calls balance.
    index = caption->addView();
    // A view created disabled registers as such.
    for (int i = enableCount; i < 0; ++i)
        caption->disable();
    return true;
}

void ViewBase::adoptInput(IWindow* window)
{
    input = window;
    if (!window)
        return;
    // Through the hooks: a wrapper switches only the parts it owns.
    if (enableCount < 0)
        enableWindows(false);
    if (showCount < 1)
        showWindows(false);
}

void ViewBase::setState(unsigned state)
{
    if (caption)
        caption->setState(index, state);
}

// A refused view is reloaded here, so its typed input gives way to the stored value.
bool ViewBase::mayStore()
{
    if (isEnabled() && isVisible())
        return true;
    load();
    return false;
}

bool ViewBase::captionModified() { return caption && caption->isModified(index); }

bool ViewBase::captionInvalid() { return caption && caption->isInvalid(index); }

bool ViewBase::captionUntouched() { return !caption || caption->isUntouched(index); }

bool ViewBase::isModified() { return captionModified(); }

bool ViewBase::isValid() { return !captionInvalid(); }

void ViewBase::enable()
{
    if (caption)
        caption->enable();
    if (enableCount++ == -1)
        enableWindows(true);
}

void ViewBase::disable()
{
    if (caption)
        caption->disable();
    if (enableCount-- == 0)
        enableWindows(false);
}

void ViewBase::enableWindows(bool on)
{
    if (input)
        input->setEnabled(on);
}

void ViewBase::show()
{
    if (showCount++ == 0)
        showWindows(true);
}

void ViewBase::hide()
{
    if (showCount-- == 1)
        showWindows(false);
}

// The caption's window goes along, so a hidden row leaves no label behind.
void ViewBase::showWindows(bool on)
{
    if (captionWindow)
        captionWindow->setVisible(on);
    if (input)
        input->setVisible(on);
}

bool ViewBase::isVisible()
{
    if (input)
        return input->isVisible();
    return showCount > 0;
}
