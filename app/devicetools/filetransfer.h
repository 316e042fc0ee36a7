// File transfer between this computer and the device's file store. The
// device lists its files in the object map at [72] (read by slot name:
// "type" 5 for a folder, "container", "File Name", "Size", "basename") and
// moves their bytes through its file service at [2, 2]:
//   1 open for writing   string 1 name                  -> STD_ID handle
//   2 write a chunk      STD_ID, raw 3 bytes, bool 4 last -> status
//   3 open for reading   string 1 name                  -> STD_ID handle
//   4 read a chunk       STD_ID, u32 2 largest chunk     -> raw 3, bool 4 last
//   5 abandon            STD_ID                          (no reply awaited)
//   6 make a folder      string 1 name                   (no reply awaited)
// A job keeps one request in flight and does its disk work while it is out:
// an upload reads the next chunk, a download asks for the next chunk before
// it writes the one it got. It opens its progress box only when it runs
// longer than kProgressDelayMs; it keeps itself alive until it ends.
#pragma once

#include <stdint.h>

#include "core/base.h"
#include "core/string.h"
#include "core/vector.h"

class IGenericMap;
class IObject;
class ITablePane;

namespace files {
// The device's chunk size, not 32,768.
constexpr uint32_t kChunkBytes = 32168;
constexpr unsigned kProgressDelayMs = 300;
constexpr unsigned kRateSampleMs = 500;
// The prefix of the temporary folder a drag downloads into.
constexpr char kTempPrefix[] = "vk";
// "type" of a folder in the file list.
constexpr uint64_t kFolderType = 5;

// A file object's value by slot name, read only where the object's type has
// a slot of that name holding that kind of value (a number of 4 or 8 bytes, a
// string): false, value untouched, otherwise.
bool fileNumber(IObject* object, char const* slot, uint64_t& value);
bool fileText(IObject* object, char const* slot, string& value);
}  // namespace files

// One upload: plan, then start. Started, it ends by itself (or when its
// progress box is closed) and drops its own reference then.
class FileUpload : public virtual IBase {
public:
    // Plans each local file or folder (folders recursively, command 6 for
    // each) under devicePrefix ("" is the device's root, else it ends in
    // "/"). True when any file was planned.
    virtual bool plan(vector<string> const& localPaths, string const& devicePrefix) = 0;
    virtual void start() = 0;
    // As closing the progress box: abandons the open device file, ends.
    virtual void cancel() = 0;
    virtual bool finished() = 0;
};

// A new upload (count 0).
FileUpload* createFileUpload();

// One download of objects of the map at [72] into a local folder.
class FileDownload : public virtual IBase {
public:
    // Plans the objects of these ids (folders with all they contain, each
    // object once) into folder; an empty folder makes a temporary folder
    // (prefix files::kTempPrefix in the temp path) and creates an empty file
    // for each planned file at once, so that a drag can name them. True when
    // any file or folder was planned.
    virtual bool plan(vector<unsigned> const& ids, string const& folder) = 0;
    // The local paths of the selected objects themselves (not what folders
    // hold), for a drag's file list; empty unless planned into a temporary
    // folder.
    virtual vector<string> const& dragPaths() = 0;
    virtual void start() = 0;
    // Starts when not started, then steps the message loop until the job
    // has ended (used from inside a drop).
    virtual void runToEnd() = 0;
    // As closing the progress box: abandons the open device file, deletes
    // the partly written local file, ends.
    virtual void cancel() = 0;
    virtual bool finished() = 0;
    // Files that arrived whole.
    virtual unsigned completed() = 0;
    // Files planned.
    virtual unsigned planned() = 0;
    // Why the last plan refused objects: "<what>: <the first> (and N
    // more)", empty when it refused none.
    virtual string refusal(char const* what) = 0;
    // "<what> "<name>" (and N more)": the local name of the first object
    // asked for, as it is written; empty when none was planned.
    virtual string written(char const* what) = 0;
    // When the job has ended, this pane's status line (held until then)
    // says how many files arrived and, in red, which did not and why.
    // Without a pane, or once its window is gone, a box names the files the
    // job passed over (a local file it could not make).
    virtual void reportTo(ITablePane* pane) = 0;
    // Deletes every planned local file and, when empty, the temporary folder
    // (only what plan made with an empty folder). Called by the drag before
    // it lets the job go; the destructor does the same.
    virtual void deleteTemporaries() = 0;
};

namespace files {
// The file a download's temporary folder holds while a process uses it.
constexpr char kTemporaryHoldFile[] = "korvel.hold";
// The title of the message that names them in the next process.
constexpr char kDownloadCutTitle[] = "Download did not finish";
// Ends every download under way, each file cut short deleted (its partial
// file): the process is about to end. The local paths of those files, for a
// message, "" when none was under way.
string cutDownloads();
// Removes the temporary folders that downloads of this program left (a
// process that ended without removing its own) and that no live process
// holds.
void sweepTemporaryFolders();
}  // namespace files

// A new download (count 0) over the file map (held).
FileDownload* createFileDownload(IGenericMap* map);
// The same over a list of the caller's that outlives the job (tests).
namespace files {
class IDeviceFiles;
}
FileDownload* createFileDownload(files::IDeviceFiles* list);

// Gives a table of files the "Upload..." toolbar button (after a
// separator), the "Download" action on its selected rows, and the drag and
// drop hooks; its rows and its status line show the names as a download
// writes them. The start-up binds it as the installer of the "file" slot
// kind (gen/slots/win/screen.h).
void installFileTransfer(ITablePane* pane);

// "Upload...": the open-file dialog "Upload File", then an upload of what
// was chosen into the device's root. "Download": the folder chooser "Select
// Download Folder:", then a download of the pane's selected rows.
void uploadChosen();
void downloadSelected(ITablePane* pane);
namespace files {
// The toolbar items installFileTransfer adds, after the table's own.
constexpr int kUploadSeparatorId = 40;
constexpr int kUploadButtonId = 41;
// The status line's cell that says why rows were refused, right of the
// table's count.
constexpr unsigned kRefusalCell = 1;
}  // namespace files
// Says in the pane's status line, in red, why rows were refused (a download's
// or a copy's refusal text); an empty text takes the cell away.
void showRefusal(ITablePane* pane, string const& text);
// The same cell, not red: the name of the file a copy or download writes.
void showWritten(ITablePane* pane, string const& text);

// The dialogs as hooks (core/hook.h): true with the chosen paths (or
// folder). The program binds the common dialogs; tests script them. Each
// setter answers the one before.
typedef bool (*UploadChooser)(vector<string>& paths);
typedef bool (*FolderChooser)(string& folder);
bool commonUploadDialog(vector<string>& paths);
bool commonFolderChooser(string& folder);
UploadChooser setUploadChooser(UploadChooser upload);
FolderChooser setFolderChooser(FolderChooser folder);
// One step of the message loop for runToEnd, a hook the program binds to
// the real loop (tests answer the device there).
typedef void (*TransferLoopStep)();
TransferLoopStep setTransferLoopStep(TransferLoopStep step);
