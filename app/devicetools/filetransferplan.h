// What file transfer decides without touching Windows: which names the
// device may give a local file, where a planned file goes, what the progress
// box says, and the plans of an upload or a download over small interfaces
// to the local disk and the device's file list.
#pragma once

#include <stdint.h>

#include "core/string.h"
#include "core/tree.h"
#include "core/vector.h"

namespace files {

// Folders below the chosen one that a plan follows, both ways.
constexpr unsigned kMaxDepth = 32;
// A device name longer than this shows its first kShownName bytes and "...".
constexpr uint32_t kShownName = 16;
// The file service counts sizes in a u32.
constexpr uint64_t kLargestFile = 0xFFFFFFFFu;
// Refused names a plan keeps word of; the rest are only counted.
constexpr unsigned kRefusedKept = 8;
// A file may grow while it is read (a log the device writes to): a download
// reads on to the device's last chunk, up to kGrowth times the listed size
// (at least kGrowthFloor bytes), and fails past that rather than keep a part
// as if it were the file.
constexpr uint64_t kGrowth = 4;
constexpr uint64_t kGrowthFloor = 1 << 20;

// a + b, or the largest size where that does not fit: sizes come from the
// device.
inline uint64_t addSizes(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
// The most bytes a download takes of a file listed with this size (the
// growth above), within what the file service can count.
uint64_t growthLimit(uint64_t listed);

// A download is written under its name and this suffix, and takes its own
// name only when it is whole: a file cut short (a lost link, an ended
// process) never passes for the file. A partial file of that name already
// there is not the download's: it takes the next of "<name>.1.part" ...
// "<name>.9.part", so a name is planned only when the last of these fits.
constexpr char kPartSuffix[] = ".part";
constexpr unsigned kPartialTries = 10;
// "<path>.part" for try 0, "<path>.<n>.part" after it.
string partialPath(string const& localPath, unsigned n = 0);
// The name a download of a listed object is saved under: the last part of
// its "File Name", the name the list shows (a folder's trailing "/" left
// off).
string shownLocalName(string const& fileName, bool folder);

// The last part of a local path (after its last "\").
string lastPart(string const& localPath);
// folder + "\" + name; false when the result would be longer than kMaxPathUnits (core/filename.h).
bool joinLocal(string const& folder, string const& name, string& out);
// Where two names differ, for a reader who sees them drawn alike (a
// composed "é" and an "e" with a combining accent): " (<code points> in
// the list, <code points> in the name)", the differing letters of each;
// empty when the difference is plain ASCII, which shows for itself.
string differingLetters(string const& shown, string const& saved);
// The device name as the progress box shows it.
string shownName(string const& deviceName);
// "Uploading <name> (<done> of <total>[ at <rate>])", or "Downloading ...";
// the name shown as core/visibletext.h writes it.
string progressText(bool upload, string const& deviceName, uint64_t done, uint64_t total, uint32_t rate);

// Bytes per second, sampled when more than 500 ms passed since the last
// sample: the difference times 10 over the elapsed tenths of a second.
class RateMeter {
public:
    void reset(uint64_t now, uint64_t bytes);
    // The rate after this point; unchanged within 500 ms of the last sample.
    uint32_t sample(uint64_t now, uint64_t bytes);
    uint32_t rate() const { return current; }

private:
    uint64_t lastTime = 0;
    uint64_t lastBytes = 0;
    uint32_t current = 0;
};

// Names refused while planning: the first few kept for the log, all counted.
struct Refusals {
    vector<string> kept;
    unsigned count = 0;
    void add(string const& what);
    // "<what>: <the first> (and N more)", for the status line; empty when
    // nothing was refused.
    string text(char const* what) const;
    // "<what>:" and each kept one on a line of its own, then "(and N
    // more)": for a box.
    string lines(char const* what) const;
    // Adds what other refused, after these.
    void take(Refusals const& other);
};
// What a download that has ended tells the File List: how many of its
// planned files arrived ("N of M files arrived"), then either the names it
// wrote ("... as "a" (and 2 more)") or, when any file did not arrive, what
// was not downloaded and why. The second is true when something did not
// arrive: the status line shows it in red.
struct DownloadOutcome {
    unsigned arrived = 0;
    unsigned planned = 0;
    bool cancelled = false;
    // Refused by the plan, passed over or failed while it ran.
    Refusals missed;
    // The local paths of the ids asked for.
    vector<string> selected;
};
bool outcomeText(DownloadOutcome const& outcome, string& text);
// What a plan writes, for the status line: "<what> "<name>" (and N more)"
// with the last part of the first local path; empty for none.
string writtenNote(char const* what, vector<string> const& localPaths);
// A device's name as a refusal names it: in quotes, its first kQuotedName
// bytes; shown and logged with what it holds made visible
// (core/visibletext.h).
constexpr uint32_t kQuotedName = 64;
string quotedName(string const& name);

// The local disk as upload planning sees it.
struct LocalInfo {
    // The path's last part after making it full; empty: nothing to plan.
    string name;
    bool exists = false;
    bool folder = false;
    // A folder that is a link elsewhere (junction, symbolic link).
    bool redirect = false;
    uint64_t size = 0;
    // Tells folders apart (volume and file index); 0 when unknown.
    uint64_t identity = 0;
};
class ILocalFiles {
public:
    virtual ~ILocalFiles() {}
    virtual bool inspect(string const& path, LocalInfo& info) = 0;
    // The names in a folder, without "." and "..".
    virtual bool list(string const& folder, vector<string>& names) = 0;
};

struct UploadItem {
    string deviceName;
    string localPath;
    uint64_t size;
};
struct UploadPlan {
    // Device folders to make, each before the files planned into it.
    vector<string> folders;
    vector<UploadItem> files;
    uint64_t total = 0;
    Refusals refused;
};
// Plans each path under prefix ("" the device's root, else ending in "/"):
// files as they are, folders with what they hold; a file larger than the
// service can carry, a redirected folder, a folder inside itself and
// anything deeper than kMaxDepth are refused.
void planUpload(ILocalFiles& local, vector<string> const& paths, string const& prefix, UploadPlan& plan);

// The device's file list as download planning sees it.
struct DeviceObject {
    bool folder = false;
    string fileName;
    string basename;
    uint64_t size = 0;
    // The list gave the size.
    bool sized = false;
};
class IDeviceFiles {
public:
    virtual ~IDeviceFiles() {}
    virtual bool find(unsigned id, DeviceObject& object) = 0;
    // The ids whose "container" is folder.
    virtual void children(unsigned folder, vector<unsigned>& ids) = 0;
};

struct DownloadItem {
    bool folder;
    string deviceName;
    string localPath;
    uint64_t size;
    // The most bytes the local file takes: growthLimit of the listed size,
    // or what the file service can count when the list gave none.
    uint64_t limit;
};
// A local path as the disk compares it: Windows takes "README" and
// "Readme" for one file. The plan's own fold knows the ASCII letters; the
// program passes the system's, which knows every script's.
using NameFold = string (*)(string const& path);
string asciiFold(string const& path);

struct DownloadPlan {
    // Folders and files in the order they are made, a folder before what it
    // holds.
    vector<DownloadItem> items;
    // The local paths of the ids asked for themselves.
    vector<string> selected;
    set<unsigned> planned;
    // The listed sizes' sum, saturated.
    uint64_t total = 0;
    unsigned files = 0;
    Refusals refused;
    // The local paths taken so far, folded, and whether each is a folder.
    map<string, bool> taken;
};
// Plans the objects of ids into folder, each object once: folders with all
// they contain, each under the name the list shows (shownLocalName). A name
// that is not plain, a basename other than the shown name, a file whose
// last partial name (partialPath) is too long a name or path, anything deeper than kMaxDepth and a file whose
// name the plan already gives another file or folder (as fold compares names) are refused: one download never
// writes over another.
void planDownload(IDeviceFiles& device, vector<unsigned> const& ids, string const& folder, DownloadPlan& plan,
    NameFold fold = asciiFold);

}  // namespace files
