// One 16-pixel icon split into stacked click zones, such as the up and down
// arrows beside a number field.
#pragma once

#include "core/listener.h"
#include "core/string.h"
#include "core/vector.h"
#include "qaw/window/window.h"

class CompactButtons : public IWindow {
public:
    // disabledIcon may be null: the icon then serves for both.
    CompactButtons(IIcon* icon, IIcon* disabledIcon, unsigned count);
    void realize(IWindow* parent) override;
    void paint(IDC* dc) override;
    Point computeSize(int width, int height) override;
    int getBaseline(int height) override;
    void dpiChanged() override;
    IWindow* getTooltipWindow(Point const& p) override;
    bool onLButtonDown(int keys, Point const& p) override;
    bool onLButtonDblClick(int keys, Point const& p) override;
    bool onMouseMove(int keys, Point const& p) override;
    bool onLButtonUp(int keys, Point const& p) override;

    virtual void setIcon(IIcon* icon);
    // Indexes at or past the count are ignored.
    virtual void setButtonEnabled(int index, bool enabled);
    virtual void setButtonTooltip(int index, string const& text);
    virtual void addListener(int index, EventListener* l);
    virtual void removeListener(int index, EventListener* l);

    void setButtonFlag(unsigned index, bool on) { setButtonEnabled(static_cast<int>(index), on); }
    void setButtonText(unsigned index, string const& text)
    {
        setButtonTooltip(static_cast<int>(index), text);
    }

    // The enabled button under a point, -1 for none.
    int buttonAt(Point const& p);
    Rect zoneRect(int index);
    int getPressed() const { return pressed; }
    int getHot() const { return hot; }

private:
    struct Button {
        bool enabled = true;
        string tooltip;
        Reference<Notifier> listeners = new Notifier;
    };
    Button* button(int index);

    Reference<IIcon> icon;
    Reference<IIcon> disabledIcon;
    Point cachedSize;
    vector<Button> buttons;
    int pressed = -1;
    int hot = -1;
};

CompactButtons* createCompactButtons(IIcon* icon, IIcon* disabledIcon, unsigned count);
