// One process at a time writes a session file: the one that holds it. Each
// process of the program runs one session, and a second one on the same
// file would write its windows over the first's at its close. The hold is a
// named object of the system, named after the file's full path, so every
// spelling of one file (relative, other letter case, short names) finds the
// same hold; the system drops it with the process, so a crash or a kill
// leaves nothing held.
#pragma once

#include "core/string.h"

// True when this process holds the file now: it did, or it takes it (and
// lets go of the file it held before). False, with the hold as it was,
// while another process holds the file.
bool holdSessionFile(string const& file);
// Lets go of the file held, before a new process takes the session over.
void releaseSessionFile();
// The name of the hold of the file: one for every spelling of one path.
string sessionHoldName(string const& file);
