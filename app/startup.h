// The platform-free half of start-up: the self-update forms of the raw
// command line, the arguments turned into the parameter message, and the
// log dump of a parameter message without its secrets.
#pragma once

#include "core/message.h"
#include "core/string.h"
#include "core/vector.h"

class ostream;

// The longest argument taken, in UTF-8 bytes; a longer one ends the start
// with a message rather than being cut into something else.
constexpr unsigned kMaxArgumentBytes = 1023;

// The self-update forms: "\c <target>" copies the running executable over
// target, "\d <target>" deletes target and starts normally.
enum class SelfUpdateForm { none, copy, remove };
// The form of a raw command line and its target (everything from the fourth
// character on, unchanged). A form without a target is no form.
SelfUpdateForm selfUpdateForm(char const* commandLine, string& target);

// What parsing needs from the system.
struct CommandLineSeams {
    // True with the full path when the argument names an existing file.
    bool (*existingFile)(string const& argument, string& fullPath);
    // The parameter message handed over on standard input ("-").
    zq::message (*readHandOff)();
};

struct CommandLine {
    zq::message params;
    // Set when the process is to end at once with exitCode.
    bool exit = false;
    int exitCode = 0;
};

// The arguments after the program name, as UTF-8. The usage line and the
// "recvd:" dump go to the log stream, argument errors to the error stream.
CommandLine parseCommandLine(vector<string> const& arguments, CommandLineSeams const& seams);

// The usage line, with its end of line.
void writeUsage(ostream& out);

// message::dump of a parameter message without the password (3), the
// address-list password (1008) and the session proxy state (1018), at every
// depth: the agent's parameters nest a password of their own.
void dumpParameters(ostream& out, zq::message const& params);
