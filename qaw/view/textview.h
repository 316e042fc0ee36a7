// Typed-in fields: the text view and the views built on it. The caption turns
// blue while the typed text is acceptable and red while it is not; the text
// is parsed back into the record at commit.
//
// A masked or secret view never lets its text leave the edit: no copy or cut
// through keys, the context menu or WM_COPY while it masks.
#pragma once

#include "core/string.h"
#include "qaw/view/view.h"
#include "qaw/widget/label.h"

class IConvertor;
class IEnum;
class ITextEdit;

// Any value with a text form; lines > 1 makes a multi-line edit, width 0
// keeps the edit's default width.
IView* textView(string const& name, void* value, IConvertor* convertor, unsigned width, unsigned lines);
// A text member always shown as '*', without length limits.
IView* maskedTextView(string const& name, string* value);
// As textView (one line), publishing the edit's text (a string) to listeners.
IView* observableTextView(string const& name, string* value, IConvertor* convertor, unsigned width);
// A text member masked while the byte `hide` points at is non-zero; the
// convertor only checks and describes the text.
IView* secretTextView(string const& name, string* value, IConvertor* convertor, bool readOnly, IValue* hide);
// A secret text view with its own "Hide" check box (checked at first); the
// window settings remember the box per field name.
IView* passwordView(string const& name, string* value, IConvertor* convertor);

// A text typed into an editable combo box whose list suggests the names of
// `suggestions`. With checkNames a value that is none of the names loads
// marked (state 4) and the view reloads when the names change while the user
// has not touched it. With publish the view publishes its parsed value, a
// 4-byte value (a number), to listeners.
IView* checkedTextView(string const& name, void* value, IConvertor* convertor, IEnum* suggestions,
    bool sorted, unsigned width, bool checkNames, bool publish = false);

// The text view class, for views that are a text view with a twist.
class TextView : public ViewBase {
public:
    TextView(string const& name, void* value, IConvertor* convertor, unsigned width, unsigned lines);
    ~TextView() override;
    void* cast(unsigned id) override;

    IWindow* createWindow(IWindow* parent) override;
    void load() override;
    void store() override;
    void getError(string& title, string& text) override;

    // Run after every edit and convertor change.
    virtual void changed() {}
    virtual ITextEdit* createEdit(bool multiLine);
    virtual string valueToText();
    virtual void textToValue(string const& text);
    // The convertor's extra line for the edit's current text.
    virtual string tooltipText();

    ITextEdit* getEdit() const { return edit; }

protected:
    string editText();
    // Into the edit without a change report.
    void putText(string const& text);

    void* value;
    Reference<IConvertor> convertor;
    Reference<ITextEdit> edit;
    unsigned width;
    unsigned lines;

private:
    void editChanged(IEvent*);
    void convertorChanged(IEvent*);

    Reference<EventListener> changeListener;
    Reference<EventListener> convertorListener;
    // The edit holds this, not the view: no cycle between them.
    Reference<class TooltipRelay> tooltip;
};
