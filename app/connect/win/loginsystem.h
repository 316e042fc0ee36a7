// What the login sequence asks of the system on Windows: the program's
// start-up binds these to the login's hooks (app/connect/loginseams.h),
// beside the session start and the hand-off.
#pragma once

#include "core/loginresult.h"
#include "core/string.h"

// The record of what devices proved in their secure logins, the user data
// folder's "securehosts" (securehosts.h), so that a later process refuses a
// weaker login too; without a user data folder nothing is recorded.
LoginProof provenInRecord(string const& peer, string const& host, string& place);
void noteInRecord(string const& peer, LoginProof proof);
// The description cache's key, kept protected in the user data folder's
// "cachekey" (made by the first process that needs it).
bool readUserCacheKey(unsigned char* key);
// Opens the web address in the shell and ends the process with 0.
void openInShell(string const& url);
// The skin text rebuilds the label tree.
void loadSkinLabels(char const* text, unsigned length);
