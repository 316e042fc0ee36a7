#include "app/devicetools/filetransferplan.h"

#include "core/convert/numtext.h"
#include "core/filename.h"
#include "core/visibletext.h"

namespace files {

uint64_t growthLimit(uint64_t listed)
{
    uint64_t grown = listed > kLargestFile / kGrowth ? kLargestFile : listed * kGrowth;
    return grown < kGrowthFloor ? kGrowthFloor : grown;
}

bool joinLocal(string const& folder, string const& name, string& out)
{
    uint64_t length = uint64_t(folder.size()) + 1 + name.size();
    if (length >= kLocalPathLimit)
        return false;
    out = folder + "\\" + name;
    return true;
}

string shownLocalName(string const& fileName, bool folder)
{
    uint32_t end = fileName.size();
    if (folder && end && fileName[end - 1] == '/')
        --end;
    uint32_t slash = end ? fileName.rfind('/', end - 1) : string::npos;
    uint32_t start = slash == string::npos ? 0 : slash + 1;
    return fileName.substr(start, end - start);
}

string partialPath(string const& localPath) { return localPath + kPartSuffix; }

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

string writtenNote(char const* what, vector<string> const& localPaths)
{
    if (localPaths.empty())
        return string();
    string const& first = localPaths[0];
    uint32_t slash = first.rfind('\\');
    string text = string(what) + " " + quotedName(slash == string::npos ? first : first.substr(slash + 1));
    if (localPaths.size() > 1)
        text += " (and " + toDecimal(uint32_t(localPaths.size() - 1)) + " more)";
    return text;
}

string quotedName(string const& name)
{
    string shown = utf8Prefix(name, kQuotedName);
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
        if (!local.list(localPath, names))
            return;
        plan.folders.push_back(deviceName);
        walking.push_back(info.identity);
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
        if (at != plan.taken.end())
            return folder && at->second;
        plan.taken.insert(name, folder);
        return true;
    }

    void object(unsigned id, string const& folder, unsigned depth, bool selected)
    {
        if (plan.planned.contains(id))
            return;
        DeviceObject o;
        if (!device.find(id, o))
            return;
        plan.planned.insert(id);
        string localPath;
        if (string problem = o.basename.empty() ? string() : fileNameProblem(o.basename); !problem.empty()) {
            plan.refused.add(quotedName(o.basename) + " " + problem);
            return;
        }
        // The list shows "File Name"; a file is written under the name the
        // user saw there, and a device whose basename says otherwise (a
        // ".exe" behind a ".pdf") is not taken at either word.
        string name = shownLocalName(o.fileName, o.folder);
        if (!o.basename.empty() && o.basename != name) {
            plan.refused.add(quotedName(name) + " would be saved as " + quotedName(o.basename));
            return;
        }
        if (string problem = fileNameProblem(name); !problem.empty()) {
            plan.refused.add(quotedName(name) + " " + problem);
            return;
        }
        if (!joinLocal(folder, name + kPartSuffix, localPath)) {
            plan.refused.add(quotedName(name) + " makes too long a path");
            return;
        }
        localPath.resize(localPath.size() - uint32_t(sizeof kPartSuffix - 1));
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
    for (unsigned id : ids)
        planner.object(id, folder, 0, true);
}

}  // namespace files
