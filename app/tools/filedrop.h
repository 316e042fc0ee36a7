// Drag and drop of files: rows of the device's file list dragged out to other
// programs (downloaded into a temporary folder when dropped), files dropped
// onto the list or the main window (uploaded), and rows dropped onto a folder
// row of the list (moved on the device). GUI thread only.
#pragma once

#include "core/string.h"
#include "core/vector.h"

class IBase;
class ICopyHooks;
class IGenericMap;
class IPasteHooks;
class ITablePane;

// Gives the file list's pane its drag hooks and drop hooks.
void installFileDragDrop(ITablePane* pane);

// The main window's drop target: files dropped on it go up to the device's
// root. Made once the window exists, removed before it goes.
void createFilesDropTarget(IBase* mainWindow);
void removeFilesDropTarget(IBase* mainWindow);

// The hooks themselves (count 0). Drop hooks without a pane serve the main
// window; the map is the device's file list.
ICopyHooks* createFileDragHooks(ITablePane* pane);
IPasteHooks* createFileDropHooks(ITablePane* pane, IGenericMap* map);

// The CF_HDROP block: a DROPFILES header (ANSI, file list at offset 20), each
// path followed by a zero byte, and a final zero byte.
string dropFilesBlock(vector<string> const& paths);
