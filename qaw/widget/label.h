// The plain widgets: labels, the link label, the selectable static box, the
// value text with its bar history, separators and spacers. All are
// lightweight: they draw into their host window.
#pragma once

#include "core/geometry.h"
#include "core/string.h"
#include "core/vector.h"
#include "qaw/widget/widget.h"
#include "qaw/window/window.h"

class IBrush;
class IDC;

// One line of text; shortened with an end ellipsis when it does not fit, the
// full text then showing as a tooltip.
class Label : public IWindow, public IStatic {
public:
    Label(string const& text, bool alignLeft);
    void realize(IWindow* parent) override;
    void* cast(unsigned id) override;
    void paint(IDC* dc) override;
    Point computeSize(int width, int height) override;
    int getBaseline(int height) override;
    void layout() override;
    IWindow* getTooltipWindow(Point const& p) override;
    void setText(string const& text) override;
    void setForeground(Color const& c) override;
    Color getForeground() override { return color; }
    void dpiChanged() override;
    string const& getFullText() const { return text; }

private:
    string text;
    Color color;
    Point cachedSize;
    bool alignLeft;
    TextInk ink;
};

// Underlined text that reports a click.
class LinkLabel : public IWindow {
public:
    explicit LinkLabel(string const& text);
    void realize(IWindow* parent) override;
    void paint(IDC* dc) override;
    Point computeSize(int width, int height) override;
    bool onLButtonDown(int keys, Point const& p) override;
    bool onLButtonUp(int keys, Point const& p) override;
    ICursor* getCursor(Point const& p) override;
    void setText(string const& text) override;
    string getText() override { return text; }
    void dpiChanged() override;
    virtual void setListener(EventListener* l);
    bool isPressed() const { return pressed; }

private:
    string text;
    Point cachedSize;
    bool pressed = false;
    Reference<EventListener> listener;
};

// Gives a static box's tooltip its extra line.
class ITooltipProvider : public virtual IBase {
public:
    virtual string getTooltipText() = 0;
};

// Read-only text in a sunken box that the user can select and copy.
class StaticBox : public IWindow, public IStatic {
public:
    StaticBox(string const& text, unsigned widthInChars);
    void realize(IWindow* parent) override;
    void* cast(unsigned id) override;
    void paint(IDC* dc) override;
    Point computeSize(int width, int height) override;
    int getBaseline(int height) override;
    void layout() override;
    IWindow* getTooltipWindow(Point const& p) override;
    string getText() override;
    void setText(string const& text) override;
    void setForeground(Color const& c) override;
    void dpiChanged() override;
    void destroyed() override;
    bool onLButtonDown(int keys, Point const& p) override;
    bool onMouseMove(int keys, Point const& p) override;
    bool onLButtonUp(int keys, Point const& p) override;
    bool onLButtonDblClick(int keys, Point const& p) override;
    bool onRButtonUp(int keys, Point const& p) override;
    bool onKeyDown(int key, int keyData) override;
    bool onChar(char c, int keyData) override;
    void onFocus() override;
    void onFocusLost() override;

    virtual void setClickListener(EventListener* l);
    virtual void setCharListener(EventListener* l);
    virtual void setKeyListener(EventListener* l);
    // The provider adds a line to the tooltip.
    virtual void setTooltipProvider(ITooltipProvider* provider);

    string const& getDisplayText() const { return displayText; }
    unsigned getSelStart() const { return selStart; }
    unsigned getSelEnd() const { return selEnd; }
    void setSelection(unsigned start, unsigned end);

private:
    unsigned hitPosition(int x);
    void copySelection();
    void updateDisplayText(IDC* dc);
    string fittedText(IDC* dc);

    Point cachedSize;
    Color color;
    string text;
    string displayText;
    unsigned widthInChars;
    TextInk ink;
    bool selecting = false;
    unsigned selStart = 0;
    unsigned selEnd = 0;
    Reference<EventListener> clickListener;
    Reference<EventListener> charListener;
    Reference<EventListener> keyListener;
    Reference<ITooltipProvider> tooltipProvider;
};

// A value in a sunken box followed by a history of small bars, coloured by
// the first threshold the value stays under.
class ValueText : public IWindow, public IStatic {
public:
    ValueText(string const& text, int widthInChars, int offset, int maximum, vector<int> const& thresholds,
        vector<string> const& levelNames, vector<Color> const& colors);
    void realize(IWindow* parent) override;
    void* cast(unsigned id) override;
    void paint(IDC* dc) override;
    Point computeSize(int width, int height) override;
    IWindow* getTooltipWindow(Point const& p) override;
    string getText() override;
    void setText(string const& text) override;
    void setForeground(Color const& c) override;
    void dpiChanged() override;
    // -1 records a gap.
    virtual void addValue(int value);
    void addSample(int value) { addValue(value); }
    vector<int> const& getHistory() const { return history; }
    // Height of a bar for `value` in an area `areaHeight` high.
    int barHeight(int value, int areaHeight) const;
    // Index of the brush a value is drawn with.
    unsigned levelOf(int value) const;

private:
    Point cachedSize;
    Color color;
    string text;
    int widthInChars;
    TextInk ink;
    vector<int> history;
    int offset;
    int maximum;
    vector<int> thresholds;
    vector<string> levelNames;
    vector<Reference<IBrush>> brushes;
};

class Separator : public IWindow {
public:
    explicit Separator(bool vertical) : vertical(vertical) {}
    void realize(IWindow* parent) override;
    void paint(IDC* dc) override;
    Point computeSize(int width, int height) override;

private:
    bool vertical;
};

// Takes whatever space it is offered and asks for none.
class Spacer : public IWindow {
public:
    void realize(IWindow* parent) override;
    Point computeSize(int width, int height) override;
    int getBaseline(int height) override;
};

Label* createLabel(string const& text, bool alignLeft);
StaticBox* createStaticBox(string const& text, unsigned widthInChars);
ValueText* createValueText(string const& text, int widthInChars, int offset, int maximum,
    vector<int> const& thresholds, vector<string> const& levelNames, vector<Color> const& colors);
Separator* createSeparator(bool vertical);
Spacer* createSpacer();
