// The Windows program's screen of described objects (gen/type/screen.h).
#pragma once

#include "core/string.h"

// The doit's question in a question box, waited for without blocking: the
// program's DoitAsker (gen/slots/filters.h).
void askInQuestionBox(
    string const& title, string const& text, void (*answer)(void* context, bool yes), void* context);

// Installs them: every Windows program that shows forms, tables or row flags
// calls it from its start-up.
void installDescribedScreen();
