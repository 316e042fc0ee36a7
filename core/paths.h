#pragma once
// Full paths of the current device's cached icon sheets ("icons.png",
// "icons24.png", "icons32.png"). Empty until the description loader registers
// a device; the icon code falls back to them when the local sheets are missing.
#include "core/string.h"

extern string iconSheetPath16;
extern string iconSheetPath24;
extern string iconSheetPath32;
