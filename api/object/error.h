// The error box of the object model: device errors on edits are shown to the
// user. The main window installs the box; without one the text goes to the
// log, so the model also runs headless.
#pragma once

#include <stdint.h>

#include "core/string.h"

namespace zq {
class message;
}

constexpr char kErrorBoxTitle[] = "Dravenos Korvel Error";

typedef void (*ErrorBoxFunction)(string const& title, string const& text);
// Installs the box (null: the log); answers the previous one.
ErrorBoxFunction setErrorBox(ErrorBoxFunction box);

void showError(string const& title, string const& text);
// For an error reply: "<text> - <description> (<code & 0xFFF>)" under the
// title "Dravenos Korvel Error"; nothing for a reply that is no error.
void showError(string const& text, zq::message const& reply);
// The device's text when not empty, else a text for the code.
string getErrorDescription(uint32_t code, string const& text);
