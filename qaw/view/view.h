// Value views: one typed field of a form. A view points at a record member it
// does not own, makes a caption and an input window for its row, copies the
// member into the input (load), checks the input, and writes it back (store)
// only when the form commits.
//
// Caption states, one per view registered with a caption:
//   0 unchanged and valid      1 changed by the user, valid
//   2 changed, invalid         3 unchanged but invalid      4 changed by us
// The caption is grey while every view on it is disabled, else red when any
// state is 2 or 3, blue when any is 1 or 4, else the window text colour.
//
// Enable and show are counted: n disables need n enables, n hides n shows.
//
// Store writes the record only while the view is enabled and visible;
// otherwise it reloads, so a hidden or disabled row shows the record's value
// again and never overwrites it. Views whose value has an "unset" form (the
// "Not" flag, defaultable and unsetable values, lists) differ where their
// headers say: disabled, they store that unset form, because a disabled row
// there means the field does not apply.
#pragma once

#include "core/base.h"
#include "core/geometry.h"
#include "core/listener.h"
#include "core/string.h"
#include "core/vector.h"
#include "qaw/widget/label.h"
#include "core/value.h"

class IWindow;

// Caption states.
enum : unsigned {
    kViewUnchanged = 0,
    kViewChanged = 1,
    kViewChangedInvalid = 2,
    kViewInvalid = 3,
    kViewChangedByProgram = 4,
};

// A form field. Slot order is part of the interface: views override by it.
class IView : public IValue {
public:
    IView() {}
    ~IView() override {}

    // The caption window of the row, or null when the view has none.
    virtual IWindow* createLabel() = 0;
    // The input window; parent is the window createLabel returned (null when
    // none). May answer fullRowMarker(): the caption already holds the input.
    virtual IWindow* createWindow(IWindow* parent) = 0;
    // Record -> input; never writes the record; clears the modified mark.
    virtual void load() = 0;
    // Input -> record (only while enabled and visible; else load). Does not
    // validate: the form does that first.
    virtual void store() = 0;
    // load, unless the user has changed the input.
    virtual void update();
    // Input -> the working value others read through getValue.
    virtual void readWindow() {}
    virtual bool isModified() = 0;
    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual bool isEnabled() = 0;
    virtual void show() {}
    virtual void hide() {}
    virtual bool isVisible() = 0;
    virtual bool isValid() = 0;
    // The error a form shows for this view; usually focuses its input. A
    // view that cannot be invalid leaves both texts as they are.
    virtual void getError(string& title, string& text) {}
    // Starts completing an invalid input in the background (a host-name
    // look-up); true while one runs. `done` is invoked when it ends.
    virtual bool startAsyncCheck(EventListener* done) { return false; }
    virtual void cancelAsyncCheck() {}
};

// What createWindow answers when the caption is the whole row. Never
// dereferenced.
IWindow* fullRowMarker();
bool isFullRowMarker(IWindow* window);

// The caption side of a form row (iid::ValueViewPart). Counted: a caption is
// enabled (count >= 0) while any view registered with it is.
class IViewLabel : public virtual IBase {
public:
    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual bool isEnabled() = 0;
    // Registers one more view; answers its state index.
    virtual unsigned addView() = 0;
    virtual void setState(unsigned index, unsigned state) = 0;
    // State 1, 2 or 4 on an enabled caption.
    virtual bool isModified(unsigned index) = 0;
    // State 2 or 3.
    virtual bool isInvalid(unsigned index) = 0;
    // State 0, 3 or 4.
    virtual bool isUntouched(unsigned index) = 0;
    ~IViewLabel() override {}
};

// The states and count of one caption, and the colour they give. An index
// past the registered views is an internal fault.
struct AssertPoint;

