// The system "EDIT" control behind the text-edit interface, for multi-line
// text (notes, scripts, logs). Its listeners hang on the window notifier.
#pragma once

#include "qaw/widget/textedit.h"

// Font, read-only state and password character set before the control exists wait in fields until
// realize applies them; later calls also send them to the control at once. Messages pass through
// onMsg, which fires focus, blur and key listeners through the window notifier and swallows copy
// and cut while a password character is set.
class NativeEdit : public ITextEdit {
public:
    NativeEdit(bool multiline, bool enterNotInText);
    ~NativeEdit() override;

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
    virtual void undo();

    void* cast(unsigned id) override;
    void realize(IWindow* parent) override;
    bool onMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    ICursor* getCursor(Point const& p) override;
    Color getBackground() override;
    Color getForeground() override;
    // Never narrower than the given width; only a multi-line edit stretches to a greater height.
    Point computeSize(int width, int height) override;
    int getBaseline(int height) override;
    void dpiChanged() override;
    // Once realized, equal text is ignored, and new text keeps the scroll position and caret.
    void setText(string const& text) override;

    // The password character in effect, 0 for none.
    char getPasswordChar();

private:
    enum : unsigned short {
        kMultiline = 0x1,
        kEnterNotInText = 0x2,
        kPasswordStyle = 0x4,
        kEditable = 0x8,
    };
    int lineHeight();
    bool wantsOwnKey(MSG const* msg);
    void contextMenu(LPARAM lParam);

    // The low four bits hold the enum's flags and bits 4 to 11 the password character: '*' (0x2A)
    // in an editable edit gives 0x2A8.
    unsigned short flags;
    IWindow* navigationTarget = nullptr;
    int widthInChars = 5;
    int heightInLines = 1;
    // (0, 0) means not measured yet; whatever changes font, DPI, columns or lines must reset it.
    Point cachedSize;
    Reference<IFont> font;
};
