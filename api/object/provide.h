// Holders, actions, queries and setup managers are named object providers
// under their type keys, through the same hooks as the object maps, so that
// the window manager finds them again.
#pragma once

#include "core/string.h"

class IObjectProvider;

void provideAs(string const& typeKey, IObjectProvider* provider);
void stopProviding(string const& typeKey, IObjectProvider* provider);
// The logged-in user's policy bits from the same hooks; every right when
// the program set none.
unsigned loginPolicyBits();