class CaptionStates {
public:
    void enable(bool& recolour);
    void disable(bool& recolour);
    bool isEnabled() const { return count >= 0; }
    unsigned addView();
    // Answers whether the state changed.
    bool setState(unsigned index, unsigned state);
    bool isModified(unsigned index) const;
    bool isInvalid(unsigned index) const;
    bool isUntouched(unsigned index) const;
    Color color() const;
    unsigned size() const { return states.size(); }

private:
    // The state of a registered view; point names the asking operation's check.
    unsigned stateAt(unsigned index, AssertPoint const& point) const;
    vector<unsigned> states;
    int count = -1;
};

// IViewLabel over CaptionStates; subclasses apply the colour.
class ViewCaption : public IViewLabel {
public:
    void enable() override;
    void disable() override;
    bool isEnabled() override { return states.isEnabled(); }
    unsigned addView() override;
    void setState(unsigned index, unsigned state) override;
    bool isModified(unsigned index) override { return states.isModified(index); }
    bool isInvalid(unsigned index) override { return states.isInvalid(index); }
    bool isUntouched(unsigned index) override { return states.isUntouched(index); }
    Color color() const { return states.color(); }

protected:
    virtual void applyColor(Color const& c) = 0;
    void recolour() { applyColor(states.color()); }

private:
    CaptionStates states;
};

// The caption pane: a label "name:" that is also the row's IViewLabel.
// IWindow::isEnabled (the window) and IViewLabel::isEnabled (the count) share
// a name; through a ViewLabel pointer the count answers.
class ViewLabel : public Label, public ViewCaption {
public:
    explicit ViewLabel(string const& name);
    void* cast(unsigned id) override;
    using ViewCaption::isEnabled;

protected:
    void applyColor(Color const& c) override;
};

// "name:" as a caption pane (count 0).
ViewLabel* createViewLabel(string const& name);

// The caption a view registers with: the parent's own IViewLabel, else
// (with staticToo) a new adapter over the parent's IStatic; null when the
// parent answers neither. A new adapter has count 0: hold it in a Reference.
IViewLabel* findViewLabel(IWindow* parent, bool staticToo = true);

// The common state and rules of the concrete views. Each view may replace any
// of these; they implement the base contract for a view with one input
// window and at most one caption.
class ViewBase : public IView {
public:
    explicit ViewBase(string const& name);
    ~ViewBase() override;

    void addListener(EventListener* l) override;
    void removeListener(EventListener* l) override;
    // A caption pane "name:", null for a view without a name.
    IWindow* createLabel() override;
    bool isModified() override;
    void enable() override;
    void disable() override;
    bool isEnabled() override { return enableCount >= 0; }
    void show() override;
    void hide() override;
    // The input window's own visibility; before it exists, the show count.
    bool isVisible() override;
    bool isValid() override;

    string const& getName() const { return name; }
    IViewLabel* getCaption() const { return caption; }
    IWindow* getInputWindow() const { return input; }

protected:
    // Finds the caption under `parent` (see findViewLabel) and registers.
    // Answers false when there is none: the view then marks nothing.
    bool attachCaption(IWindow* parent, bool staticToo = true);
    // Keeps the input window and applies the counts a view may have been
    // given before its windows existed.
    void adoptInput(IWindow* window);
    void setState(unsigned state);
    // The store rule: true while enabled and visible; otherwise reloads the
    // input from the record and answers false.
    bool mayStore();
    bool captionModified();
    bool captionInvalid();
    bool captionUntouched();
    bool hasListeners() const;
    // Only with listeners: readWindow, then one event to each, in order.
    void publish();
    // The enable count crossed 0: switch the input (and what else the view
    // owns). The default switches the input window.
    virtual void enableWindows(bool on);
    // The show count crossed 1: the default shows or hides the caption
    // window and the input window.
    virtual void showWindows(bool on);

    string name;
    Reference<IViewLabel> caption;
    unsigned index = 0;
    // The window the caption came from (shown and hidden with the row).
    Reference<IWindow> captionWindow;
    Reference<IWindow> input;
    int enableCount = 0;
    int showCount = 1;

private:
    vector<Reference<EventListener>> listeners;
};

// "Wrong <name>" and "Error in <name> - <description> expected!".
void viewErrorTexts(string const& name, string const& description, string& title, string& text);
