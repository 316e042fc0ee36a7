// What the login sequence asks of the system on Windows: the program's
// start-up binds these to the login's hooks (app/connect/loginseams.h),
// beside the session start and the hand-off.
#pragma once

#include "core/loginresult.h"
#include "core/string.h"

// The record of what devices proved in their secure logins, the user data
// folder's "securehosts" (securehosts.h), so that a later process refuses a
// weaker login too; without a user data folder nothing is recorded.
// What this process proved is kept with it as well, so that it refuses a
// weaker login whatever became of the file. While another process holds
// the record's lock, the proofs wait for it on timers; one that holds it
// through every retry is stuck, and the record is written without it. A
// proof no file can take is told to the user in a box.
LoginProof provenInRecord(string const& peer, string const& host, string& place);
void noteInRecord(string const& peer, LoginProof proof);
// Proofs that wait for the record's lock.
bool secureHostsWaiting();
// The description cache's key, kept protected in the user data folder's
// "cachekey" (made by the first process that needs it).
bool readUserCacheKey(unsigned char* key);
// Opens the web address in the shell and ends the process with 0.
void openInShell(string const& url);
// The skin text rebuilds the label tree.
void loadSkinLabels(char const* text, unsigned length);
