// The settings store: the settings messages of the running session under
// numeric ids, written together to one settings file. Id 0 is the base
// message (the main window's placement and the windows that store there).
// The persistent registry: which object saves and restores each window.
#pragma once

#include <windows.h>

#include "core/filename.h"
#include "core/settingsfile.h"
#include "core/string.h"
#include "core/vector.h"

class IWindow;

// Implemented by windows and views that save their state.
class IPersistent {
public:
    virtual void load(IMessage* message) = 0;
    virtual void save(IMessage* message, int flags) = 0;
    virtual ~IPersistent() {}
};

// Files the message under the next free id (1 to 0xFFFFFFFE, wrapping to 1).
unsigned registerSettings(IMessage* message, unsigned tag);
// The message under id (its tag becomes `tag`). When there is none: null
// without newId, else a new empty message under the next free id, which is
// stored through newId.
IMessage* getSettings(unsigned id, unsigned* newId, unsigned tag);
void removeSettings(unsigned id);

// A settings message may keep parts of its state in settings messages of
// their own, whose ids it lists (the u32 array form) under one of these
// keys: a tabbed window's panes, a table's filter rows. They belong to it.
extern char const kPanesKey[];
extern char const kFilterRowsKey[];
// Removes the settings that belong to the message, those that belong to
// them, and so on; never the base message nor an id in `keep`. The message
// itself stays where it is.
void removeOwnedSettings(IMessage* owner, vector<unsigned> const& keep);
// Writes every message to a new file beside the target and replaces the
// target with it only when every byte was written. False (and the old file
// untouched) on any failure; `why` then says why, to follow the file's name
// in a sentence ("could not be replaced: ..."), and stays empty when the
// store has no file to write. An empty name uses the name of the last save
// or load; a name given becomes that name once it was written. A target
// that is a link to a file is written through: the link stays and the file
// it leads to is replaced. A replace the system refuses for a while (another
// program has the file open, another process replaces it at the same
// instant) is tried again for up to kReplaceTries times kReplacePauseMs.
// `owner` owns any prompt of the folder creation (null for none).
// saveSettings (qaw/window/placement.h) first stores the open windows.
bool writeSettings(string const& fileName, HWND owner, string* why = nullptr);
constexpr unsigned kReplaceTries = 10;
constexpr unsigned kReplacePauseMs = 50;
// The file a path names once links are followed (the path of a link's
// target), as a path without the "\\?\" form; the path itself when it
// names no file that exists or cannot be followed.
string linkedFile(string const& path);
// Far above what the program writes (every window of a device open, 23 of
// them, saves 28 settings in 2.5 KB; a hundred windows of ten tabs, every
// table's columns and filter rows changed, would stay under 0.5 MB and
// 5,000): a file beyond either is no session of ours. Read whole, a 53 MB
// one held the program for seconds; at these bounds the worst file costs
// half a second and 55 MB.
constexpr long long kMaxSettingsFileBytes = 4 << 20;
constexpr unsigned kMaxSettingsEntries = 20000;
// Replaces the store's content with the file's messages, and the file
// becomes the one a save without a name writes: a missing one too (the first
// save creates it). A file that is there but not read (it does not open, or
// it is beyond the bounds above) leaves only an empty base message and no
// file, so nothing writes over what was not read. Answers why it was not
// read (also in the log), or an empty text.
string loadSettings(string const& fileName);
class SettingsStore;
// A settings file read apart from the store in use: a caller that must not
// give up what the store holds for a file that turns out to be refused reads
// the file first, and puts it in only when it was read.
class SettingsRead {
public:
    SettingsRead();
    ~SettingsRead();
    SettingsRead(SettingsRead const&) = delete;
    SettingsRead& operator=(SettingsRead const&) = delete;

private:
    friend string readSettings(string const& fileName, SettingsRead& read);
    friend void useSettings(SettingsRead& read);
    Reference<SettingsStore> content;
};
// Reads the file as loadSettings does, the store in use left as it is: why
// it was not read (also in the log), or an empty text.
string readSettings(string const& fileName, SettingsRead& read);
// What was read replaces the store's content, and its file becomes the one a
// save without a name writes. A read that failed leaves an empty base message
// and no file.
void useSettings(SettingsRead& read);
// The store keeps its messages but no longer has a file to write.
void forgetSettingsFile();
// The file a save without a name writes; empty when there is none.
string settingsFileName();
void clearSettings();
// Drops the store; the next use makes a new one.
void releaseSettingsStore();

// A window registered twice, or a non-window object, stops the process.
void registerPersistent(IBase* object, IPersistent* persistent);
void unregisterPersistent(IBase* object, IPersistent* persistent);
IPersistent* getPersistent(IWindow* window);
