// The program's one start-up of its seams: every platform service and every
// hook through which a lower folder reaches the program gets its production
// value here, and nowhere else. WinMain calls it before it reads the command
// line; test programs call it first and then replace only what they script
// (boxes, dialogs, clocks, the bell).
#pragma once

// Safe to call again: a second call installs the same values.
void installProgramSeams();
