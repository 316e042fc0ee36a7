// Toolbars and their buttons. A horizontal toolbar lines its buttons up in a
// bar; a vertical one stacks them in a column of equal widths and offers the
// left-group buttons that do not fit in the menu of a "More..." button.
#pragma once

#include "core/geometry.h"
#include "core/listener.h"
#include "core/string.h"
#include "core/vector.h"
#include "qaw/window/loop.h"
#include "qaw/window/window.h"

class IIcon;
class IMenu;
class Toolbar;

// What a button's listener receives: the button id and the chosen menu item
// (-1 for a plain click).
class ToolbarEvent : public IEvent {
public:
    ToolbarEvent(Toolbar* toolbar, int buttonId, int menuChoice);
    Toolbar* getToolbar();
    int getButtonId() const { return buttonId; }
    int getMenuChoice() const { return menuChoice; }

private:
    Reference<IBase> hold;
    Toolbar* toolbar;
    int buttonId;
    int menuChoice;
};

enum : unsigned char {
    kButtonFramed = 0x01,
    kButtonDefault = 0x02,
    kButtonPressed = 0x04,
    kButtonToggle = 0x08,
    kButtonChecked = 0x10,
    kButtonTabStop = 0x20,
};

class ToolbarButton : public IWindow, public IDefaultAction {
public:
    ToolbarButton(int id, string const& text, string const& tooltip, bool framed, IIcon* icon);
    void realize(IWindow* parent) override;
    void paint(IDC* dc) override;
    bool onLButtonDown(int keys, Point const& p) override;
    bool onLButtonUp(int keys, Point const& p) override;
    bool onLButtonDblClick(int keys, Point const& p) override;
    void onFocus() override;
    void onFocusLost() override;
    bool onKeyDown(int key, int keyData) override;
    void* cast(unsigned id) override;
    IWindow* getTooltipWindow(Point const& p) override;
    bool isDefaultAction() override { return (flags & kButtonDefault) != 0; }
    void performDefaultAction() override { performAction(); }
    virtual bool isDefault() { return isDefaultAction(); }
    virtual void performAction();

    bool hasContent() const;
    int getWidth();
    int getHeight();

    int id;
    Reference<IIcon> icon;
    string text;
    string tooltip;
    Reference<IMenu> menu;
    Reference<EventListener> listener;
    unsigned char flags;
    int textWidth = 0;

private:
    void fire(int choice);
    void popUpMenu(int clickX);
};

class Toolbar : public IWindow {
public:
    explicit Toolbar(bool vertical);
    ~Toolbar() override;
    void realize(IWindow* parent) override;
    void sysColorsChanged() override;
    void* cast(unsigned id) override;
    void layout() override;
    Point computeSize(int width, int height) override;
    int getBaseline(int height) override;
    void dpiChanged() override;

    virtual void setDefaultButton(int id);
    virtual bool hasDefaultButton();
    // True when a button is marked default (the selected one).
    bool hasSelectedButton() { return hasDefaultButton(); }
    virtual void setInsets(Insets const& insets);
    void setMargins(Insets const& insets) { setInsets(insets); }
    virtual int addButton(int id, string const& text, IIcon* icon, string const& tooltip);
    virtual int addRightButton(int id, string const& text, IIcon* icon, string const& tooltip);
    virtual int addIconButton(int id, string const& tooltip, IIcon* icon);
    virtual int addRightIconButton(int id, string const& tooltip, IIcon* icon);
    virtual int addGap(int id);
    virtual int addRightGap(int id);
    virtual int addTextButton(int id, string const& text, EventListener* listener);
    // A text button in the right group, at the place its id gives it.
    int addRightTextButton(int id, string const& text, EventListener* listener);
    // Buttons sort by id, so a separator given an id lands at that position
    // among the buttons; -1 puts it after them.
    int addSeparator(int position) { return addGap(position); }
    // Runs the default button's action as a click would; false without one.
    bool pressDefaultButton();
    int addButtonWithListener(int id, string const& text, EventListener* listener)
    {
        return addTextButton(id, text, listener);
    }
    virtual void setButtonEnabled(int id, bool enabled);
    virtual void removeButton(int id);
    virtual void setButtonVisible(int id, bool visible);
    virtual void setButtonMenu(int id, IMenu* menu);
    virtual void setButtonText(int id, string const& text);
    virtual void setToggle(int id);
    virtual bool isChecked(int id);
    virtual void setChecked(int id, bool checked);
    virtual void clickButton(int id);
    virtual void setButtonListener(int id, EventListener* listener);
    virtual void clearButtonListener(int id);
    void removeButtonListener(int id, EventListener*) { clearButtonListener(id); }
    virtual void clearListeners();
    void removeAllListeners() { clearListeners(); }
    virtual void setButtonTabStop(int id, bool on);

    ToolbarButton* findButton(int id, unsigned* index = nullptr);
    unsigned getButtonCount() const { return static_cast<unsigned>(buttons.size()); }
    ToolbarButton* getButton(unsigned index)
    {
        return index < buttons.size() ? buttons[index].get() : nullptr;
    }
    unsigned getLeftCount() const { return leftCount; }

    static const int kMoreId = 32768;

private:
    int insert(int id, string const& text, IIcon* icon, string const& tooltip, bool left);
    void measureButtons();
    int sumExtent(int (ToolbarButton::*measure)(), bool limited);
    int maxExtent(int (ToolbarButton::*measure)());
    bool doLayout(bool showMore);
    void onMore(IEvent* event);

    bool vertical;
    Insets insets;
    // Also children; held here too, since the children go before the toolbar does.
    vector<Reference<ToolbarButton>> buttons;
    unsigned leftCount = 0;
    ToolbarButton* defaultButton = nullptr;
    bool measured = true;
    int nextId = 16384;
};

Toolbar* createToolbar(bool vertical);
// The pens shared by every toolbar, remade when the system colours change.
void initToolbarResources(bool force);
