// The toolkit's start-up: the Windows timers behind core's timer functions,
// and the toolkit's hooks across its own folders (the DPI state's view of the
// main window, the message loop's MDI filter). The program's start-up calls
// it first; so do the tests of the toolkit.
#pragma once

// Once is enough; a second call changes nothing.
void installToolkit();
