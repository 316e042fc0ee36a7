// One process at a time writes a session file: the one that holds it. Each
// process of the program runs one session, and a second one on the same
// file would write its windows over the first's at its close. The hold is
// made of named objects of the system, named after what the file is rather
// than how it is spelt: the folder it lies in (its volume and file index,
// the same through a short name, another drive letter, a mapped or linked
// folder) and the file's long name in it, and, once the file exists, the
// file's own identity (the same through a hard or symbolic link too). The
// system drops them with the process, so a crash or a kill leaves nothing
// held.
#pragma once

#include "core/string.h"
#include "core/vector.h"

// True when this process holds the file now: it did, or it takes it (and
// lets go of the file it held before). False, with the hold as it was,
// while another process holds the file.
bool holdSessionFile(string const& file);
// Lets go of the file held, before a new process takes the session over.
void releaseSessionFile();
// The name of the hold of the file's place (its folder and long name): one
// for every spelling of one path.
string sessionHoldName(string const& file);
// Every name the hold of the file takes: its place, the place of the file
// a link leads to and, when the file exists, its identity. Another process that holds any of them holds it.
vector<string> sessionHoldNames(string const& file);
