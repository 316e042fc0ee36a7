// The Windows program's views of described objects (gen/type/slotviews.h).
#pragma once

// Installs them: every Windows program that shows forms, tables or row flags
// calls it from its start-up.
void installSlotViews();
