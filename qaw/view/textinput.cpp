/*
 * Searches a window tree depth first for the first text edit or combo box; when there is none,
 * both references stay untouched.
 */
#include "qaw/view/textinput.h"

#include "qaw/widget/combobox.h"
#include "qaw/widget/textedit.h"

void findTextInput(IWindow* w, Reference<ITextEdit>& edit, Reference<ComboBox>& combo)
{
    if (!w)
        return;
    if (ITextEdit* e = queryInterface<ITextEdit>(w, iid::TextEdit)) {
        edit = e;
        return;
    }
    if (ComboBox* c = queryInterface<ComboBox>(w, iid::ComboBox)) {
        combo = c;
        edit = queryInterface<ITextEdit>(c->getTextEdit(), iid::TextEdit);
        return;
    }
    // Both references must come in empty: a set one ends this loop before any child is searched.
    for (IWindow* child = w->getChild(nullptr); child && !edit && !combo; child = w->getChild(child))
        findTextInput(child, edit, combo);
}
