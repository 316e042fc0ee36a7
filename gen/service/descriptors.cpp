#include "gen/service/descriptors.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "core/filename.h"
#include "core/hook.h"
#include "core/paths.h"
#include "core/platform.h"
#include "core/stream.h"
#include "gen/reader.h"
#include "gen/service/service.h"
#include "gen/type/containers.h"
#include "gen/type/predicate.h"

namespace {

// Far more files than a device offers; a longer list is not taken whole.
constexpr size_t kMaxEntries = 4096;
constexpr unsigned kMaxVersion = 32;
constexpr unsigned kMaxName = 128;

Hook<CacheFolderMaker> folderMaker("cache folder maker");

// Cache paths are the system's own: they are logged and shown.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool endsWithNoCase(string const& text, char const* suffix)
{
    size_t n = strlen(suffix);
    if (text.size() < n)
        return false;
    char const* tail = text.c_str() + text.size() - n;
    for (size_t i = 0; i < n; ++i)
        if (lower(tail[i]) != lower(suffix[i]))
            return false;
    return true;
}

bool isPng(string const& name) { return endsWithNoCase(name, ".png"); }

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An entry of the descriptor list the program cannot use is said once, by
// name, for the first few of them: a list of thousands says the rest as a
// count.
constexpr size_t kMaxLeftOutLines = 16;

void leftOut(string const& name, char const* why, size_t count)
{
    if (count > kMaxLeftOutLines)
        return;
    logStream << "left out of the list: ";
    writeLogText(logStream, name);
    logStream << " (" << why << ")" << endl;
}

string joinPath(string const& folder, string const& name)
{
    string path = folder;
    path += kPathSeparator;
    return path + name;
}

// Descriptions that no load would take by the list's own word are left out
// before they are fetched: one past kMaxDescriptionBytes, and each past what
// the ones before it (dravens.jg first) left of kMaxDescriptionSetBytes.
void leaveOutByListedSize(vector<DescriptorEntry>& entries)
{
    uint64_t described = 0;
    auto weigh = [&described](DescriptorEntry& entry) {
        entry.leftOut = nullptr;
        if (!entry.gz)
            return;
        if (entry.size > kMaxDescriptionBytes)
            entry.leftOut = kDescriptionTooLarge;
        else if (described + entry.size > kMaxDescriptionSetBytes)
            entry.leftOut = kDescriptionsTooLarge;
        else
            described += entry.size;
    };
    for (DescriptorEntry& entry : entries)
        if (entry.name == kMainDescription) {
            weigh(entry);
            break;
        }
    for (DescriptorEntry& entry : entries)
        if (entry.name != kMainDescription)
            weigh(entry);
}

}  // namespace

bool isSafeCacheName(string const& name)
{
    // The cache's own files start with a dot; ".." never reaches the disk.
    return !name.empty() && name.size() <= kMaxName && name[0] != '.' && name.find("..") == string::npos &&
        isPlainFileName(name);
}

bool isPlainVersion(string const& version)
{
    if (version.empty() || version.size() > kMaxVersion || !isAlnum(version[0]) || !isAlnum(version.back()))
        return false;
    for (uint32_t i = 0; i < version.size(); ++i) {
        char c = version[i];
        // Neither "-" nor a blank inside a name means anything to a file
        // system; ".." would.
        if (!(isAlnum(c) || c == '-' || c == ' ' || (c == '.' && version[i + 1] != '.')))
            return false;
    }
    return true;
}

