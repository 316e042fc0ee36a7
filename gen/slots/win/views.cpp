// The slots' form fields and table columns.
#include <string.h>

#include "api/view/objectpane.h"
#include "api/window/tablepane.h"
#include "core/convert/array.h"
#include "core/convert/convertor.h"
#include "core/convert/device.h"
#include "core/convert/filter.h"
#include "core/convert/text.h"
#include "core/convert/wrap.h"
#include "core/enum.h"
#include "core/listener.h"
#include "core/trace.h"
#include "gen/skin.h"
#include "gen/slots/number.h"
#include "gen/slots/text.h"
#include "gen/slots/win/rules.h"
#include "gen/type/keys.h"
#include "gen/type/type.h"
#include "qaw/gdi/resources.h"
#include "qaw/persist/settings.h"
#include "qaw/table/column.h"
#include "qaw/view/factories.h"

namespace {

// "Hide Passwords" as the value a secret view follows: a byte kept in step
// with the setting.
class HidePasswordsValue : public IValue {
public:
    void* getValue() override
    {
        hidden = getHidePasswords() ? 1 : 0;
        return &hidden;
    }
    void addListener(EventListener* listener) override { getHidePasswordsNotifier()->addListener(listener); }
    void removeListener(EventListener* listener) override
    {
        getHidePasswordsNotifier()->removeListener(listener);
    }

private:
    unsigned char hidden = 0;
};

IValue* hidePasswordsValue()
{
    static Reference<IValue> value(new HidePasswordsValue);
    return value.get();
}

// Sizes of fields come from descriptions: kept to what a form can show.
unsigned boundedChars(int32_t chars) { return chars < 0 ? 0 : chars > 400 ? 400 : unsigned(chars); }
unsigned boundedLines(int32_t lines) { return lines < 1 ? 1 : lines > 200 ? 200 : unsigned(lines); }

void* valueOf(Slot const* slot, void* record) { return static_cast<char*>(record) + slot->offset; }
string* textOf(Slot const* slot, void* record) { return valueIn<string>(slot, record); }

// Rows pass where the condition holds and, with an optional-value
// convertor, the value is set.
class ConditionTest : public IRowTest {
public:
    ConditionTest(SlotCondition* condition, IConvertor* optionalValue, member const& m)
        : condition(condition), optionalValue(optionalValue), mbr(m)
    {
    }
    bool test(void* row) override
    {
        return condition->holds(row) &&
            (!optionalValue || optionalValue->isSet(static_cast<char*>(row) + mbr.offset));
    }

private:
    SlotCondition* condition;
    Reference<IConvertor> optionalValue;
    member mbr;
};

// One edit per string of a list, offering the slot's values when it has
// them; the scratch is a list of strings.
class StringViews : public IElementViewMaker {
public:
    StringViews(unsigned width, IEnum* suggestions, bool sorted)
        : text(textConvertor(0, 0xFFFFFFFF, false)), suggestions(suggestions), width(width), sorted(sorted)
    {
    }
    IView* createView(void* element) override
    {
        if (suggestions)
            return checkedTextView(string(), element, text.get(), suggestions.get(), sorted, width, false);
        return textView(string(), element, text.get(), width, 1);
    }
    void* getScratch() override { return &scratch; }

private:
    Reference<IConvertor> text;
    Reference<IEnum> suggestions;
    unsigned const width;
    bool const sorted;
    vector<string> scratch;
};

}  // namespace

ITableColumn* conditionalColumn(
    SlotCondition* condition, ITableColumn* inner, IConvertor* optionalValue, member const& m)
{
    return createRowTestColumn(new ConditionTest(condition, optionalValue, m), inner);
}

// Slot

IView* Slot::createTrackedView(Skin* label, void* record, bool readOnly, Views* views)
{
    IView* view = createView(label, record, readOnly);
    if (view && name && name[0] == '!')
        markTraced(view);
    if (view && views)
        views->add(this, view);
    return view;
}

void Slot::addToPane(Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views)
{
    if (IView* view = createTrackedView(label, record, readOnly, views))
        pane->addView(name, view, string(postfix ? postfix : ""));
}

void Slot::addColumn(Skin* label, ITablePane* pane)
{
    if (hasFlag(slotFlag::kNonPublic) || width == -1 || !name)
        return;
    if (condition && condition->hides(nullptr))
        return;
    Skin* entry = labelEntry(label);
    if (isHiddenBy(entry))
        return;
    Reference<ITableColumn> column(makeColumn());
    if (!column)
        return;
    string shownPostfix(postfix && !hasFlag(slotFlag::kInlinePostfix) ? postfix : "");
    pane->addColumn(column.get(), caption(entry), width ? width : 100, shownPostfix,
        !hasFlag(slotFlag::kHide) && width != 0, getFilter(), hasFlag(slotFlag::kLastCol));
}

// ATextSlot

IView* ATextSlot::createView(Skin* label, void* record, bool readOnly)
{
    Skin* entry = labelEntry(label);
    if (hiddenOrNonPublic(this, entry))
        return nullptr;
    string name = caption(entry);
    void* value = valueOf(this, record);
    IConvertor* convertor = getConvertor();
    unsigned chars = charWidth();
    if (viewReadOnly(this, entry, readOnly)) {
        IConvertor* shown = convertor;
        if (postfix) {
            shown = postfixConvertor(convertor, string(" ") + postfix);
            chars += unsigned(strlen(postfix));
        }
        return optional ? optionalWindowView(name, value, shown, chars)
                        : windowView(name, value, shown, chars, 0);
    }
    IView* view = values ? checkedTextView(name, value, convertor, valuesEnum(), sorted != 0, chars, false)
                         : textView(name, value, convertor, chars, 1);
    return optional ? defaultableView(name, value, convertor, view) : view;
}

