// Where a view's typed text goes, for the wrappers that listen to its keys.
#pragma once

#include "core/base.h"

class ComboBox;
class IWindow;
class ITextEdit;

// The window, or its first descendant, that takes typed text: a text edit,
// else a combo box (edit set to the combo's own edit when it has one).
void findTextInput(IWindow* window, Reference<ITextEdit>& edit, Reference<ComboBox>& combo);
