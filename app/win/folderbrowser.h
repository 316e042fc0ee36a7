// The shell's folder browser ("Browse for Folder") with its "Folder:" field,
// which the download and the connect window's sessions folder ask with.
#pragma once

#include <windows.h>

#include "core/string.h"

// Shows the browser owned by owner, titled title inside, with the folder
// start selected when it is given. A folder typed in the "Folder:" field is
// the answer: a full path, or a name under the selected folder. One that is
// not there keeps the browser open and says so; a field left as the browser
// wrote it answers the selected folder. False when cancelled, or when the
// selection is no folder of the file system.
bool browseForFolder(HWND owner, string const& title, string const& start, string& folder);
