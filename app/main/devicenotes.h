// What the main window shows once the previous session's windows are back:
// the device's default configuration, its system note, and the password
// change window when the login asked for it. GUI thread only.
#pragma once

namespace zq {
class message;
}

// Asks [24, 8] (when the board has a default configuration) and [48, 5].
void showDeviceNotes();
// Opens System/Password "Change Now" when bool 38 of the parameters is set.
void checkPasswordChange(zq::message const& params);
