// Text edits: the interface both edits answer (iid::TextEdit), the toolkit's
// own one-line edit that draws its text, caret and selection itself, and the
// factory that picks it or the system edit control.
#pragma once

#include "core/geometry.h"
#include "core/listener.h"
#include "core/string.h"
#include "core/vector.h"
#include "qaw/widget/label.h"
#include "qaw/widget/widget.h"
#include "qaw/window/window.h"

class IFont;

class ITextEdit : public IWindow {
public:
    virtual void setWidthInChars(int n) = 0;
    virtual void setHeightInLines(int n) = 0;
    virtual void setFont(IFont* font) = 0;
    virtual void setEditable(bool editable) = 0;
    virtual bool isEditable() = 0;
    // 0 shows the text itself.
    virtual void setPasswordChar(char ch) = 0;
    virtual void setCueText(string const& text) = 0;
    // A window that shares the edit's keys and focus (a combo box); not counted.
    virtual void setHost(IWindow* host) = 0;
    // A window whose keys dialog navigation leaves to the edit as well, so
    // that the edit's key listeners see them (a table's find edit: Escape and
    // the row keys); not counted.
    virtual void setNavigationTarget(IWindow* target) = 0;
    virtual void addChangeListener(EventListener* l) = 0;
    virtual void removeChangeListener(EventListener* l) = 0;
    virtual void addCharListener(EventListener* l) = 0;
    virtual void removeCharListener(EventListener* l) = 0;
    virtual void addKeyListener(EventListener* l) = 0;
    virtual void removeKeyListener(EventListener* l) = 0;
    virtual void addFocusListener(EventListener* l) = 0;
    virtual void removeFocusListener(EventListener* l) = 0;
    virtual void addBlurListener(EventListener* l) = 0;
    virtual void removeBlurListener(EventListener* l) = 0;
    // -1 (or anything past the end) means the end of the text.
    virtual void setSelection(int start, int end) = 0;
    virtual void getSelection(int& start, int& end) = 0;
    virtual void setTooltipProvider(ITooltipProvider* provider) = 0;
    virtual void cut() = 0;
    virtual void copy() = 0;
    virtual void paste() = 0;
    virtual void deleteSelection() = 0;
};

// multiline: the system edit control (NativeEdit), where enterNotInText
// leaves Enter to the dialog; otherwise the own one-line TextEdit.
ITextEdit* createTextEdit(bool multiline, bool enterNotInText);

// The want flags a navigation target gives for a key message; 0 without one.
int targetWantsKey(IWindow* target, MSG* msg);

// The edits' context menu; answers the chosen EditCommand, 0 when dismissed.
enum EditCommand { kEditUndo = 1, kEditCut, kEditCopy, kEditPaste, kEditDelete, kEditSelectAll };
struct EditMenuState {
    bool withUndo;
    bool canUndo;
    bool hasSelection;
    bool editable;
    // A password edit never offers its text to the clipboard.
    bool password;
};
int trackEditMenu(IWindow* owner, Point const& screenPoint, EditMenuState const& state);
// Runs a chosen command other than kEditUndo on the edit.
void runEditCommand(ITextEdit* edit, int command);

// Typing stops at this many characters; pasting does not.
constexpr unsigned kMaxTypedChars = 4096;

class TextEdit : public ITextEdit, public IStatic {
public:
    TextEdit();
    ~TextEdit() override;

    void setWidthInChars(int n) override;
    void setHeightInLines(int n) override;
    void setFont(IFont* font) override;
    void setEditable(bool editable) override;
    bool isEditable() override;
    void setPasswordChar(char ch) override;
    void setCueText(string const& text) override;
    void setHost(IWindow* host) override;
    void setNavigationTarget(IWindow* target) override;
    void addChangeListener(EventListener* l) override;
    void removeChangeListener(EventListener* l) override;
    void addCharListener(EventListener* l) override;
    void removeCharListener(EventListener* l) override;
    void addKeyListener(EventListener* l) override;
    void removeKeyListener(EventListener* l) override;
    void addFocusListener(EventListener* l) override;
    void removeFocusListener(EventListener* l) override;
    void addBlurListener(EventListener* l) override;
    void removeBlurListener(EventListener* l) override;
    void setSelection(int start, int end) override;
    void getSelection(int& start, int& end) override;
    void setTooltipProvider(ITooltipProvider* provider) override;
    void cut() override;
    void copy() override;
    void paste() override;
    void deleteSelection() override;

    void* cast(unsigned id) override;
    void realize(IWindow* parent) override;
    void destroyed() override;
    void paint(IDC* dc) override;
    bool onLButtonDown(int keys, Point const& p) override;
    bool onLButtonUp(int keys, Point const& p) override;
    bool onLButtonDblClick(int keys, Point const& p) override;
    bool onRButtonUp(int keys, Point const& p) override;
    bool onMouseMove(int keys, Point const& p) override;
    ICursor* getCursor(Point const& p) override;
    void onFocus() override;
    void onFocusLost() override;
    bool onKeyDown(int key, int keyData) override;
    bool onChar(char c, int keyData) override;
    IWindow* getTooltipWindow(Point const& p) override;
    void layout() override;
    Point computeSize(int width, int height) override;
    int getBaseline(int height) override;
    void dpiChanged() override;
    string getText() override;
    void setText(string const& text) override;
    void setForeground(Color const& c) override;
    void setBackground(Color const& c) override;
    int getDialogCode(MSG* msg) override;

    int getCaret() const { return caret; }
    unsigned getFirstVisible() const { return firstVisible; }
    char getPasswordChar() const { return passwordChar; }
    // A secret never reaches the clipboard, masked or not.
    void setCopyBlocked(bool on) { copyBlocked = on; }
    // The x of the caret from the bounds' left edge.
    int caretX();
    // The character boundary nearest to x (from the bounds' left edge).
    unsigned hitPosition(int x);

protected:
    int widthInChars = 5;

private:
    string shownText();
    void measure();
    void scrollCaretIntoView();
    void lowerFirstVisible();
    void placeSystemCaret(bool create);
    void moveCaret(unsigned to, bool extend);
    void insertAtCaret(string const& s);
    void deleteCharacter(bool before);
    void changed();
    bool eraseSelection();
    bool hasSelection() const { return selStart != selEnd; }

    Point cachedSize;
    Color color;
    Color background;
    Reference<IFont> font;
    IWindow* host = nullptr;
    IWindow* navigationTarget = nullptr;
    char passwordChar = 0;
    bool copyBlocked = false;
    string cueText;
    Reference<ITooltipProvider> tooltipProvider;
    string text;
    unsigned firstVisible = 0;
    int caret = -1;
    vector<int> extents;
    unsigned selStart = 0;
    unsigned selEnd = 0;
    bool editable = true;
    bool dragging = false;
    bool focusShown = false;
    vector<Reference<EventListener>> focusListeners;
    vector<Reference<EventListener>> blurListeners;
    vector<Reference<EventListener>> changeListeners;
    vector<Reference<EventListener>> charListeners;
    vector<Reference<EventListener>> keyListeners;
};
