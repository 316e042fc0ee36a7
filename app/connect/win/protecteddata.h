// Data protected for the current user by the system (CryptProtectData): the
// connect form's kept password and the key of the description cache's
// names.
#pragma once

#include "core/string.h"

// The protected form of plain; empty when plain is empty or the system
// cannot protect it.
string protectSetting(string const& plain);
// plain from a protected form; false when stored is none this user can
// unprotect.
bool unprotectData(string const& stored, string& plain);
// The form's protected password setting: a value that does not unprotect
// reads as plain text (older files).
string unprotectSetting(string const& stored);
