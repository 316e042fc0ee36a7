/*
 * Plans uploads and downloads before any byte moves, and words what the user is told about them.
 * The two planners walk folders depth first through the ILocalFiles and IDeviceFiles interfaces,
 * adding files, folders and sizes to a plan and the reasons for refused entries to its Refusals. A
 * folder is entered in the plan before what it holds, so working through the plan in order makes
 * parents first. The remaining functions build paths, shortened names, progress and outcome texts,
 * and RateMeter smooths the transfer rate.
 */
#include "app/devicetools/filetransferplan.h"

#include <stdio.h>

#include "core/convert/numtext.h"
#include "core/filename.h"
#include "core/visibletext.h"

namespace files {

// How large a file may become when its listed size may be out of date. Dividing the limit instead
// of multiplying listed keeps the product from overflowing, and the floor gives small and empty
// files room to grow.
uint64_t growthLimit(uint64_t listed)
{
    uint64_t grown = listed > kLargestFile / kGrowth ? kLargestFile : listed * kGrowth;
    return grown < kGrowthFloor ? kGrowthFloor : grown;
}

string lastPart(string const& localPath)
{
    uint32_t slash = localPath.rfind('\\');
    return slash == string::npos ? localPath : localPath.substr(slash + 1);
}

// Lengths are counted in UTF-16 units, as Windows counts paths, with 1 for the backslash. out is
// left alone when the path is too long.
bool joinLocal(string const& folder, string const& name, string& out)
{
    // Names and folders come bounded (a plain name, a chosen folder): the
    // sum cannot wrap.
    if (uint64_t(utf16Length(folder)) + 1 + utf16Length(name) > kMaxPathUnits)
        return false;
    out = folder + "\\" + name;
    return true;
}

namespace {

// The start of the character that holds byte at (a continuation byte
// belongs to the one before it).
uint32_t characterStart(string const& text, uint32_t at)
{
    // An index at the end of the text is returned as it is, since no character starts there.
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

// The code points of text[from, to) as "U+00E9 U+0065", at most kShown of
// them, then "...".
string codePoints(string const& text, uint32_t from, uint32_t to)
{
    constexpr unsigned kShown = 6;
    string out;
    unsigned shown = 0;
    for (uint32_t i = from; i < to;) {
        if (shown++ == kShown) {
            out += " ...";
            break;
        }
        uint32_t code = static_cast<unsigned char>(text[i]), length = 1;
        // A byte that begins no valid sequence counts as one character, so the loop moves on
        // through broken UTF-8.
        if (code >= 0x80 && (length = utf8Sequence(text.c_str() + i, to - i, code)) == 0)
            length = 1;
        char hex[16];
        snprintf(hex, sizeof hex, "U+%04X", unsigned(code));
        out += (out.empty() ? "" : " ") + string(hex);
        i += length;
    }
    return out.empty() ? string("nothing") : out;
}

bool ascii(string const& text, uint32_t from, uint32_t to)
{
    for (uint32_t i = from; i < to; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    return true;
}

}  // namespace

// Finds the part between the common head and common tail of two names. "é" as one character
// against "e" with a combining mark gives " (U+00E9 in the list, U+0065 U+0301 in the name)",
// which tells apart names that look alike on the screen.
string differingLetters(string const& shown, string const& saved)
{
    uint32_t a = shown.size(), b = saved.size();
    uint32_t head = 0;
    while (head < a && head < b && shown[head] == saved[head])
        ++head;
    uint32_t tail = 0;
    // The bounds keep the tail from running into the head when one name repeats letters of the
    // other.
    while (tail < a - head && tail < b - head && shown[a - 1 - tail] == saved[b - 1 - tail])
        ++tail;
    // Whole characters on both sides; and a letter that lost or gained only
    // its mark is shown with the letter it stands on.
    head = characterStart(shown, head);
    // Different characters can share their last byte: U+00E9 is C3 A9 and U+0129 is C4 A9. The
    // tail gives such a byte back, so the differing part starts on a whole character.
    while (tail > 0 && (static_cast<unsigned char>(shown[a - tail]) & 0xC0) == 0x80)
        --tail;
    if (head > 0 && (head == a - tail || head == b - tail))
        head = characterStart(shown, head - 1);
    // Plain ASCII differences can be read in the names themselves and need no code points.
    if (ascii(shown, head, a - tail) && ascii(saved, head, b - tail))
        return string();
    return " (" + codePoints(shown, head, a - tail) + " in the list, " + codePoints(saved, head, b - tail) +
        " in the name)";
}

// The last part of a device path, which uses "/". The folder "docs/a/" gives "a": its closing
// slash is left out first, or the part after it would be empty.
string shownLocalName(string const& fileName, bool folder)
{
    uint32_t end = fileName.size();
    if (folder && end && fileName[end - 1] == '/')
        --end;
    // With end at 0, end - 1 would wrap, so an empty name skips the search.
    uint32_t slash = end ? fileName.rfind('/', end - 1) : string::npos;
    uint32_t start = slash == string::npos ? 0 : slash + 1;
    return fileName.substr(start, end - start);
}

// Try 0 has no number; try 2 of "a.txt" is "a.txt.2" and the suffix.
string partialPath(string const& localPath, unsigned n)
{
    return n ? localPath + "." + toDecimal(n) + kPartSuffix : localPath + kPartSuffix;
}

// Only A to Z change, so the bytes of other UTF-8 characters stay whole.
string asciiFold(string const& path)
{
    string folded = path;
    for (uint32_t i = 0; i < folded.size(); ++i)
        if (folded[i] >= 'A' && folded[i] <= 'Z')
            folded[i] = char(folded[i] - 'A' + 'a');
    return folded;
}

string shownName(string const& deviceName)
{
    if (deviceName.size() <= kShownName)
        return deviceName;
    // The dots come on top of the limit, so the result can be three bytes longer than kShownName.
    return utf8Prefix(deviceName, kShownName) + "...";
}

string progressText(bool upload, string const& deviceName, uint64_t done, uint64_t total, uint32_t rate)
{
    string text = upload ? "Uploading " : "Downloading ";
    text += visibleText(shownName(deviceName));
    text += " (";
    text += bytes64Text(done);
    text += " of ";
    text += bytes64Text(total);
    text += byteRate2string(" at ", rate);
    text += ")";
    return text;
}

void RateMeter::reset(uint64_t now, uint64_t bytes)
{
    lastTime = now;
    lastBytes = bytes;
    current = 0;
}

// Gives the last rate until more than 500 ms have passed, and also when the clock or the byte
// count went backwards. 30,000 bytes in 600 ms are 300,000 / 6 = 50,000 bytes per second. The wait
// also keeps tenths at 5 or more, so the division cannot be by zero.
uint32_t RateMeter::sample(uint64_t now, uint64_t bytes)
{
    if (now < lastTime || now - lastTime <= 500 || bytes < lastBytes)
        return current;
    uint64_t tenths = (now - lastTime) / 100;
    uint64_t rate = (bytes - lastBytes) * 10 / tenths;
    current = rate > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(rate);
    lastTime = now;
    lastBytes = bytes;
    return current;
}

// Only the first kRefusedKept texts are kept, but count goes on, so the messages can still say how
// many more there were.
void Refusals::add(string const& what)
{
    if (kept.size() < kRefusedKept)
        kept.push_back(what);
    ++count;
}

string Refusals::text(char const* what) const
{
    if (!count)
        return string();
    string text = string(what) + ": " + kept[0];
    if (count > 1)
        text += " (and " + toDecimal(count - 1) + " more)";
    return text;
}

string Refusals::lines(char const* what) const
{
    if (!count)
        return string();
    string text = string(what) + ":";
    for (string const& r : kept)
        text += "\n" + r;
    if (count > kept.size())
        text += "\n(and " + toDecimal(count - uint32_t(kept.size())) + " more)";
    return text;
}

void Refusals::take(Refusals const& other)
{
    for (string const& r : other.kept)
        if (kept.size() < kRefusedKept)
            kept.push_back(r);
    // Adds the full count, including refusals whose text was kept on neither side.
    count += other.count;
}

// text is set either way; true means that something is missing or the download was cancelled. A
// whole download of one selected file reads: 1 of 1 file arrived as "a.txt".
bool outcomeText(DownloadOutcome const& outcome, string& text)
{
    text = toDecimal(outcome.arrived) + " of " + toDecimal(outcome.planned) +
        (outcome.planned == 1 ? " file arrived" : " files arrived");
    bool whole = outcome.arrived == outcome.planned && !outcome.missed.count && !outcome.cancelled;
    if (whole) {
        if (!outcome.selected.empty())
            text = writtenNote((text + " as").c_str(), outcome.selected);
        return false;
    }
    if (outcome.cancelled)
        text += ", then the download was cancelled";
    if (outcome.missed.count)
        text += ". " + outcome.missed.text("Not downloaded");
    return true;
}

string writtenNote(char const* what, vector<string> const& localPaths)
{
    if (localPaths.empty())
        return string();
    string text = string(what) + " " + quotedName(lastPart(localPaths[0]));
    if (localPaths.size() > 1)
        text += " (and " + toDecimal(uint32_t(localPaths.size() - 1)) + " more)";
    return text;
}

string quotedName(string const& name)
{
    string shown = utf8Prefix(name, kQuotedName);
    // A prefix shorter than the name shows that it was cut, and the dots then go inside the
    // quotes.
    return "\"" + shown + (shown.size() < name.size() ? "...\"" : "\"");
}

namespace {

struct UploadPlanner {
    ILocalFiles& local;
    UploadPlan& plan;
    // Identities of the folders being walked, to stop at one inside itself.
    vector<uint64_t> walking;

    void path(string const& localPath, string const& prefix, unsigned depth)
    {
        LocalInfo info;
        // An entry that cannot be inspected, has no name or is gone is passed over without a
        // refusal.
        if (!local.inspect(localPath, info) || info.name.empty() || !info.exists)
            return;
        string deviceName = prefix + info.name;
        if (!info.folder) {
            if (info.size > kLargestFile) {
                plan.refused.add("too large: " + localPath);
                return;
            }
            plan.files.push_back(UploadItem {deviceName, localPath, info.size});
            plan.total = addSizes(plan.total, info.size);
            return;
        }
        // Redirected folders are not entered, as they can lead out of the chosen tree or back into
        // it. The depth limit ends the recursion where identities cannot.
        if (info.redirect || depth >= kMaxDepth) {
            plan.refused.add("not followed: " + localPath);
            return;
        }
        for (uint64_t id : walking)
            if (info.identity && id == info.identity) {
                plan.refused.add("folder inside itself: " + localPath);
                return;
            }
        vector<string> names;
        // A folder that cannot be listed is left out of the plan altogether.
        if (!local.list(localPath, names))
            return;
        plan.folders.push_back(deviceName);
        walking.push_back(info.identity);
        // The device prefix grows with "/" and the local path with "\": "docs" leads to
        // "docs/a.txt" and "docs\a.txt".
        for (string const& name : names)
            path(localPath + "\\" + name, deviceName + "/", depth + 1);
        walking.pop_back();
    }
};

struct DownloadPlanner {
    IDeviceFiles& device;
    DownloadPlan& plan;
    NameFold fold;

    // Folders of one name are one folder; a file's name is its own. (Partial
    // names need no turn: a partial file is only ever made anew.)
    bool take(string const& localPath, bool folder)
    {
        string name = fold(localPath);
        auto at = plan.taken.find(name);
        // Two folders whose names fold alike are merged, while a file clashes with anything
        // already there, and so does a folder with a file.
        if (at != plan.taken.end())
            return folder && at->second;
        plan.taken.insert(name, folder);
        return true;
    }

    // The checks run from the name to the path to the depth, and the name is claimed last, so a
    // refused object does not block another one of the same name.
    void object(unsigned id, string const& folder, unsigned depth, bool selected)
    {
        if (plan.planned.contains(id))
            return;
        DeviceObject o;
        if (!device.find(id, o))
            return;
        // Marked before the checks and before its children are visited: a folder that contains
        // itself ends here, and an object reached twice is refused only once.
        plan.planned.insert(id);
        string localPath;
        // An empty basename is no problem in itself; the name from the list is then checked alone.
        if (string problem = o.basename.empty() ? string() : fileNameProblem(o.basename); !problem.empty()) {
            plan.refused.add(quotedName(o.basename) + " " + problem);
            return;
        }
        // The list shows "File Name"; a file is written under the name the
        // user saw there, and a device whose basename says otherwise (a
        // ".exe" behind a ".pdf") is not taken at either word.
        string name = shownLocalName(o.fileName, o.folder);
        if (!o.basename.empty() && o.basename != name) {
            plan.refused.add(quotedName(name) + " would be saved as " + quotedName(o.basename) +
                differingLetters(name, o.basename));
            return;
        }
        if (string problem = fileNameProblem(name); !problem.empty()) {
            plan.refused.add(quotedName(name) + " " + problem);
            return;
        }
        // A file is written under the longest partial name it may need
        // before it takes its own: a name that leaves no room for it is
        // refused here, before the device is asked. A folder is made as it
        // is named.
        string longest = o.folder ? name : partialPath(name, kPartialTries - 1);
        if (utf16Length(longest) > kMaxFileName) {
            plan.refused.add(quotedName(name) + " leaves no room for its partial file's \"" +
                longest.substr(name.size()) + "\" (" + toDecimal(kMaxFileName) + " UTF-16 units)");
            return;
        }
        // Tests the path with the longest partial name; the final path set below is no longer than
        // that, so it fits too.
        if (!joinLocal(folder, longest, localPath)) {
            plan.refused.add(quotedName(name) + " makes too long a path");
            return;
        }
        localPath = folder + "\\" + name;
        // Files at this depth are still taken, since only a folder would lead deeper.
        if (o.folder && depth >= kMaxDepth) {
            plan.refused.add(quotedName(name) + " lies deeper than " + toDecimal(kMaxDepth) + " folders");
            return;
        }
        if (!take(localPath, o.folder)) {
            plan.refused.add(quotedName(o.fileName) + " has the name of another file of this download");
            return;
        }
        if (selected)
            plan.selected.push_back(localPath);
        uint64_t size = o.folder ? 0 : o.size;
        // The last value is the most the file may grow to: an allowance over the listed size or,
        // when the device gave no size, the general limit.
        plan.items.push_back(
            DownloadItem {o.folder, o.fileName, localPath, size, o.sized ? growthLimit(size) : kLargestFile});
        if (!o.folder) {
            plan.total = addSizes(plan.total, o.size);
            ++plan.files;
            return;
        }
        vector<unsigned> inside;
        device.children(id, inside);
        for (unsigned child : inside)
            object(child, localPath, depth + 1, false);
    }
};

}  // namespace

// Adds to the plan without clearing it, so what it already holds stays.
void planUpload(ILocalFiles& local, vector<string> const& paths, string const& prefix, UploadPlan& plan)
{
    UploadPlanner planner {local, plan, {}};
    for (string const& p : paths)
        planner.path(p, prefix, 0);
}

void planDownload(IDeviceFiles& device, vector<unsigned> const& ids, string const& folder, DownloadPlan& plan,
    NameFold fold)
{
    DownloadPlanner planner {device, plan, fold};
    // Only the ids asked for count as selected; what their folders hold is planned but not listed
    // there.
    for (unsigned id : ids)
        planner.object(id, folder, 0, true);
}

}  // namespace files
