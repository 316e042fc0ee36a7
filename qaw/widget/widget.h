// What every widget shares: the text-and-colour face, the event a widget
// sends its listeners, the box insets and frame, and the seam that tests use
// in place of a modal popup menu.
#pragma once

#include "core/base.h"
#include "core/geometry.h"
#include "core/listener.h"
#include "core/string.h"

class IDC;
class IMenu;
class IWindow;

// Answered for iid::Static: the text and text colour of a widget.
class IStatic : public virtual IBase {
public:
    virtual void setText(string const& text) = 0;
    virtual void setForeground(Color const& c) = 0;
};

class WidgetEvent : public IEvent {
public:
    virtual IBase* getSource() = 0;
};

WidgetEvent* createWidgetEvent(IBase* source);
// Fires a widget event from `source` to the listener, when there is one; the
// listener is held for the length of the call.
void fireWidgetEvent(EventListener* listener, IBase* source);

// One tenth of an em, the unit of the widgets' small gaps.
int emTenth();
// The text boxes' padding: left e+2, top e+1, right e+2, bottom e+2.
Insets textBoxInsets();
void drawSunkenFrame(IDC* dc, Rect const& r);
// A titled box's size around its content: the content's size for the hints
// plus `extra`, at least `least` and at most the largest size in each
// direction, and at least the width hint. (0, 0) while the content is hidden
// or answers no height.
Point sizeAroundContent(IWindow* content, Point const& extra, Point const& least, int width, int height);
// A capital W overhangs its cell: text that starts with one moves right a pixel.
int leadingOverhang(string const& text);

// How far a text's ink reaches past its advance (IDC::getTrailingOverhang),
// kept for the text last asked about: finding it draws the text, the costly
// part of measuring it.
class TextInk {
public:
    int past(IDC* dc, string const& text);
    // Makes the next call measure again (the font changed).
    void forget() { *this = TextInk(); }

private:
    string text;
    int advance = -1;
    int reach = 0;
};

// The text whole when all its ink, its advance and `past` beyond it, fits
// `room`; else shortened with an end ellipsis whose ink fits it.
string fitInk(IDC* dc, string const& text, int past, int room);

// Shows the popup menu at a screen point and answers the chosen command, 0
// when dismissed, through the chooser's hook (core/hook.h).
int trackWidgetMenu(IMenu* menu, IWindow* owner, Point const& screenPoint);
typedef int (*MenuChooser)(IMenu* menu, IWindow* owner, Point const& screenPoint);
// The user's choice in the tracked menu: what the program binds; tests bind
// a chooser that answers in place of the user. Answers the chooser before.
int userMenuChoice(IMenu* menu, IWindow* owner, Point const& screenPoint);
MenuChooser setMenuChooser(MenuChooser chooser);

// CF_TEXT onto the clipboard, owned by `owner`; false when it cannot be opened.
bool copyTextToClipboard(IWindow* owner, string const& text);
// The clipboard's CF_TEXT up to its first zero, never read past its block;
// empty when there is none or the clipboard cannot be opened.
string clipboardText(IWindow* owner);
