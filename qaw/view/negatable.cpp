// The "Not" switch in front of a value, or alone.
#include "core/listener.h"
#include "qaw/gdi/icon.h"
#include "qaw/panes/panes.h"
#include "qaw/view/composite.h"
#include "qaw/view/view.h"
#include "qaw/widget/art.h"
#include "qaw/widget/checkbox.h"

namespace {

// Made on first use and kept: every "Not" switch shares them.
IIcon* notMark()
{
    // A function-local static is built on the first call, so no icon is made unless a switch is
    // shown.
    static Reference<IIcon> icon(createArtIcon(Art::NotMark));
    return icon;
}

// Owns a check box that writes a 0 or 1 byte, and passes loading, storing, checking and enabling
// on to an optional inner view.
class NegatableView : public ViewBase {
public:
    NegatableView(string const& name, unsigned char* negate, IView* inner)
        : ViewBase(name), negate(negate), inner(inner)
    {
        clickListener = newMemberListener(this, &NegatableView::onClick);
    }
    // The box can outlive this view in the window tree, and the listener is bound to `this`, so it
    // has to come off here.
    ~NegatableView() override
    {
        if (box)
            box->removeChangeListener(clickListener);
    }

    IWindow* createLabel() override { return inner ? inner->createLabel() : nullptr; }

    IWindow* createWindow(IWindow* parent) override
    {
        FlowPane* pane = createFlowPane(0, false, false);
        box = createCheckBox(name);
        pane->add(box);
        if (inner) {
            // The inner view may answer with null or the full-row marker, which is a number cast
            // to a pointer and not a window, so neither may reach the pane.
            IWindow* w = inner->createWindow(parent);
            if (w && !isFullRowMarker(w))
                pane->add(w);
        }
        box->setIcons(notMark(), notMark()->getDisabled());
        box->setTooltipText("Not");
        box->addChangeListener(clickListener);
        // Alone, the switch's own text is the caption.
        attachCaption(parent ? parent : static_cast<IWindow*>(box.get()));
        adoptInput(pane);
        return pane;
    }

    void load() override
    {
        if (box) {
            // Ticking the box from here must not run onClick(), which would mark the value as
            // changed.
            box->removeChangeListener(clickListener);
            box->setChecked(*negate != 0);
            box->addChangeListener(clickListener);
        }
        if (inner)
            inner->load();
        setState(kViewUnchanged);
        publish();
    }

    void store() override
    {
        // Enabled and visible commits both parts. Disabled writes 0 and still lets the inner view
        // store, then reloads, so the box shows unticked. Hidden but enabled writes nothing and
        // only reloads the old value.
        if (isEnabled() && isVisible()) {
            *negate = box && box->isChecked() ? 1 : 0;
            if (inner)
                inner->store();
            setState(kViewUnchanged);
            return;
        }
        // A disabled switch does not apply: it stores "not negated".
        if (!isEnabled()) {
            *negate = 0;
            if (inner)
                inner->store();
        }
        load();
    }

    // publish() runs this before it calls the listeners, so getValue() gives them the box as it
    // stands, ahead of any store().
    void readWindow() override { working = box && box->isChecked() ? 1 : 0; }
    void* getValue() override { return &working; }

    void enable() override
    {
        if (caption)
            caption->enable();
        if (inner)
            inner->enable();
        // Counts below zero mean disabled: from -2 the first call leaves -1 and the box stays off,
        // the second reaches 0 and switches it on.
        if (enableCount++ == -1)
            enableWindows(true);
        publish();
    }
    void disable() override
    {
        if (caption)
            caption->disable();
        if (inner)
            inner->disable();
        if (enableCount-- == 0)
            enableWindows(false);
        publish();
    }

    bool isModified() override { return captionModified() || (inner && inner->isModified()); }
    bool isValid() override { return !inner || inner->isValid(); }
    void getError(string& title, string& text) override
    {
        if (inner)
            inner->getError(title, text);
    }
    // A negated address still resolves host names.
    bool startAsyncCheck(EventListener* done) override { return inner && inner->startAsyncCheck(done); }
    void cancelAsyncCheck() override
    {
        if (inner)
            inner->cancelAsyncCheck();
    }

protected:
    // Only the box is switched here, because enable() and disable() already pass the call to the
    // inner view.
    void enableWindows(bool on) override
    {
        if (box)
            box->setEnabled(on);
    }

private:
    void onClick(IEvent*)
    {
        setState(kViewChanged);
        publish();
    }

    unsigned char* negate;
    Reference<IView> inner;
    Reference<CheckBox> box;
    Reference<EventListener> clickListener;
    unsigned char working = 0;
};

}  // namespace

IView* notView(unsigned char* negate, IView* inner) { return new NegatableView(string(), negate, inner); }

IView* notFlagView(string const& name, unsigned char* flag) { return new NegatableView(name, flag, nullptr); }
