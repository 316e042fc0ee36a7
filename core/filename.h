#pragma once
// Names that come from outside and become local file names: the description
// cache and file transfer ask the same question of every name a device gives.
#include <cstdint>

#include "core/string.h"

// The longest name that the file systems we write to hold, in UTF-16 units
// as Windows counts it (one for "a" or "東", two for an emoji).
constexpr uint32_t kMaxFileName = 255;

// A UTF-8 text's length as Windows counts a name or a path: UTF-16 units, a
// character past U+FFFF two, a byte that starts no well-formed sequence one
// (the replacement character it becomes).
uint32_t utf16Length(string const& text);

// The longest path, in UTF-16 units, that the program's file calls take
// (Windows' MAX_PATH less its terminator). A file written whole is made
// first beside its target by GetTempFileName, which takes a folder of at
// most MAX_PATH - 14 units.
constexpr uint32_t kMaxPathUnits = 259;
constexpr uint32_t kMaxWrittenFolderUnits = 246;

// A name that can be a local file's name as it stands, in any folder: not
// empty, at most kMaxFileName UTF-16 units, not "." or "..", no separator, drive
// colon, control character or other character Windows refuses, no trailing
// dot or blank (Windows drops them, so the file would get another name), and
// no name Windows gives a device in every folder (CON, NUL, COM1, LPT¹, ...),
// whatever extension and blanks follow it. It is well-formed UTF-8 (two
// names never become one wide name) without C1 controls, line separators or
// hidden characters (core/visibletext.h: bidi controls, and characters that
// draw nothing where no script needs them): a path made of plain names can
// stand in a log line as it is, and a name shows as the file it names.
bool isPlainFileName(string const& name);
// Why a name is not plain, to follow it in a sentence ("reorders its
// text", "holds an invisible character"); empty for a plain name.
string fileNameProblem(string const& name);

// A name Windows opens as a device in every folder: CON, NUL, COM1, LPT¹ ...
// (letter case ignored), for the part before the first dot with the blanks
// at its end dropped, so "nul.txt" and "nul .gz" are both NUL.
bool isDeviceName(string const& name);
