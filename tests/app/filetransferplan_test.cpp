// File transfer's decisions: local paths, progress text and rate, and the
// plans over a scripted disk and file list.
#include "app/devicetools/filetransferplan.h"

#include "core/filename.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace files;

std::string text(string const& s) { return std::string(s.c_str(), s.size()); }

TEST(FileNames, LocalPathsThatDoNotFitAreRefusedNotCut)
{
    string folder = "C:\\" + string(246, 'f');  // 249 characters
    string out = "unchanged";
    // 249 + "\" + 9 = 259 characters and the terminating zero: 260.
    EXPECT_TRUE(joinLocal(folder, "123456789", out));
    EXPECT_EQ(text(out), text(folder) + "\\123456789");
    out = "unchanged";
    EXPECT_FALSE(joinLocal(folder, "1234567890", out));
    EXPECT_EQ(text(out), "unchanged");
}

TEST(FileProgress, TextNamesTheFileAmountsAndRate)
{
    struct {
        bool upload;
        char const* name;
        uint64_t done, total;
        uint32_t rate;
        char const* expected;
    } const cases[] = {
        {true, "a.txt", 1000, 70000, 0, "Uploading a.txt (1000 B of 68.4 KiB)"},
        {false, "a.txt", 0, 0, 0, "Downloading a.txt (0 B of 0 B)"},
        {true, "exactly16chars.x", 5, 5, 0, "Uploading exactly16chars.x (5 B of 5 B)"},
        // Twenty characters show sixteen and "...".
        {false, "twenty-characters.xy", 5000000, 10000000, 3145728,
            "Downloading twenty-character... (4.8 MiB of 9.5 MiB at 3.00 Mb)"},
        {true, "x", 100, 200, 100, "Uploading x (100 B of 200 B at 100 b)"},
        // Totals past 4 GiB are counted in 64 bits.
        {true, "big", 0, 6442450944ull, 0, "Uploading big (0 B of 6.0 GiB)"},
        // A cut never splits a UTF-8 sequence.
        {true, "abcdefghijklmno\xc3\xa9z", 1, 1, 0, "Uploading abcdefghijklmno... (1 B of 1 B)"},
        // What the name hides shows as the log writes it.
        {false,
            "a\xc2\xa0"
            "b.txt",
            1, 1, 0, "Downloading a\\u00a0b.txt (1 B of 1 B)"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(text(progressText(c.upload, c.name, c.done, c.total, c.rate)), c.expected) << c.name;
}

TEST(FileProgress, RateIsSampledAtMostEveryHalfSecond)
{
    RateMeter meter;
    meter.reset(1000, 0);
    EXPECT_EQ(meter.sample(1500, 300000), 0u);  // 500 ms is not more than 500
    EXPECT_EQ(meter.sample(2000, 1000000), 1000000u);
    EXPECT_EQ(meter.sample(2400, 5000000), 1000000u);  // too soon: kept
    // 1,000,000 more bytes over 650 ms: integer tenths (6) as the formula has it.
    EXPECT_EQ(meter.sample(2650, 2000000), 1666666u);
    // A clock or a count that goes back changes nothing.
    EXPECT_EQ(meter.sample(100, 3000000), 1666666u);
    EXPECT_EQ(meter.sample(9000, 10), 1666666u);
}

// A disk of folders and files by path; a folder's identity is its own index
// unless `same` names another path.
struct ScriptedDisk : ILocalFiles {
    struct Node {
        bool folder;
        uint64_t size;
        uint64_t identity;
        bool redirect;
    };
    std::map<std::string, Node> nodes;
    std::vector<std::string> listed;

    void file(std::string const& p, uint64_t size) { nodes[p] = Node {false, size, 0, false}; }
    void folder(std::string const& p, uint64_t identity = 0, bool redirect = false)
    {
        nodes[p] = Node {true, 0, identity ? identity : nodes.size() + 100, redirect};
    }
    bool inspect(string const& path, LocalInfo& info) override
    {
        std::string p = text(path);
        size_t slash = p.find_last_of('\\');
        info.name = p.substr(slash == std::string::npos ? 0 : slash + 1).c_str();
        auto it = nodes.find(p);
        if (it == nodes.end())
            return true;
        info.exists = true;
        info.folder = it->second.folder;
        info.size = it->second.size;
        info.identity = it->second.identity;
        info.redirect = it->second.redirect;
        return true;
    }
    bool list(string const& folder, vector<string>& names) override
    {
        std::string prefix = text(folder) + "\\";
        listed.push_back(text(folder));
        for (auto const& [p, n] : nodes)
            if (p.size() > prefix.size() && p.compare(0, prefix.size(), prefix) == 0 &&
                p.find('\\', prefix.size()) == std::string::npos)
                names.push_back(string(p.substr(prefix.size()).c_str()));
        return true;
    }
};

std::vector<std::string> texts(vector<string> const& v)
{
    std::vector<std::string> out;
    for (string const& s : v)
        out.push_back(text(s));
    return out;
}

std::vector<std::string> deviceNames(UploadPlan const& plan)
{
    std::vector<std::string> out;
    for (UploadItem const& f : plan.files)
        out.push_back(text(f.deviceName));
    return out;
}

TEST(UploadPlan, FilesAndFoldersUnderThePrefix)
{
    ScriptedDisk disk;
    disk.file("C:\\data\\a.bin", 70000);
    disk.folder("C:\\data\\logs");
    disk.file("C:\\data\\logs\\one.txt", 10);
    disk.file("C:\\data\\logs\\two.txt", 0);
    disk.folder("C:\\data\\logs\\old");
    disk.file("C:\\data\\logs\\old\\three.txt", 3);
    struct {
        std::vector<char const*> paths;
        char const* prefix;
        std::vector<std::string> folders;
        std::vector<std::string> files;
        uint64_t total;
    } const cases[] = {
        {{"C:\\data\\a.bin"}, "", {}, {"a.bin"}, 70000},
        {{"C:\\data\\logs"}, "", {"logs", "logs/old"}, {"logs/old/three.txt", "logs/one.txt", "logs/two.txt"},
            13},
        {{"C:\\data\\a.bin", "C:\\data\\logs\\one.txt"}, "disk1/", {}, {"disk1/a.bin", "disk1/one.txt"},
            70010},
        // Gone since it was chosen, or a path without a last part: nothing.
        {{"C:\\data\\missing", "C:\\"}, "", {}, {}, 0},
    };
    for (auto const& c : cases) {
        UploadPlan plan;
        vector<string> paths;
        for (char const* p : c.paths)
            paths.push_back(p);
        planUpload(disk, paths, c.prefix, plan);
        EXPECT_EQ(texts(plan.folders), c.folders) << c.paths[0];
        EXPECT_EQ(deviceNames(plan), c.files) << c.paths[0];
        EXPECT_EQ(plan.total, c.total) << c.paths[0];
        EXPECT_EQ(plan.refused.count, 0u);
    }
}

TEST(UploadPlan, StopsAtLoopsLinksDepthAndSizesTheServiceCannotCarry)
{
    ScriptedDisk disk;
    disk.folder("C:\\top", 7);
    disk.file("C:\\top\\f", 1);
    // A folder that is the top folder again, as a junction under Wine looks.
    disk.folder("C:\\top\\again", 7);
    disk.file("C:\\top\\again\\f", 1);
    disk.folder("C:\\top\\link", 0, true);
    disk.file("C:\\top\\link\\f", 1);
    disk.file("C:\\top\\huge", 0x100000000ull);
    disk.file("C:\\top\\largest", 0xFFFFFFFFull);
    std::string deep = "C:\\top\\d";
    for (int i = 0; i < 40; ++i) {
        disk.folder(deep);
        deep += "\\d";
    }
    UploadPlan plan;
    planUpload(disk, vector<string> {"C:\\top"}, "", plan);
    EXPECT_EQ(deviceNames(plan), (std::vector<std::string> {"top/f", "top/largest"}));
    EXPECT_EQ(plan.total, 0x100000000ull);
    // Folder loop, link, too large, and the folder past the depth limit.
    EXPECT_EQ(plan.refused.count, 4u);
    EXPECT_EQ(plan.folders.size(), 1u + kMaxDepth - 1);
    for (string const& f : plan.folders)
        EXPECT_EQ(text(f).find("again"), std::string::npos);
}

struct ScriptedList : IDeviceFiles {
    struct Entry {
        unsigned id;
        bool folder;
        unsigned container;
        std::string name, base;
        uint64_t size;
        bool sized = true;
    };
    std::vector<Entry> entries;
    bool find(unsigned id, DeviceObject& o) override
    {
        for (Entry const& e : entries)
            if (e.id == id) {
                o.folder = e.folder;
                o.fileName = e.name.c_str();
                o.basename = e.base.c_str();
                o.size = e.size;
                o.sized = e.sized;
                return true;
            }
        return false;
    }
    void children(unsigned folder, vector<unsigned>& ids) override
    {
        for (Entry const& e : entries)
            if (e.container == folder)
                ids.push_back(e.id);
    }
};

std::vector<std::string> localPaths(DownloadPlan const& plan)
{
    std::vector<std::string> out;
    for (DownloadItem const& i : plan.items)
        out.push_back((i.folder ? "+" : "") + text(i.localPath) + (i.folder ? "" : "<" + text(i.deviceName)));
    return out;
}

TEST(DownloadPlan, EachObjectOnceFoldersBeforeWhatTheyHold)
{
    ScriptedList list;
    list.entries = {
        {1, true, 0xFFFFFFFF, "logs", "logs", 0},
        {2, false, 1, "logs/a.txt", "a.txt", 10},
        {3, true, 1, "logs/old", "old", 0},
        {4, false, 3, "logs/old/b.txt", "b.txt", 20},
        {5, false, 0xFFFFFFFF, "top.bin", "top.bin", 5},
        // Two folders that hold each other.
        {6, true, 7, "x", "x", 0},
        {7, true, 6, "x/y", "y", 0},
        {8, false, 7, "x/y/z", "z", 1},
    };
    struct {
        std::vector<unsigned> ids;
        std::vector<std::string> items;
        std::vector<std::string> selected;
        uint64_t total;
    } const cases[] = {
        // The folder and a file in it: the file once, inside the folder.
        {{1, 2},
            {"+D:\\in\\logs", "D:\\in\\logs\\a.txt<logs/a.txt", "+D:\\in\\logs\\old",
                "D:\\in\\logs\\old\\b.txt<logs/old/b.txt"},
            {"D:\\in\\logs"}, 30},
        {{5, 5, 99}, {"D:\\in\\top.bin<top.bin"}, {"D:\\in\\top.bin"}, 5},
        {{6}, {"+D:\\in\\x", "+D:\\in\\x\\y", "D:\\in\\x\\y\\z<x/y/z"}, {"D:\\in\\x"}, 1},
    };
    for (auto const& c : cases) {
        DownloadPlan plan;
        vector<unsigned> ids;
        for (unsigned id : c.ids)
            ids.push_back(id);
        planDownload(list, ids, "D:\\in", plan);
        EXPECT_EQ(localPaths(plan), c.items) << c.ids[0];
        EXPECT_EQ(texts(plan.selected), c.selected) << c.ids[0];
        EXPECT_EQ(plan.total, c.total) << c.ids[0];
    }
}

// Sizes are the device's word: their sum saturates, and each file is held to
// a few times its own (or to what the file service can count when the list
// has none).
TEST(DownloadPlan, ListedSizesBoundTheFilesAndTheirSum)
{
    ScriptedList list;
    uint64_t most = UINT64_MAX;
    list.entries = {
        {1, false, 0xFFFFFFFF, "a", "a", most},
        {2, false, 0xFFFFFFFF, "b", "b", most},
        {3, false, 0xFFFFFFFF, "c", "c", most},
        {4, false, 0xFFFFFFFF, "d", "d", most},
        {5, false, 0xFFFFFFFF, "e", "e", 7},
        {6, false, 0xFFFFFFFF, "f", "f", 0, false},
    };
    DownloadPlan plan;
    planDownload(list, vector<unsigned> {1, 2, 3, 4, 5, 6}, "D:", plan);
    EXPECT_EQ(plan.total, most);
    ASSERT_EQ(plan.items.size(), 6u);
    // A file may grow while it is read: a few times its listed size, within
    // what the service counts.
    EXPECT_EQ(plan.items[0].limit, kLargestFile);
    EXPECT_EQ(plan.items[4].limit, kGrowthFloor);
    EXPECT_EQ(plan.items[5].limit, kLargestFile);
    EXPECT_EQ(growthLimit(1000000), 1000000 * kGrowth);
    EXPECT_EQ(growthLimit(kLargestFile / kGrowth), kLargestFile / kGrowth * kGrowth);
    EXPECT_EQ(growthLimit(kLargestFile / kGrowth + 1), kLargestFile);
    EXPECT_EQ(addSizes(most - 1, 1), most);
    EXPECT_EQ(addSizes(most - 1, 2), most);
    EXPECT_EQ(addSizes(3, 4), 7u);
}

TEST(DownloadPlan, HostileNamesAndLongPathsAreRefused)
{
    ScriptedList list;
    list.entries = {
        {1, false, 0xFFFFFFFF, "../../evil", "../../evil", 1},
        {2, false, 0xFFFFFFFF, "a\\evil", "a\\evil", 1},
        {3, false, 0xFFFFFFFF, "c:evil", "c:evil", 1},
        {4, true, 0xFFFFFFFF, "..", "..", 0},
        {5, false, 4, "../x", "x", 1},
        {6, false, 0xFFFFFFFF, "LPT1.txt", "LPT1.txt", 1},
        {7, false, 0xFFFFFFFF, "long", std::string(300, 'n'), 1},
        {8, false, 0xFFFFFFFF, "fine", "fine", 2},
        {9, false, 0xFFFFFFFF, "nul .gz", "nul .gz", 1},
        {10, false, 0xFFFFFFFF, "com\xc2\xb2.txt", "com\xc2\xb2.txt", 1},
    };
    DownloadPlan plan;
    planDownload(list, vector<unsigned> {1, 2, 3, 4, 6, 7, 8, 9, 10}, "D:\\in", plan);
    EXPECT_EQ(localPaths(plan), (std::vector<std::string> {"D:\\in\\fine<fine"}));
    EXPECT_EQ(plan.refused.count, 8u);
    EXPECT_EQ(plan.files, 1u);

    // Each refusal names the name, its problem, and how many more there were.
    ASSERT_EQ(plan.refused.kept.size(), 8u);
    EXPECT_EQ(text(plan.refused.kept[0]), "\"../../evil\" holds a character Windows refuses");
    EXPECT_EQ(text(plan.refused.kept[3]), "\"..\" stands for a folder");
    EXPECT_EQ(text(plan.refused.kept[4]), "\"LPT1.txt\" is the name of a Windows device");
    EXPECT_EQ(text(plan.refused.kept[5]),
        "\"" + std::string(64, 'n') + "...\" is longer than Windows allows (255 UTF-16 units)");
    EXPECT_EQ(text(plan.refused.text("Not downloaded")),
        "Not downloaded: \"../../evil\" holds a character Windows refuses (and 7 more)");
    EXPECT_EQ(text(Refusals().text("Not downloaded")), "");

    // A chain deeper than the limit stops there.
    ScriptedList deep;
    for (unsigned i = 1; i <= 50; ++i)
        deep.entries.push_back({i, true, i - 1, "d", "d", 0});
    DownloadPlan deepPlan;
    planDownload(deep, vector<unsigned> {1}, "D:", deepPlan);
    EXPECT_EQ(deepPlan.items.size(), size_t(kMaxDepth));
    EXPECT_EQ(deepPlan.refused.count, 1u);
    EXPECT_EQ(
        text(deepPlan.refused.text("Not downloaded")), "Not downloaded: \"d\" lies deeper than 32 folders");
}

// A name that would pass for another is refused with the reason; a name a
// script writes with a joiner, and one with a space that is no blank, are
// downloaded as they are.
TEST(DownloadPlan, DisguisedNamesAreRefusedAndScriptsKeepTheirJoiners)
{
    ScriptedList list;
    list.entries = {
        {1, false, 0xFFFFFFFF,
            "invoice\xe2\x80\xae"
            "fdp.exe",
            "invoice\xe2\x80\xae"
            "fdp.exe",
            1},
        {2, false, 0xFFFFFFFF, "pay\xe2\x80\x8dpal.exe", "pay\xe2\x80\x8dpal.exe", 1},
        {3, false, 0xFFFFFFFF, "\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae.txt",
            "\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae.txt", 1},
        {4, false, 0xFFFFFFFF,
            "a\xc2\xa0"
            "b.txt",
            "a\xc2\xa0"
            "b.txt",
            1},
    };
    DownloadPlan plan;
    planDownload(list, vector<unsigned> {1, 2, 3, 4}, "D:", plan);
    EXPECT_EQ(localPaths(plan),
        (std::vector<std::string> {
            "D:\\\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae.txt<\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae.txt",
            "D:\\a\xc2\xa0"
            "b.txt<a\xc2\xa0"
            "b.txt"}));
    ASSERT_EQ(plan.refused.count, 2u);
    EXPECT_EQ(text(plan.refused.kept[0]),
        "\"invoice\xe2\x80\xae"
        "fdp.exe\" reorders its text");
    EXPECT_EQ(text(plan.refused.kept[1]), "\"pay\xe2\x80\x8dpal.exe\" holds an invisible character");
}

// Names the local disk takes for one ("README", "Readme") are one file: the
// second to come is refused, never written over the first. Folders of one
// name are one folder; a file and a folder cannot share a name.
TEST(DownloadPlan, NamesTheDiskTakesForOneAreOneFile)
{
    ScriptedList list;
    list.entries = {
        {1, true, 0xFFFFFFFF, "docs", "docs", 0},
        {2, false, 1, "docs/README", "README", 1},
        {3, false, 1, "docs/Readme", "Readme", 2},
        {4, true, 0xFFFFFFFF, "DOCS", "DOCS", 0},
        {5, false, 4, "DOCS/readme", "readme", 4},
        {6, false, 4, "DOCS/guide", "guide", 8},
        {7, false, 0xFFFFFFFF, "b.part", "b.part", 16},
        {8, false, 0xFFFFFFFF, "b", "b", 32},
        {9, false, 0xFFFFFFFF, "Logs", "Logs", 64},
        {10, true, 0xFFFFFFFF, "logs", "logs", 0},
        {11, false, 10, "logs/x", "x", 128},
    };
    DownloadPlan plan;
    planDownload(list, vector<unsigned> {1, 4, 7, 8, 9, 10}, "D:\\in", plan);
    EXPECT_EQ(localPaths(plan),
        (std::vector<std::string> {"+D:\\in\\docs", "D:\\in\\docs\\README<docs/README", "+D:\\in\\DOCS",
            "D:\\in\\DOCS\\guide<DOCS/guide", "D:\\in\\b.part<b.part", "D:\\in\\b<b", "D:\\in\\Logs<Logs"}));
    EXPECT_EQ(plan.files, 5u);
    EXPECT_EQ(plan.total, 1u + 8 + 16 + 32 + 64);
    EXPECT_EQ(text(plan.refused.text("Not downloaded")),
        "Not downloaded: \"docs/Readme\" has the name of another file of this download (and 2 more)");
    ASSERT_EQ(plan.refused.kept.size(), 3u);
    EXPECT_EQ(text(plan.refused.kept[1]), "\"DOCS/readme\" has the name of another file of this download");
    EXPECT_EQ(text(plan.refused.kept[2]), "\"logs\" has the name of another file of this download");
}

// A file is saved under the name the list shows (the last part of its File
// Name); a device whose basename names another file is refused, whichever
// of the two looks harmless.
TEST(DownloadPlan, TheSavedNameIsTheShownNameOrTheFileIsRefused)
{
    struct {
        bool folder;
        std::string fileName, basename;
        std::string saved;    // the local path, or empty when refused
        std::string refusal;  // the reason, when refused
    } const cases[] = {
        {false, "aaa-report.pdf", "aaa-report.pdf", "D:\\in\\aaa-report.pdf", ""},
        {false, "docs/aaa-report.pdf", "aaa-report.pdf", "D:\\in\\aaa-report.pdf", ""},
        // No basename: the shown name alone.
        {false, "docs/a.txt", "", "D:\\in\\a.txt", ""},
        {true, "docs/logs/", "logs", "D:\\in\\logs", ""},
        {false, "aaa-report.pdf", "aaa-report.pdf.exe", "",
            "\"aaa-report.pdf\" would be saved as \"aaa-report.pdf.exe\""},
        {false, "docs/report.exe", "report.pdf", "", "\"report.exe\" would be saved as \"report.pdf\""},
        {false, "docs/a.txt", "docs/a.txt", "", "\"docs/a.txt\" holds a character Windows refuses"},
        // A file's name never ends in "/": nothing shown, nothing saved.
        {false, "docs/", "docs", "", "\"\" would be saved as \"docs\""},
        {false, "evil/..", "", "", "\"..\" stands for a folder"},
        // The shown name disguised, the basename plain.
        {false,
            "invoice\xe2\x80\xae"
            "fdp.exe",
            "", "",
            "\"invoice\xe2\x80\xae"
            "fdp.exe\" reorders its text"},
    };
    for (auto const& c : cases) {
        ScriptedList list;
        list.entries = {{1, c.folder, 0xFFFFFFFF, c.fileName, c.basename, 3}};
        DownloadPlan plan;
        planDownload(list, vector<unsigned> {1}, "D:\\in", plan);
        if (c.saved.empty()) {
            EXPECT_TRUE(plan.items.empty()) << c.fileName;
            ASSERT_EQ(plan.refused.count, 1u) << c.fileName;
            EXPECT_EQ(text(plan.refused.kept[0]), c.refusal) << c.fileName;
            continue;
        }
        ASSERT_EQ(plan.items.size(), 1u) << c.fileName;
        EXPECT_EQ(text(plan.items[0].localPath), c.saved) << c.fileName;
        EXPECT_EQ(text(plan.items[0].deviceName), c.fileName) << c.fileName;
        EXPECT_EQ(plan.refused.count, 0u) << c.fileName;
    }
    // The partial file's suffix counts against the path's length.
    ScriptedList list;
    std::string name(255, 'n');
    list.entries = {{1, false, 0xFFFFFFFF, name, name, 3}};
    DownloadPlan plan;
    std::string folder(kMaxPathUnits - name.size() - 1, 'f');
    planDownload(list, vector<unsigned> {1}, folder.c_str(), plan);
    EXPECT_TRUE(plan.items.empty());
    EXPECT_EQ(text(partialPath("D:\\a.bin")), "D:\\a.bin.part");
}

std::string repeat(char const* piece, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += piece;
    return out;
}

// A file is written as "<name>.part", or up to "<name>.9.part" when those are
// taken: a name is planned only when the longest of them fits the name and
// path limits as Windows counts them (UTF-16 units), and is refused before
// the device is asked otherwise. A folder has no partial name.
TEST(DownloadPlan, ANameIsPlannedOnlyWhenItsLastPartialNameFits)
{
    std::string const east = "\xe6\x9d\xb1";  // one unit, three bytes
    struct {
        bool folder;
        std::string folderPath;
        std::string name;
        char const* refusal;  // empty: planned
    } const cases[] = {
        {false, "D:", std::string(248, 'n'), ""},
        {false, "D:", std::string(249, 'n'),
            "leaves no room for its partial file's \".9.part\" (255 UTF-16 units)"},
        {false, "D:", std::string(255, 'n'),
            "leaves no room for its partial file's \".9.part\" (255 UTF-16 units)"},
        // A folder's name is its own, up to the name limit.
        {true, "D:", std::string(255, 'n'), ""},
        // Past 255 bytes, within 255 units.
        {false, "D:", repeat(east.c_str(), 86), ""},
        {false, "D:", repeat(east.c_str(), 248), ""},
        {false, "D:", repeat(east.c_str(), 249),
            "leaves no room for its partial file's \".9.part\" (255 UTF-16 units)"},
        // "D:\" + 243 + "\" + 5 + ".9.part": 259 units and the zero.
        {false, "D:\\" + std::string(243, 'f'), "nnnnn", ""},
        {false, "D:\\" + std::string(244, 'f'), "nnnnn", "makes too long a path"},
        {false, "D:\\" + repeat(east.c_str(), 243), repeat(east.c_str(), 5), ""},
        {false, "D:\\" + repeat(east.c_str(), 243), repeat(east.c_str(), 6), "makes too long a path"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.folderPath.size());
        SCOPED_TRACE(c.name.size());
        ScriptedList list;
        list.entries = {{1, c.folder, 0xFFFFFFFF, c.name, c.name, 3}};
        DownloadPlan plan;
        planDownload(list, vector<unsigned> {1}, c.folderPath.c_str(), plan);
        if (!*c.refusal) {
            ASSERT_EQ(plan.items.size(), 1u);
            EXPECT_EQ(text(plan.items[0].localPath), c.folderPath + "\\" + c.name);
            EXPECT_EQ(plan.refused.count, 0u);
            continue;
        }
        EXPECT_TRUE(plan.items.empty());
        ASSERT_EQ(plan.refused.count, 1u);
        std::string why = text(plan.refused.kept[0]);
        EXPECT_EQ(why.substr(why.find("\" ") + 2), c.refusal);
    }
    for (unsigned n = 0; n < kPartialTries; ++n) {
        std::string want = n ? "D:\\a." + std::to_string(n) + ".part" : "D:\\a.part";
        EXPECT_EQ(text(partialPath("D:\\a", n)), want);
    }
}

// Two names that draw alike but are not one (a composed "é" and an "e" with
// a combining accent) are refused with the letters that differ; a
// difference in plain ASCII shows for itself.
TEST(DownloadPlan, ARefusalBetweenNamesThatLookAlikeSaysWhichLettersDiffer)
{
    struct {
        std::string shown, saved;
        char const* differs;
    } const cases[] = {
        {"caf\xc3\xa9.pdf", "cafe\xcc\x81.pdf", " (U+00E9 in the list, U+0065 U+0301 in the name)"},
        {"cafe\xcc\x81.pdf", "caf\xc3\xa9.pdf", " (U+0065 U+0301 in the list, U+00E9 in the name)"},
        // Only the mark is added: the letter it stands on is named too.
        {"cafe.pdf", "cafe\xcc\x81.pdf", " (U+0065 in the list, U+0065 U+0301 in the name)"},
        {"a\xc2\xa0"
         "b.txt",
            "a b.txt", " (U+00A0 in the list, U+0020 in the name)"},
        // Letters of one lead byte: the whole letter.
        {"\xc3\xa9.txt", "\xc3\xa8.txt", " (U+00E9 in the list, U+00E8 in the name)"},
        {"\xd0\xb0.txt", "a.txt", " (U+0430 in the list, U+0061 in the name)"},
        {"report.exe", "report.pdf", ""},
        {"aaa-report.pdf", "aaa-report.pdf.exe", ""},
        // A long difference names its first letters.
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9x", "y",
            " (U+00E9 U+00E9 U+00E9 U+00E9 U+00E9 U+00E9 ... in the list, U+0079 in the name)"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(text(differingLetters(c.shown.c_str(), c.saved.c_str())), c.differs) << c.shown;
    }
    ScriptedList list;
    list.entries = {{1, false, 0xFFFFFFFF, cases[0].shown, cases[0].saved, 3}};
    DownloadPlan plan;
    planDownload(list, vector<unsigned> {1}, "D:", plan);
    EXPECT_TRUE(plan.items.empty());
    EXPECT_EQ(text(plan.refused.text("Not downloaded")),
        "Not downloaded: \"caf\xc3\xa9.pdf\" would be saved as \"cafe\xcc\x81.pdf\" (U+00E9 in the list, "
        "U+0065 U+0301 in the name)");
}

// What the File List says once a download has ended: how many files
// arrived, then the names written, or (in red) what was not downloaded.
TEST(DownloadOutcome, SaysHowManyArrivedAndWhatDidNot)
{
    auto refusals = [](std::vector<char const*> const& whys) {
        Refusals r;
        for (char const* why : whys)
            r.add(why);
        return r;
    };
    struct {
        unsigned arrived, planned;
        bool cancelled;
        std::vector<char const*> missed;
        std::vector<char const*> selected;
        char const* text;
        bool red;
    } const cases[] = {
        {7, 7, false, {}, {"D:\\a", "D:\\b", "D:\\logs"}, "7 of 7 files arrived as \"a\" (and 2 more)",
            false},
        {1, 1, false, {}, {"D:\\a"}, "1 of 1 file arrived as \"a\"", false},
        {1, 3, false,
            {"\"a\": a folder of that name is in the way", "\"b\": \"b.part\" to \"b.9.part\" are all taken"},
            {"D:\\a", "D:\\b", "D:\\c"},
            "1 of 3 files arrived. Not downloaded: \"a\": a folder of that name is in the way (and 1 more)",
            true},
        // Refused by the plan: every planned file came, the refusal stays.
        {1, 1, false, {"\"LPT1\" is the name of a Windows device"}, {"D:\\a"},
            "1 of 1 file arrived. Not downloaded: \"LPT1\" is the name of a Windows device", true},
        {2, 7, true, {}, {"D:\\a"}, "2 of 7 files arrived, then the download was cancelled", true},
        {0, 0, false, {}, {"D:\\logs"}, "0 of 0 files arrived as \"logs\"", false},
    };
    for (auto const& c : cases) {
        DownloadOutcome outcome;
        outcome.arrived = c.arrived;
        outcome.planned = c.planned;
        outcome.cancelled = c.cancelled;
        outcome.missed = refusals(c.missed);
        for (char const* s : c.selected)
            outcome.selected.push_back(s);
        string got;
        EXPECT_EQ(outcomeText(outcome, got), c.red) << c.text;
        EXPECT_EQ(text(got), c.text);
    }

    // Lists join in order, the first kept and the rest counted; a box shows
    // each kept one on a line.
    Refusals planned = refusals({"one"});
    Refusals ran;
    for (unsigned i = 0; i < kRefusedKept + 2; ++i)
        ran.add("run " + toDecimal(i));
    planned.take(ran);
    EXPECT_EQ(planned.count, kRefusedKept + 3);
    ASSERT_EQ(planned.kept.size(), size_t(kRefusedKept));
    EXPECT_EQ(text(planned.kept[1]), "run 0");
    EXPECT_EQ(text(refusals({"x", "y"}).lines("Not uploaded")), "Not uploaded:\nx\ny");
    std::string box = text(planned.lines("Not downloaded"));
    EXPECT_EQ(box.find("Not downloaded:\none\nrun 0\n"), 0u) << box;
    std::string end = "\nrun 6\n(and 3 more)";
    EXPECT_EQ(box.rfind(end), box.size() - end.size()) << box;
}

}  // namespace