string parseDescriptorList(char const* text, size_t length, vector<DescriptorEntry>& entries)
{
    entries.clear();
    // Every entry ends with a comma: what follows the last one is not taken.
    size_t keep = 0;
    for (size_t i = length; i > 0; --i)
        if (text[i - 1] == ',') {
            keep = i - 1;
            break;
        }
    if (keep > 0x7FFFFFF0u)
        return kCorruptedList;
    JSNodeReader reader;
    if (reader.feed("[", 1) != 1 || reader.feed(text, uint32_t(keep)) != int32_t(keep) ||
        reader.feed("]", 1) != 1 || reader.state() != JSNodeReader::Complete)
        return kCorruptedList;
    JSNode const* root = reader.root();
    size_t unusable = 0;
    bool mainKept = false, mainVersionRefused = false;
    for (JSNode const* item = root ? root->firstChild() : nullptr; item; item = item->next) {
        DescriptorEntry entry;
        for (JSNode const* field = item->kind == JSNode::Object ? item->first : nullptr; field;
             field = field->next) {
            uint32_t key = jsKeyCode(field->key);
            if (key == jsKeyCode("name") && field->kind == JSNode::String)
                entry.name = field->text;
            else if (key == jsKeyCode("size"))
                entry.size = field->intValue(0);
            else if (key == jsKeyCode("vers") && field->kind == JSNode::String)
                entry.version = field->text;
            else if (jsKeyIs(field->key, "crc"))
                entry.crc = field->intValue(0);
        }
        bool png = isPng(entry.name);
        char const* why = nullptr;
        if (entry.name.empty())
            why = "it has no name";
        else if (entry.size == 0)
            why = "its size is 0";
        else if (!png && entry.version.empty())
            why = "it has no version";
        // What the device names must stay inside the cache folder; of the
        // versions only the main description's names a folder, the others
        // are text.
        else if (!isSafeCacheName(entry.name))
            why = "its name is not a plain file name";
        else if (entry.name == kMainDescription && !isPlainVersion(entry.version))
            why = "its version cannot name a cache folder";
        else if (entries.size() >= kMaxEntries)
            why = "the list names too many files";
        if (why) {
            if (entry.name == kMainDescription && entry.size != 0 && !isPlainVersion(entry.version) &&
                !mainVersionRefused) {
                mainVersionRefused = true;
                logStream << "version of " << kMainDescription << ": ";
                writeLogText(logStream, entry.version);
                logStream << endl;
            }
            leftOut(entry.name, why, ++unusable);
            continue;
        }
        mainKept = mainKept || entry.name == kMainDescription;
        entry.gz = !png;
        entries.push_back(entry);
    }
    if (unusable > kMaxLeftOutLines)
        logStream << "left out of the list: " << (unusable - kMaxLeftOutLines) << " more entries" << endl;
    // Without it nothing can be cached: the reason is its version, not that
    // the device has none.
    if (!mainKept && mainVersionRefused) {
        entries.clear();
        return kBadMainVersion;
    }
    return string();
}

CacheFolderMaker setCacheFolderMaker(CacheFolderMaker maker) { return folderMaker.bind(maker); }

string makeDeviceCacheFolder(string const& version, uint32_t crc, string const& device)
{
    return device.empty() || isSafeCacheName(device) ? folderMaker()(version, crc, device) : string();
}

string sideFilePath(string const& folder, string const& name) { return joinPath(folder, name + kCrcSuffix); }

