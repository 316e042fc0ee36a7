// The logged-in user's policy bits, as the object model reads them. The
// session sets them after the login; holders and maps read them when they
// start.
#pragma once

constexpr unsigned kPolicyRead = 0x40;   // get tables and objects
constexpr unsigned kPolicyWrite = 0x80;  // set a holder's object

unsigned getUserPolicy();
void setUserPolicy(unsigned bits);
