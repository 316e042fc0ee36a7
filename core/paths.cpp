#include "core/paths.h"

// Constant-initialised, so they are empty before any static initialiser runs.
string iconSheetPath16;
string iconSheetPath24;
string iconSheetPath32;