bool readSideFile(string const& path, uint32_t& crc)
{
    int fd = platformOpen(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    char line[16];
    long got = platformRead(fd, line, 15);
    platformClose(fd);
    if (got <= 0)
        return false;
    uint64_t value = 0;
    long i = 0;
    for (; i < got && line[i] >= '0' && line[i] <= '9'; ++i) {
        value = value * 10 + unsigned(line[i] - '0');
        if (value > 0xFFFFFFFFu)
            return false;
    }
    if (i == 0 || (i < got && line[i] != '\r' && line[i] != '\n'))
        return false;
    crc = uint32_t(value);
    return true;
}

namespace {

bool writeSideFile(string const& path, uint32_t crc)
{
    char text[16];
    int n = snprintf(text, sizeof text, "%u\n", crc);
    int fd = platformOpen(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
        return false;
    bool ok = platformWrite(fd, text, unsigned(n)) == n;
    platformClose(fd);
    return ok;
}

// The names in a cache folder, from one listing, so that a warm check opens
// no file per entry to learn whether it is there (Windows names match
// without case); and whether the crc index is at least as new as every side
// file.
class FolderNames {
public:
    explicit FolderNames(string const& folder)
    {
        platformEachName(folder.c_str(), &FolderNames::add, this);
        std::sort(names.begin(), names.end());
    }
    bool has(string const& name) const { return std::binary_search(names.begin(), names.end(), fold(name)); }
    bool indexCurrent() const { return hasIndex && indexWritten >= newestSideFile; }

private:
    static void add(char const* name, int64_t written, void* context);
    static string fold(string name)
    {
#ifdef _WIN32
        for (uint32_t i = 0; i < name.size(); ++i)
            name[i] = lower(name[i]);
#endif
        return name;
    }
    vector<string> names;
    bool hasIndex = false;
    int64_t indexWritten = 0;
    int64_t newestSideFile = INT64_MIN;
};

// The crcs of the side files gathered in one file, "<crc> <name>" lines, the
// last line of a name counting: a warm check reads it instead of one side
// file per entry. The side files stay the word on a file being whole: a line
// counts only while its side file is there and the index was written after
// every side file (so a side file written by anything else wins); a line is
// written after its side file, and a side file goes before its data file is
// written again. The name cannot be a device file's: those never start with
// a dot.
constexpr char kCrcIndex[] = ".crcs";
constexpr uint32_t kMaxCrcIndex = 1 << 20;
// Lies in the folder while its descriptions load: a load that never ended
// (a description that stopped the program) leaves it behind, and then
// nothing in the folder is trusted again.
constexpr char kLoadingMark[] = ".loading";
// How the device whose files the folder holds proved itself at login: the
// proof's name (proofLine) and a line end. Written before the first file.
constexpr char kProofRecord[] = ".proof";

void FolderNames::add(char const* name, int64_t written, void* context)
{
    FolderNames* self = static_cast<FolderNames*>(context);
    string folded = fold(name);
    if (folded == kCrcIndex) {
        self->hasIndex = true;
        self->indexWritten = written;
    } else if (folded.size() > strlen(kCrcSuffix) &&
        strcmp(folded.c_str() + folded.size() - strlen(kCrcSuffix), kCrcSuffix) == 0) {
        self->newestSideFile = std::max(self->newestSideFile, written);
    }
    self->names.push_back(folded);
}

struct CrcLine {
    string name;
    uint32_t crc;
};

vector<CrcLine> readCrcIndex(string const& folder)
{
    vector<CrcLine> lines;
    int fd = platformOpen(joinPath(folder, kCrcIndex).c_str(), O_RDONLY);
    if (fd < 0)
        return lines;
    string text;
    char block[4096];
    long got;
    while (text.size() < kMaxCrcIndex && (got = platformRead(fd, block, sizeof block)) > 0)
        text.append(block, uint32_t(got));
    platformClose(fd);
    uint32_t at = 0;
    while (at < text.size()) {
        uint32_t end = at;
        while (end < text.size() && text[end] != '\n')
            ++end;
        // A cut last line (a write that did not finish) is not taken.
        if (end == text.size())
            break;
        uint64_t crc = 0;
        uint32_t i = at;
        for (; i < end && text[i] >= '0' && text[i] <= '9' && crc <= 0xFFFFFFFFu; ++i)
            crc = crc * 10 + unsigned(text[i] - '0');
        if (i > at && i < end && text[i] == ' ' && crc <= 0xFFFFFFFFu) {
            string name(text.c_str() + i + 1, end - i - 1);
            if (isSafeCacheName(name))
                lines.push_back({name, uint32_t(crc)});
        }
        at = end + 1;
    }
    return lines;
}

string crcLine(string const& name, uint32_t crc)
{
    char number[16];
    snprintf(number, sizeof number, "%u ", crc);
    return string(number) + name + "\n";
}

bool writeCrcIndex(string const& folder, string const& text, bool append)
{
    int fd =
        platformOpen(joinPath(folder, kCrcIndex).c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC));
    if (fd < 0)
        return false;
    bool ok = platformWrite(fd, text.c_str(), text.size()) == long(text.size());
    platformClose(fd);
    // A line that may be cut or missing must not vouch for an older file.
    if (!ok)
        platformRemove(joinPath(folder, kCrcIndex).c_str());
    return ok;
}

void addName(char const* name, int64_t, void* context)
{
    static_cast<vector<string>*>(context)->push_back(name);
}

// Every file of the folder goes: the next check fetches all of them again.
void dropFolder(string const& folder)
{
    vector<string> names;
    platformEachName(folder.c_str(), addName, &names);
    for (string const& name : names)
        platformRemove(joinPath(folder, name).c_str());
}

string proofLine(LoginProof proof)
{
    return proof == LoginProof::salted ? "salted\n" : proof == LoginProof::unsalted ? "unsalted\n" : "none\n";
}

bool recordedProof(string const& folder, LoginProof proof)
{
    int fd = platformOpen(joinPath(folder, kProofRecord).c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    char text[32];
    long got = platformRead(fd, text, sizeof text);
    platformClose(fd);
    string want = proofLine(proof);
    return got == long(want.size()) && memcmp(text, want.c_str(), want.size()) == 0;
}

// The folder's files count for this session only when they came from a
// device that proved itself the same way: otherwise they all go, and the
// folder is this proof's from now on.
void claimFolder(string const& folder, LoginProof proof)
{
    if (recordedProof(folder, proof))
        return;
    dropFolder(folder);
    string line = proofLine(proof);
    int fd = platformOpen(joinPath(folder, kProofRecord).c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
        return;
    // A record cut short names no proof: the next session starts afresh.
    if (platformWrite(fd, line.c_str(), line.size()) != long(line.size()))
        platformRemove(joinPath(folder, kProofRecord).c_str());
    platformClose(fd);
}

void writeLoadingMark(string const& folder)
{
    int fd = platformOpen(joinPath(folder, kLoadingMark).c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    if (fd >= 0)
        platformClose(fd);
}

std::unique_ptr<JSNodeReader> memberReader(bool primed)
{
    std::unique_ptr<JSNodeReader> reader(new JSNodeReader);
    // The document counts as a level of its own.
    reader->depthLimit = kMaxDescriptionDepth + 1;
    // An open array holding one empty member: what follows continues it.
    if (primed)
        reader->feed("[[]", 3);
    reader->completionDepth = 2;
    return reader;
}

// What a reader that failed came to: too deep, or malformed.
DescriptionLoad readerFailure(JSNodeReader const& reader)
{
    return reader.failed() && strcmp(reader.error(), "nested too deeply") == 0 ? DescriptionLoad::TooDeep
                                                                               : DescriptionLoad::Unreadable;
}

// Reads the file from its start, member by member of its top-level array;
// with build, every member that is an object becomes a service. read: the
// bytes it read.
DescriptionLoad readMembers(int fd, uint64_t budget, bool build, uint64_t& read)
{
    read = 0;
    if (platformSeek(fd, 0, SEEK_SET) != 0)
        return DescriptionLoad::Unreadable;
    std::unique_ptr<JSNodeReader> reader = memberReader(false);
    // The top-level array has closed: only then may the file end.
    bool closed = false;
    char block[kDescriptionBlock];
    for (;;) {
        long got = platformRead(fd, block, kDescriptionBlock);
        if (got < 0)
            return readerFailure(*reader);
        if (got == 0)
            break;
        read += uint64_t(got);
        if (read > budget)
            return read > kMaxDescriptionBytes ? DescriptionLoad::TooLarge : DescriptionLoad::OverBudget;
        uint32_t at = 0;
        while (at < uint32_t(got)) {
            int32_t used = reader->feed(block + at, uint32_t(got) - at);
            if (used < 0)
                return readerFailure(*reader);
            at += uint32_t(used);
            if (reader->state() != JSNodeReader::Complete) {
                if (at < uint32_t(got))
                    return readerFailure(*reader);
                break;
            }
            closed = reader->openDepth() <= 1;
            JSNode const* root = reader->root();
            if (!root || !root->firstChild())
                return DescriptionLoad::Loaded;
            if (build)
                loadServices(root);
            reader = memberReader(true);
        }
    }
    return closed ? DescriptionLoad::Loaded : DescriptionLoad::Unreadable;
}

vector<LeftOutDescription>& leftOutList()
{
    static vector<LeftOutDescription>* list = new vector<LeftOutDescription>;
    return *list;
}

}  // namespace

char const* leftOutReason(DescriptionLoad result)
{
    switch (result) {
    case DescriptionLoad::TooLarge:
        return kDescriptionTooLarge;
    case DescriptionLoad::TooDeep:
        return kDescriptionTooDeep;
    case DescriptionLoad::OverBudget:
        return kDescriptionsTooLarge;
    default:
        return nullptr;
    }
}

DescriptionLoad loadDescription(string const& path, uint64_t budget, uint64_t& size)
{
    size = 0;
    // The cache's paths are made of plain names (core/filename.h).
    logStream << "loading " << path << endl;
    int fd = platformOpen(path.c_str(), O_RDONLY);
    if (fd < 0) {
        errorStream << "could not open " << path << endl;
        return DescriptionLoad::Unreadable;
    }
    budget = std::min<uint64_t>(budget, kMaxDescriptionBytes);
    uint64_t read = 0;
    // Read through once before any service is made: a file left out, or
    // one that does not parse, registers nothing.
    DescriptionLoad result = readMembers(fd, budget, false, read);
    if (result == DescriptionLoad::Loaded)
        result = readMembers(fd, budget, true, read);
    platformClose(fd);
    if (result == DescriptionLoad::Unreadable)
        errorStream << "parse error" << endl;
    else if (result == DescriptionLoad::Loaded)
        size = read;
    return result;
}

bool loadDescriptorFile(string const& path)
{
    uint64_t size = 0;
    DescriptionLoad result = loadDescription(path, kMaxDescriptionBytes, size);
    if (char const* why = leftOutReason(result))
        errorStream << why << ": " << path << endl;
    return result == DescriptionLoad::Loaded;
}

vector<LeftOutDescription> const& leftOutDescriptions() { return leftOutList(); }

string leftOutNotice()
{
    vector<LeftOutDescription> const& list = leftOutList();
    if (list.empty())
        return string();
    string text = "The device sent descriptions that Korvel left out: the windows they describe are "
                  "missing from this session.\n";
    for (size_t i = 0; i < list.size() && i < kNoticeLines; ++i) {
        char const* why = list[i].why;
        string limit = !strcmp(why, kDescriptionTooDeep) ? toDecimal(kMaxDescriptionDepth) + " levels"
            : !strcmp(why, kDescriptionTooLarge)
            ? toDecimal(kMaxDescriptionBytes >> 20) + " MB"
            : toDecimal(uint32_t(kMaxDescriptionSetBytes >> 20)) + " MB a device";
        text += "\n" + list[i].name + ": " + why + " (over " + limit + ")";
    }
    if (list.size() > kNoticeLines)
        text += "\nand " + toDecimal(uint64_t(list.size() - kNoticeLines)) + " more";
    return text;
}

DescriptorList::DescriptorList(FileFetcher* f)
    : fetcher(f),
      listFetched(newMemberListener(this, &DescriptorList::onListFetched)),
      fileFetched(newMemberListener(this, &DescriptorList::onFileFetched))
{
}

DescriptorList::~DescriptorList()
{
    if (fetcher) {
        fetcher->cancel(nullptr);
        fetcher->stop();
    }
}

void DescriptorList::notify()
{
    Reference<EventListener> held = listener;
    if (held)
        held->invoke(nullptr);
}

void DescriptorList::fail(string const& why)
{
    error = why;
    notify();
}

uint64_t DescriptorList::bytesDone() const
{
    return received + (currentSink ? currentSink->bytesReceived() : 0);
}

void DescriptorList::start()
{
    listData = new MemorySink;
    received = toFetch = 0;
    error = string();
    fetcher->fetch(listData.get(), kListName, false, listFetched);
}

void DescriptorList::onListFetched(IEvent*)
{
    if (!fetcher->isDone())
        return;
    auto self = keepAlive<IBase>(this);
    if (fetcher->hasError()) {
        if (fetcher->errorCode() == 2)
            missingIndex = true;
        fail(kCouldNotFetchIndex);
        return;
    }
    checkCache(reinterpret_cast<char const*>(listData->bytes.data()), listData->bytes.size());
}

int64_t DescriptorList::checkCache(char const* text, size_t length)
{
    string problem = parseDescriptorList(text, length, entries);
    folder = string();
    bool keep = keepsFiles();
    if (problem.empty()) {
        problem = kNoMainDescription;
        for (DescriptorEntry const& entry : entries)
            if (entry.name == kMainDescription) {
                folder = makeDeviceCacheFolder(entry.version, entry.crc, keep ? device : string());
                problem = folder.empty() ? kCouldNotMakeFolder : "";
                break;
            }
    }
    if (!problem.empty()) {
        entries.clear();
        fail(problem);
        return -1;
    }
    index = 0;
    toFetch = 0;
    written = 0;
    cacheUsed = dropped = false;
    // A session's own folder may hold what an earlier process left there:
    // nothing in it is ever taken as cached.
    if (keep)
        claimFolder(folder, proof);
    else
        dropFolder(folder);
    FolderNames present(folder);
    if (present.has(kLoadingMark)) {
        dropFolder(folder);
        if (keep)
            claimFolder(folder, proof);
        present = FolderNames(folder);
    }
    vector<CrcLine> known;
    if (present.indexCurrent())
        known = readCrcIndex(folder);
    auto byName = [](CrcLine const& a, CrcLine const& b) { return a.name < b.name; };
    std::stable_sort(known.begin(), known.end(), byName);
    string rewritten;
    bool learned = false;
    leaveOutByListedSize(entries);
    for (DescriptorEntry& entry : entries) {
        entry.cached = false;
        if (entry.leftOut)
            continue;
        if (keep && present.has(entry.name) && present.has(entry.name + kCrcSuffix)) {
            uint32_t crc = 0;
            auto lines = std::equal_range(known.begin(), known.end(), CrcLine {entry.name, 0}, byName);
            bool found = lines.first != lines.second;
            if (found)
                crc = (lines.second - 1)->crc;
            else if (readSideFile(sideFilePath(folder, entry.name), crc))
                found = learned = true;
            entry.cached = found && crc == entry.crc;
            if (entry.cached)
                rewritten += crcLine(entry.name, crc);
        }
        if (!entry.cached)
            toFetch += entry.size;
        else if (entry.gz)
            cacheUsed = true;
    }
    // An index older than a side file (its lines would count again once a
    // fetch appends to it), side files it did not hold yet, or an index grown
    // long with lines of files fetched again: written anew.
    if (keep && (!present.indexCurrent() || learned || known.size() > 2 * entries.size() + 16))
        writeCrcIndex(folder, rewritten, false);
    // The list's own word already asks for more than one device may put in
    // the cache; the sinks hold the device to it whatever the list says.
    if (toFetch > kMaxCacheBytes) {
        fail(kTooMuchToCache);
        return -1;
    }
    int64_t total = int64_t(toFetch);
    fetchNext();
    return total;
}

void DescriptorList::fetchNext()
{
    while (index < entries.size() && (entries[index].cached || entries[index].leftOut))
        ++index;
    if (index >= entries.size()) {
        notify();
        return;
    }
    DescriptorEntry const& entry = entries[index];
    // The data file is about to change: until it is whole again nothing may
    // say it is.
    platformRemove(sideFilePath(folder, entry.name).c_str());
    if (entry.gz)
        currentSink = new GzipFileSink;
    else
        currentSink = new FileSink;
    uint64_t limit = std::min(FileSink::kDefaultLimit, kMaxCacheBytes - written);
    // A description no load would take is not fetched whole either.
    descriptionBound = entry.gz && kMaxDescriptionBytes < limit;
    currentSink->setLimit(descriptionBound ? kMaxDescriptionBytes : limit);
    if (!currentSink->open(joinPath(folder, entry.name))) {
        currentSink = nullptr;
        fail(kCouldNotCreate);
        return;
    }
    fetcher->fetch(currentSink.get(), entry.name, entry.gz, fileFetched);
}

void DescriptorList::onFileFetched(IEvent*)
{
    auto self = keepAlive<IBase>(this);
    notify();
    if (!fetcher->isDone() || index >= entries.size() || !error.empty())
        return;
    Reference<FileSink> sink = currentSink;
    currentSink = nullptr;
    DescriptorEntry& entry = entries[index];
    // What was written counts against the download's share, kept or not.
    written += sink->bytesWritten();
    if (fetcher->hasError()) {
        // Every sink stops at what is left of the device's share, or at what
        // one description may hold: that description is left out, and what
        // came of it goes.
        if (fetcher->errorText() != kFileTooLarge) {
            fail(fetcher->errorText());
        } else if (descriptionBound) {
            sink = nullptr;
            platformRemove(joinPath(folder, entry.name).c_str());
            entry.leftOut = kDescriptionTooLarge;
            ++index;
            fetchNext();
        } else {
            fail(kTooMuchToCache);
        }
        return;
    }
    // The crc the side file keeps must be that of the bytes that came:
    // otherwise the list's word alone would make a file count as that file
    // for every later session. Whether a device lists the crc of a packed
    // file's packed or unpacked bytes is its own affair: either counts. A
    // device that reckons its check value another way still gets its
    // session: the file serves this one and, without a side file, is
    // fetched again the next time.
    uint32_t crc = entry.crc;
    if (crc != sink->writtenCrc() && crc != sink->receivedCrc()) {
        logStream << kCrcMismatch << ": " << entry.name << endl;
    } else if (keepsFiles() && writeSideFile(sideFilePath(folder, entry.name), crc)) {
        // The side file says the data file is whole: it is written last,
        // and the index line that stands for it after it.
        writeCrcIndex(folder, crcLine(entry.name, crc), true);
    }
    entry.cached = true;
    received += entry.size;
    ++index;
    fetchNext();
}

bool DescriptorList::load()
{
    if (folder.empty())
        return false;
    writeLoadingMark(folder);
    if (!loadFiles()) {
        // Not one file of it is trusted again; those that came from the
        // cache may have been put there by another device.
        dropFolder(folder);
        dropped = true;
        return false;
    }
    platformRemove(joinPath(folder, kLoadingMark).c_str());
    return true;
}

bool DescriptorList::fetchAgain()
{
    if (!shouldFetchAgain() || fetchedAgain)
        return false;
    fetchedAgain = true;
    releaseServices();
    logStream << "descriptions from the cache did not load: fetching them again" << endl;
    start();
    return true;
}

bool DescriptorList::loadFiles()
{
    leftOutList().clear();
    setDescriptionsIncomplete(false);
    // All the descriptions together have a budget too, dravens.jg first.
    uint64_t budget = kMaxDescriptionSetBytes;
    for (DescriptorEntry const& entry : entries)
        if (entry.name == kMainDescription) {
            if (!loadEntry(entry, budget))
                return false;
            break;
        }
    for (DescriptorEntry const& entry : entries) {
        if (entry.name == kMainDescription || !isSafeCacheName(entry.name))
            continue;
        string path = joinPath(folder, entry.name);
        if (entry.name == "icons.png")
            iconSheetPath16 = path;
        else if (entry.name == "icons24.png")
            iconSheetPath24 = path;
        else if (entry.name == "icons32.png")
            iconSheetPath32 = path;
        if (isPng(entry.name))
            continue;
        if (!loadEntry(entry, budget))
            return false;
    }
    if (leftOutList().size() > kNoticeLines)
        logStream << (leftOutList().size() - kNoticeLines) << " more descriptions left out" << endl;
    return true;
}

bool DescriptorList::loadEntry(DescriptorEntry const& entry, uint64_t& budget)
{
    char const* why = entry.leftOut;
    if (!why) {
        uint64_t size = 0;
        DescriptionLoad result = loadDescription(joinPath(folder, entry.name), budget, size);
        if (result == DescriptionLoad::Unreadable)
            return false;
        why = leftOutReason(result);
        if (!why) {
            budget -= size;
            if (entry.name != kMainDescription) {
                uint32_t dot = entry.name.rfind('.');
                setPackageLoaded(dot == string::npos ? entry.name : entry.name.substr(0, dot), true);
            }
            return true;
        }
    }
    // The session goes on without it (and without the lists that build on
    // what it held), and says so once it is up.
    leftOutList().push_back({entry.name, why});
    setDescriptionsIncomplete(true);
    if (leftOutList().size() <= kNoticeLines) {
        logStream << why << ": ";
        writeLogText(logStream, entry.name);
        logStream << ", left out" << endl;
    }
    return true;
}

vector<unsigned char> DescriptorList::listText() const
{
    return listData ? listData->bytes : vector<unsigned char>();
}