void ATextSlot::addToPane(Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views)
{
    IView* view = createTrackedView(label, record, readOnly, views);
    if (!view)
        return;
    bool plain = readOnly || isReadOnly() || !postfix;
    pane->addView(name, view, string(plain ? "" : postfix));
    if (IPersistent* state = static_cast<IPersistent*>(view->cast(iid::Persistent)))
        pane->addPersistent(state, view);
}

ITableColumn* ATextSlot::makeColumn()
{
    IConvertor* convertor = getConvertor();
    if (!convertor)
        return nullptr;
    if (hasFlag(slotFlag::kInlinePostfix) && postfix)
        convertor = postfixConvertor(convertor, string(postfix));
    bool left = alignment() == -1;
    member m = getMbr();
    // An optional value's cell is empty where it is unset; a conditional
    // column adds the rows where the field is hidden, which sort first.
    ITableColumn* column =
        optional ? createOptionalColumn(m, convertor, left) : createColumn(m, convertor, left);
    if (condition && (condition->hasHidePart() || condition->hasPlainPart()))
        return conditionalColumn(condition, column, nullptr, m);
    return column;
}

// Text kinds

IView* SString::createView(Skin* label, void* record, bool readOnly)
{
    Skin* entry = labelEntry(label);
    // A hidden field still carries its value into the form, for the
    // conditions and views that follow it.
    if (hiddenOrNonPublic(this, entry))
        return valueHolderView(valueOf(this, record));
    if (viewReadOnly(this, entry, readOnly) || values)
        return ATextSlot::createView(label, record, readOnly);
    string name = caption(entry);
    IView* view = observableTextView(name, textOf(this, record), getConvertor(), charWidth());
    return optional ? defaultableView(name, textOf(this, record), getConvertor(), view) : view;
}

IView* SSecret::createView(Skin* label, void* record, bool readOnly)
{
    Skin* entry = labelEntry(label);
    if (isHiddenBy(entry))
        return nullptr;
    string name = caption(entry);
    if (isPrivate)
        return entry->ro ? nullptr : privateSecretView(name, textOf(this, record), getConvertor());
    bool locked = viewReadOnly(this, entry, readOnly);
    IView* view = secretTextView(name, textOf(this, record), getConvertor(), locked, hidePasswordsValue());
    return optional && !locked ? defaultableView(name, textOf(this, record), getConvertor(), view) : view;
}

ITableColumn* SSecret::makeColumn() { return createSecretColumn(getMbr(), getConvertor()); }

IView* SPassword::createView(Skin* label, void* record, bool readOnly)
{
    Skin* entry = labelEntry(label);
    if (readOnly || entry->ro || isHiddenBy(entry))
        return nullptr;
    return maskedTextView(caption(entry), textOf(this, record));
}

IView* SScript::createView(Skin* label, void* record, bool readOnly)
{
    Skin* entry = labelEntry(label);
    if (hiddenOrNonPublic(this, entry))
        return nullptr;
    return scriptView(caption(entry), textOf(this, record), viewReadOnly(this, entry, readOnly));
}

IView* SMultilineString::createView(Skin* label, void* record, bool readOnly)
{
    Skin* entry = labelEntry(label);
    if (hiddenOrNonPublic(this, entry))
        return nullptr;
    unsigned rows = boundedLines(lines);
    if (viewReadOnly(this, entry, readOnly))
        return windowView(caption(entry), valueOf(this, record), getConvertor(), charWidth(), rows);
    return textView(caption(entry), valueOf(this, record), getConvertor(), charWidth(), rows);
}

IView* SPacket::createView(Skin* label, void* record, bool)
{
    Skin* entry = labelEntry(label);
    if (isHiddenBy(entry))
        return nullptr;
    return packetView(caption(entry), valueOf(this, record), getConvertor());
}

IView* SStringArray::createView(Skin* label, void* record, bool readOnly)
{
    Skin* entry = labelEntry(label);
    if (hiddenOrNonPublic(this, entry))
        return nullptr;
    string name = caption(entry);
    void* value = valueOf(this, record);
    if (viewReadOnly(this, entry, readOnly))
        return windowView(name, value, getConvertor(), boundedChars(cols), rows > 0 ? boundedLines(rows) : 0);
    // The list's text only shows: each string is edited on a row of its own.
    Reference<IElementViewMaker> maker(new StringViews(boundedChars(cols), valuesEnum(), sorted != 0));
    IView* view =
        multiView(name, value, stringArrayAccessor(), maker.get(), 0, 0xFFFFFFFF, false, nullptr, nullptr);
    return optional ? defaultableView(name, value, getConvertor(), view) : view;
}

IView* SHyperlink::createView(Skin* label, void* record, bool)
{
    Skin* entry = labelEntry(label);
    if (isHiddenBy(entry))
        return nullptr;
    return objectChoiceView(caption(entry), valueIn<unsigned>(this, record), objectsEnum());
}

IView* SNumber::createView(Skin* label, void* record, bool readOnly)
{
    Skin* entry = labelEntry(label);
    if (hiddenOrNonPublic(this, entry))
        return valueHolderView(valueOf(this, record));
    if (viewReadOnly(this, entry, readOnly) || !values)
        return ATextSlot::createView(label, record, readOnly);
    string name = caption(entry);
    void* value = valueOf(this, record);
    IView* view =
        checkedTextView(name, value, getConvertor(), valuesEnum(), sorted != 0, charWidth(), false, true);
    return optional ? defaultableView(name, value, getConvertor(), view) : view;
}
