// Drag and drop of files: rows of the device's file list dragged out to other
// programs (downloaded into a temporary folder when dropped), files dropped
// onto the list or the main window (uploaded), and rows dropped onto a folder
// row of the list (moved on the device). GUI thread only.
#pragma once

#include "core/string.h"
#include "core/vector.h"

class FileDownload;
class FileUpload;
class IBase;
class ICopyHooks;
class IGenericMap;
class IPasteHooks;
class ITablePane;

// Gives the file list's pane its drag hooks and drop hooks.
void installFileDragDrop(ITablePane* pane);

// The main window's drop target: files dropped on it go up to the device's
// root. Registered once the window exists; removed when it is destroyed or
// by removeFilesDropTarget, whichever comes first.
void createFilesDropTarget(IBase* mainWindow);
void removeFilesDropTarget();

// The hooks themselves (count 0). Drop hooks without a pane serve the main
// window: they take files only, and need no rows.
ICopyHooks* createFileDragHooks(ITablePane* pane);
IPasteHooks* createFileDropHooks(ITablePane* pane);

// The CF_HDROP block: a DROPFILES header (file list at offset 20), each path
// followed by a zero, and a final zero. The paths are UTF-8; the list is ANSI
// when every path is plain ASCII and UTF-16 (fWide) otherwise, so no name is
// mangled by the code page.
string dropFilesBlock(vector<string> const& paths);
// The paths a CF_HDROP block names, as UTF-8. Read within the block's size:
// a path that runs past its end, or is longer than kMaxPathChars, is left
// out; at most kMaxDroppedFiles paths.
vector<string> droppedFiles(void const* block, size_t size);

namespace filedrop {
constexpr unsigned kMaxDroppedFiles = 4096;
// Longest path taken from a drop, in characters (the wide APIs' limit).
constexpr unsigned kMaxPathChars = 32767;
// Folders followed up from a row at most: a device whose folders contain each
// other must not hold the program.
constexpr unsigned kMaxFolderDepth = 256;
}  // namespace filedrop

// What makes the jobs: hooks (core/hook.h) the program binds to the real
// ones; tests bind fakes. Each setter answers the one before.
typedef FileUpload* (*FileUploadMaker)();
typedef FileDownload* (*FileDownloadMaker)(IGenericMap* map);
FileUploadMaker setUploadMaker(FileUploadMaker upload);
FileDownloadMaker setDownloadMaker(FileDownloadMaker download);
