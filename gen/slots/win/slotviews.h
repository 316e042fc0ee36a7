// The Windows program's views of described objects (gen/type/slotviews.h).
#pragma once

// Installs them: every Windows program that shows forms, tables or row flags
// calls it from its start-up.
void installSlotViews();

// The Windows platform's start-up and these views: what a program that shows
// described objects, and no more of the program, installs first.
void installPlatformAndSlotViews();
