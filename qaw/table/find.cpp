// Find in table: the incremental search driven by the owner's find edit.
// Extending the text continues from the row the shorter text matched;
// deleting characters goes back to it, through the history of steps.
#include <string.h>

#include "core/convert/convertor.h"
#include "qaw/table/geometry.h"
#include "qaw/table/input.h"
#include "qaw/table/table.h"
#include "qaw/window/notifier.h"
#include "qaw/window/tooltip.h"

namespace {

bool isPrefix(string const& prefix, string const& text)
{
    return prefix.size() <= text.size() &&
        (prefix.empty() || memcmp(prefix.c_str(), text.c_str(), prefix.size()) == 0);
}

}  // namespace

void Table::setFindEdit(ITextEdit* edit)
{
    if (findEdit == edit)
        return;
    if (findEdit) {
        findEdit->removeChangeListener(findChangeListener);
        findEdit->removeFocusListener(findFocusListener);
        findEdit->removeKeyListener(findKeyListener);
        findEdit->setNavigationTarget(nullptr);
    }
    findEdit = edit;
    if (!edit)
        return;
    if (!findChangeListener) {
        findChangeListener = newMemberListener(this, &Table::onFindEditChanged);
        findFocusListener = newMemberListener(this, &Table::onFindEditFocused);
        findKeyListener = newMemberListener(this, &Table::onFindEditKey);
    }
    edit->addChangeListener(findChangeListener);
    edit->addFocusListener(findFocusListener);
    edit->addKeyListener(findKeyListener);
    // Dialog navigation asks the focused edit which keys it wants: the table
    // answers for it, so Escape clears the search instead of closing the
    // window and the row keys reach the key listener.
    edit->setNavigationTarget(this);
    edit->setCueText("Find");
}

void Table::onFindEditChanged(IEvent*)
{
    if (findEdit)
        findText(findEdit->getText(), false);
}

void Table::onFindEditFocused(IEvent*)
{
    if (!findEdit || !findEdit->isRealized())
        return;
    Reference<IWindow> tip(createTooltip("F3 - Find Next"));
    showTooltipBelow(findEdit, tip);
}

// The edit hands the navigation keys to the table: the rows move while the
// text keeps the focus.
void Table::onFindEditKey(IEvent* event)
{
    MsgEvent* key = static_cast<MsgEvent*>(event);
    int code = int(key->getMsg());
    switch (code) {
    case VK_ESCAPE:
        clearFind();
        requestFocus();
        break;
    case VK_F3:
        findNextOrFocus();
        break;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
        onKeyDown(code, int(key->getParam()));
        break;
    default:
        break;
    }
}

void Table::focusFindEdit()
{
    if (findEdit) {
        findEdit->requestFocus();
        findEdit->setSelection(0, -1);
    }
}

void Table::findNextOrFocus()
{
    if (findString.empty())
        focusFindEdit();
    else
        findText(findString, true);
}

void Table::clearFind()
{
    if (findEdit && !findEdit->getText().empty())
        findEdit->setText(string());  // the change listener runs the empty search
    findText(string(), false);
}

bool Table::rowShowsText(int row, string const& text)
{
    void* element = rows[row].element;
    unsigned last = columns.size() ? columns.size() - 1 : 0;
    for (unsigned c = 0; c < columns.size(); ++c) {
        if (c == 2 || c == 3)
            continue;
        ColumnEntry* entry = columns[c];
        if (!entry->column)
            continue;
        // The last column is the comment column; its text shows as a line
        // even while the column is hidden.
        if (!detailMode && !entry->visible && c != last)
            continue;
        void* value = counterpart(entry, element);
        if (!value)
            continue;
        if (entry->column->showsText(value, text))
            return true;
    }
    return false;
}

void Table::findText(string const& text, bool next)
{
    string lower = toLowerCopy(text);
    if (lower != findString) {
        findString = lower;
        next = false;
    }
    if (rows.empty()) {
        findHistory.clear();
        return;
    }
    if (findString.empty()) {
        findHistory.clear();
        invalidate(false);
        return;
    }
    int count = int(rows.size());
    int focus = input->marks().focusRow;
    int start;
    if (next) {
        if (findHistory.empty())
            start = focus != kNoRow ? focus : geometry->topVisibleRow();
        else
            start = findHistory.back().row + 1;
    } else {
        start = focus != kNoRow ? focus : geometry->topVisibleRow();
        for (unsigned i = findHistory.size(); i-- > 0;) {
            if (isPrefix(findHistory[i].text, findString)) {
                start = findHistory[i].row;
                findHistory.resize(i + 1);
                break;
            }
        }
    }
    if (start < 0 || start >= count)
        start = 0;
    for (int i = 0; i < count; ++i) {
        int row = (start + i) % count;
        if (rowShowsText(row, findString)) {
            FindStep step;
            step.text = findString;
            step.row = row;
            findHistory.push_back(step);
            input->moveFocus(row);
            geometry->scrollRowIntoView(row);
            invalidate(false);
            return;
        }
    }
    invalidate(false);
}
