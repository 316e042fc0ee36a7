// What the main window shows once the previous session's windows are back:
// the descriptions of the device that were left out, the device's default
// configuration, its system note, and the password change window when the
// login asked for it. GUI thread only.
#pragma once

#include "core/string.h"

namespace zq {
class message;
}

// Asks [24, 8] (when the board has a default configuration) and [48, 5].
void showDeviceNotes();
// A box that names the descriptions the load left out and why, when it left
// any out (gen/service/descriptors.h).
void showLeftOutDescriptions();
// Opens System/Password "Change Now" when bool 38 of the parameters is set.
void checkPasswordChange(zq::message const& params);

// A device text shown in a box keeps at most this many bytes, so that a
// hostile device cannot make a box the size of its memory.
constexpr uint32_t kDeviceTextLimit = 16384;
// The text cut to kDeviceTextLimit, never inside a UTF-8 sequence.
string boundedDeviceText(string const& text);
// The default configuration box's text for the device's description.
string defaultConfigurationText(string const& description);
// Forgets replies still on their way (the main window is gone).
void resetDeviceNotes();
