// The user data folder and the small file and text helpers that the start-up
// unit offers to the connect window and the local services.
//
// Every file the program keeps for a user lives in
// <application data>\Trelanic\Korvel: "settings.cfg.kvw", "path" (the
// address list in use), "sessionpath" (the sessions folder in use),
// "Addresses.cdb", the old "korvel.cfg", "sessions", the description caches,
// "securehosts" (what devices proved at login, app/connect/securehosts.h)
// and "cachekey" (the protected key of the caches' names).
// Paths are UTF-8 strings; the Win32 calls take them as UTF-16.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <string>

#include "core/string.h"
#include "core/vector.h"
#include "qaw/persist/widetext.h"

// Finds, and creates when missing, the user data folder; empty when neither
// the application data folder nor "<Windows>\AppData" can be had.
string getUserDataFolder();
string pathFile();         // <user data>\path
string sessionPathFile();  // <user data>\sessionpath

// The application data look-up: SHGetFolderPath, which the program binds to
// the hook (core/hook.h); tests bind their own. False when there is no such
// folder. setAppDataLookup answers the look-up before.
typedef bool (*AppDataLookup)(string& folder);
bool systemAppData(string& folder);
AppDataLookup setAppDataLookup(AppDataLookup lookup);

// The first line of a text file without surrounding white space; empty when
// the file cannot be read. At most kFirstLineLimit bytes of it are looked at.
constexpr unsigned kFirstLineLimit = 259;
string readFirstLine(string const& path);

// Whether path names a folder that is there.
bool folderExists(string const& path);
// Whether path names a file (no folder) that is there.
bool fileIsThere(string const& path);

// Appends every entry name of folder but "." and ".." in listing order;
// false (names untouched) when the folder cannot be listed.
bool listDirectory(string const& folder, vector<string>& names);

// A new empty file in the temporary folder ("kvel" prefix); empty on failure.
string tempFileName();

// Asks the address-list store to import the list at path; no reply awaited.
void importAddressFile(string const& path);

// Fills an open/save dialog record. The file buffer holds fileChars
// characters; the initial folder is the current one.
void prepareFileDialog(OPENFILENAMEW& dialog, wchar_t* file, unsigned fileChars, HWND owner,
    wchar_t const* title, wchar_t const* filter, wchar_t const* defaultExtension, DWORD flags);
// Shows the open (save false) or save dialog; false when it was cancelled
// or could not be shown.
bool runFileDialog(OPENFILENAMEW& dialog, bool save);

// UTF-8 <-> the system's code page, in which the toolkit's windows take and
// give their texts. What the code page has no character for shows as "?"
// (which no file name holds). A text that is no UTF-8 stays as it is:
// settings of older versions kept the form's texts in the code page.
string codePageText(string const& utf8);
string utf8OfCodePage(string const& text);
// A text a form kept (settings, an address list): UTF-8 as it is, any other
// in the code page older versions kept it in.
string utf8OfKeptText(string const& text);

// Text helpers of the connect window and the description download.
bool endsWithNoCase(string const& text, char const* suffix);
// Removes prefix (case-sensitive) from text when it begins with it.
bool removePrefix(string& text, char const* prefix);
