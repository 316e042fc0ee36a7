// The error box of the object model: device errors on edits are shown to the
// user. The box is a hook (core/hook.h): the program's start-up binds the
// message box, tests bind one that records or logs.
#pragma once

#include <stdint.h>

#include "core/string.h"

namespace zq {
class message;
}

constexpr char kErrorBoxTitle[] = "Dravenos Korvel Error";

typedef void (*ErrorBoxFunction)(string const& title, string const& text);
// Binds the box; answers the one before.
ErrorBoxFunction setErrorBox(ErrorBoxFunction box);
// A box that writes "ERROR: <title>: <text>" to the log, for programs that
// run without a screen.
void logErrorBox(string const& title, string const& text);

void showError(string const& title, string const& text);
// For an error reply: "<text> - <description> (<code & 0xFFF>)" under the
// title "Dravenos Korvel Error"; nothing for a reply that is no error.
void showError(string const& text, zq::message const& reply);
// The device's text when not empty, else a text for the code.
string getErrorDescription(uint32_t code, string const& text);
