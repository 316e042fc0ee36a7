// The descriptor list, the cache folder it keeps and the loader of
// description files, with a fetcher that serves files from a table.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/paths.h"
#include "gen/service/descriptors.h"
#include "gen/service/service.h"
#include "gen/type/predicate.h"
#include "tests/support/file_bytes.h"
#include "tests/support/log_capture.h"
#include "tests/support/tempfolder.h"

namespace {

namespace fs = std::filesystem;

// Serves the files of its table at once, gzip-packed when asked for gz, in
// blocks of 1000 bytes; a name it lacks fails with the device's code 2.
class TableFetcher : public FileFetcher {
public:
    void stop() override {}
    void cancel(DownloadSink* s) override { sink = s; }
    void fetch(DownloadSink* s, string const& name, bool gz, EventListener* l) override
    {
        sink = s;
        listener = l;
        error = string();
        code = -1;
        fetched.push_back(std::string(name.c_str()) + (gz ? " gz" : ""));
        auto found = files.find(name.c_str());
        if (found == files.end()) {
            failed(string("could not fetch ") + name, 2);
            return;
        }
        std::string data = gz ? gzipOf(found->second) : found->second;
        if (corrupt.count(name.c_str()))
            data.resize(data.size() / 2);
        for (size_t at = 0; at < data.size(); at += 1000) {
            size_t n = std::min<size_t>(1000, data.size() - at);
            string problem =
                sink->write(reinterpret_cast<unsigned char const*>(data.data()) + at, unsigned(n));
            if (!problem.empty()) {
                failed(problem, -1);
                return;
            }
            notify();
        }
        string problem = sink->write(nullptr, 0);
        if (!problem.empty()) {
            failed(problem, -1);
            return;
        }
        sink = nullptr;
        notify();
    }

    std::map<std::string, std::string> files;
    std::map<std::string, bool> corrupt;
    std::vector<std::string> fetched;
};

struct Steps : EventListener {
    int calls = 0;
    void invoke(IEvent*) override { ++calls; }
};

std::string cacheRoot;
constexpr char kSessionFolder[] = "session~1";
string makeFolder(string const& version, uint32_t crc, string const& device)
{
    fs::path folder = fs::path(cacheRoot) / (std::string(version.c_str()) + "-" + std::to_string(crc)) /
        (device.empty() ? kSessionFolder : device.c_str());
    std::error_code e;
    fs::create_directories(folder, e);
    return e ? string() : string(folder.string().c_str());
}

// zlib's CRC-32, the check the device lists.
unsigned crcOf(std::string const& data)
{
    return unsigned(crc32(0, reinterpret_cast<Bytef const*>(data.data()), uInt(data.size())));
}

std::string entry(char const* name, unsigned size, unsigned crc, char const* version)
{
    return "{name:'" + std::string(name) + "', size:" + std::to_string(size) +
        ", crc:" + std::to_string(crc) +
        (version ? ", version:'" + std::string(version) + "'" : std::string()) + "},\n";
}

TEST(DescriptorListText, EntriesKeptAndLeftOut)
{
    struct Case {
        std::string text;
        std::vector<std::string> names;  // "name gz version size crc"
        char const* error;
    } cases[] = {
        {"", {}, ""},
        {"{name:'dravens.jg'}", {}, ""},  // no comma: nothing
        {entry("dravens.jg", 10, 0xFFFFFFFF, "6.48") + entry("icons.png", 99, 1, nullptr) + "{name:'cut",
            {"dravens.jg gz 6.48 10 4294967295", "icons.png - - 99 1"}, ""},
        // Keys by their first four letters; crc only as itself; numbers in any base.
        {"{names:'a.jg', sizeof:0x10, vers:'1', crcx:7},{name:'b.jg', size:010, versionx:'2', crc:0x1f},",
            {"a.jg gz 1 16 0", "b.jg gz 2 8 31"}, ""},
        // Left out: size 0, no version, a string size, a number name.
        {entry("z.jg", 0, 1, "1") + entry("nov.jg", 5, 1, nullptr) + "{name:'s.jg', size:'5', version:'1'}," +
                "{name:5, size:5, version:'1'},",
            {}, ""},
        // Names that could leave the cache folder, and a main version that
        // cannot name one; the versions of the other files are only text.
        {entry("../up.jg", 5, 1, "1") + entry("a\\\\b.jg", 5, 1, "1") + entry("c:x.jg", 5, 1, "1") +
                entry("con.jg", 5, 1, "1") + entry("LPT1", 5, 1, "1") + entry("Com3.png", 5, 1, nullptr) +
                entry(".hidden", 5, 1, "1") + entry("a..b", 5, 1, "1") + entry("dot.", 5, 1, "1") +
                entry("dravens.jg", 5, 1, "../..") + entry("dravens.jg", 5, 1, "7.16-rc1") +
                entry("ok.jg", 5, 1, "../..") + entry("ok.jg", 5, 1, "7.16 (testing)") +
                entry("ok.jg", 5, 1, "6..48") + entry("nul .gz", 5, 1, "1") + entry("com1 .jg", 5, 1, "1") +
                entry("lpt\xc2\xb9.jg", 5, 1, "1") + entry("com10.jg", 5, 1, "7.1rc2"),
            {"dravens.jg gz 7.16-rc1 5 1", "ok.jg gz ../.. 5 1", "ok.jg gz 7.16 (testing) 5 1",
                "ok.jg gz 6..48 5 1", "com10.jg gz 7.1rc2 5 1"},
            ""},
        // Without a main description whose version names a folder, the
        // list says so, not that there is none.
        {entry("dravens.jg", 5, 1, "../..") + entry("ip.jg", 5, 1, "1"), {},
            "the version of dravens.jg cannot name a cache folder"},
        {entry("dravens.jg", 5, 1, nullptr), {}, "the version of dravens.jg cannot name a cache folder"},
        {entry("dravens.jg", 0, 1, "../.."), {}, ""},
        {"{name:'x'},{", {}, ""},
        {"{name:'x',", {}, "corrupted list.gum file"},
        {"]," + entry("a.jg", 1, 1, "1"), {}, "corrupted list.gum file"},
        {"{name:'x'} junk,", {}, "corrupted list.gum file"},
    };
    for (Case const& c : cases) {
        vector<DescriptorEntry> entries;
        string error = parseDescriptorList(c.text.data(), c.text.size(), entries);
        EXPECT_EQ(std::string(error.c_str()), c.error) << c.text;
        std::vector<std::string> names;
        for (DescriptorEntry const& e : entries)
            names.push_back(std::string(e.name.c_str()) + (e.gz ? " gz " : " - ") +
                (e.version.empty() ? "-" : e.version.c_str()) + " " + std::to_string(e.size) + " " +
                std::to_string(e.crc));
        EXPECT_EQ(names, c.names) << c.text;
    }
}

// A version names the cache folder as it is: what a folder name can hold on
// every file system, nothing Windows changes at its ends, no "..".
TEST(DescriptorListText, VersionsThatNameAFolder)
{
    struct Case {
        std::string version;
        bool plain;
    } const cases[] = {
        {"6.48", true},
        {"7.1rc2", true},
        {"7.16-rc1", true},
        {"7.16 beta2", true},
        {"7.16 - rc 1", true},
        {std::string(32, '7'), true},
        {std::string(33, '7'), false},
        {"", false},
        {"../..", false},
        {"6..48", false},
        {"7.16.", false},
        {".7", false},
        {" 7.16", false},
        {"7.16 ", false},
        {"-7", false},
        {"7-", false},
        {"7/16", false},
        {"7\\16", false},
        {"7:16", false},
        {"7\t16", false},
        {"7.16 (testing)", false},
        {"7.16\xc2\xa0rc1", false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(isPlainVersion(c.version.c_str()), c.plain) << c.version;
}

// Every entry the program cannot use is said once, by name (as the log
// writes device texts); a list of many says the first few and a count.
TEST(DescriptorListText, EntriesLeftOutAreSaidOnceByName)
{
    std::string text = entry("dravens.jg", 5, 1, "7.16 (testing)") + entry("ip.jg", 5, 1, "7.16-rc1") +
        entry("../up.jg", 5, 1, "1") + entry("z.jg", 0, 1, "1") + entry("nov.jg", 5, 1, nullptr) +
        "{size:5, version:'1'}," + entry("tab\t.jg", 5, 1, "1");
    vector<DescriptorEntry> entries;
    LogCapture log(logStream);
    EXPECT_STREQ(parseDescriptorList(text.data(), text.size(), entries).c_str(), kBadMainVersion);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(std::string(log.text().c_str()),
        "version of dravens.jg: 7.16 (testing)\n"
        "left out of the list: dravens.jg (its version cannot name a cache folder)\n"
        "left out of the list: ../up.jg (its name is not a plain file name)\n"
        "left out of the list: z.jg (its size is 0)\n"
        "left out of the list: nov.jg (it has no version)\n"
        "left out of the list:  (it has no name)\n"
        "left out of the list: tab\\t.jg (its name is not a plain file name)\n");

    std::string many;
    for (int i = 0; i < 40; ++i)
        many += entry(("x" + std::to_string(i) + ".jg").c_str(), 0, 1, "1");
    LogCapture more(logStream);
    EXPECT_TRUE(parseDescriptorList(many.data(), many.size(), entries).empty());
    std::string said = more.text().c_str();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 17) << said;
    EXPECT_NE(said.find("x15.jg (its size is 0)\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("x16.jg"), std::string::npos) << said;
    EXPECT_NE(said.find("left out of the list: 24 more entries\n"), std::string::npos) << said;
}

class Cache : public ::testing::Test {
protected:
    void SetUp() override
    {
        cacheRoot = root.path();
        makerBefore = setCacheFolderMaker(makeFolder);
        fetcher = new TableFetcher;
        steps = new Steps;
        fetcher->files["dravens.jg"] = "[{name:'CacheMain', title:'Main'}]";
        fetcher->files["ip.jg"] = "[{name:'CacheIp', title:'IP'}]";
        fetcher->files["icons.png"] = std::string("\x89PNG rest", 9);
        list = entry("dravens.jg", 100, crc("dravens.jg"), "6.48") +
            entry("ip.jg", 20, crc("ip.jg"), "6.48") + entry("icons.png", 9, crc("icons.png"), nullptr);
        fetcher->files["list"] = list;
    }
    void TearDown() override { setCacheFolderMaker(makerBefore); }

    // A fresh list over the shared fetcher; the bytes it must fetch.
    int64_t run()
    {
        fetcher->fetched.clear();
        descriptors = new DescriptorList(fetcher.get());
        descriptors->setDevice(device.c_str(), proof);
        descriptors->setListener(steps);
        descriptors->start();
        return int64_t(descriptors->bytesToFetch());
    }
    unsigned crc(char const* name) { return crcOf(fetcher->files[name]); }
    // The side file's text for the file the device serves.
    std::string side(char const* name) { return std::to_string(crc(name)) + "\n"; }
    std::string folder(std::string const& name)
    {
        return (fs::path(root.path()) / ("6.48-" + std::to_string(crc("dravens.jg"))) / name).string();
    }
    std::string folder() { return folder(device); }
    std::string file(char const* name) { return (fs::path(folder()) / name).string(); }
    // Moves a file's write time that many seconds from the crc index's: file
    // times are coarse, and a side file counts over the index only when newer.
    void age(char const* name, int seconds)
    {
        fs::last_write_time(file(name), fs::last_write_time(file(".crcs")) + std::chrono::seconds(seconds));
    }

    std::string list;
    std::string device = "ip~10.0.0.1@admin";
    LoginProof proof = LoginProof::unsalted;
    TempFolder root {"cache"};
    Reference<TableFetcher> fetcher;
    Reference<Steps> steps;
    Reference<DescriptorList> descriptors;
    CacheFolderMaker makerBefore = nullptr;
};

TEST_F(Cache, FetchesWhatIsMissingAndWritesSideFilesAfterTheData)
{
    EXPECT_EQ(run(), 129);
    EXPECT_EQ(
        fetcher->fetched, (std::vector<std::string> {"list", "dravens.jg gz", "ip.jg gz", "icons.png"}));
    EXPECT_TRUE(descriptors->isOver());
    EXPECT_TRUE(descriptors->errorText().empty());
    EXPECT_EQ(descriptors->bytesDone(), 129u);
    EXPECT_EQ(std::string(descriptors->cacheFolder().c_str()), folder());
    EXPECT_EQ(readFile(file("dravens.jg")), fetcher->files["dravens.jg"]);
    EXPECT_EQ(readFile(file("icons.png")), fetcher->files["icons.png"]);
    EXPECT_EQ(readFile(file("dravens.jg.crc")), side("dravens.jg"));
    EXPECT_EQ(readFile(file("ip.jg.crc")), side("ip.jg"));
    EXPECT_EQ(readFile(file("icons.png.crc")), side("icons.png"));
    EXPECT_GE(steps->calls, 4);

    // Warm: nothing to fetch.
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(fetcher->fetched, std::vector<std::string> {"list"});
    EXPECT_TRUE(descriptors->isOver());

    // A side file without its data file, or with another crc, fetches again.
    fs::remove(file("ip.jg"));
    writeFile(file("icons.png.crc"), std::to_string(crc("icons.png") + 1) + "\n");
    age("icons.png.crc", 1);
    EXPECT_EQ(run(), 29);
    EXPECT_EQ(fetcher->fetched, (std::vector<std::string> {"list", "ip.jg gz", "icons.png"}));
    EXPECT_EQ(readFile(file("icons.png.crc")), side("icons.png"));

    // Side files that do not read as a number count as missing.
    for (char const* text : {"", "x17\n", "17x\n", "99999999999\n", "-1\n"}) {
        writeFile(file("dravens.jg.crc"), text);
        age("dravens.jg.crc", 1);
        EXPECT_EQ(run(), 100) << text;
    }
}

// A warm check reads one index of crcs instead of a side file per entry; the
// index counts only while it is newer than every side file, and a line only
// while its side file is there.
TEST_F(Cache, WarmChecksReadTheCrcIndexWhileItIsCurrent)
{
    run();
    std::string index = std::to_string(crc("dravens.jg")) + " dravens.jg\n" + std::to_string(crc("ip.jg")) +
        " ip.jg\n" + std::to_string(crc("icons.png")) + " icons.png\n";
    EXPECT_EQ(readFile(file(".crcs")), index);

    // Older side files are not read: the index vouches for them.
    writeFile(file("ip.jg.crc"), "not a crc");
    age("ip.jg.crc", -3600);
    EXPECT_EQ(run(), 0);

    // A side file newer than the index (written by something else) makes every
    // side file count again, and the index is written anew from them.
    writeFile(file("icons.png.crc"), std::to_string(crc("icons.png") + 1) + "\n");
    age("icons.png.crc", 3600);
    EXPECT_EQ(run(), 29);
    EXPECT_EQ(fetcher->fetched, (std::vector<std::string> {"list", "ip.jg gz", "icons.png"}));
    EXPECT_EQ(readFile(file(".crcs")), index);

    // Lines that do not read, and a last line cut short, are not taken: those
    // entries fall back to their side files.
    writeFile(file(".crcs"),
        std::to_string(crc("dravens.jg")) + " dravens.jg\nx ip.jg\n99999999999 ip.jg\n" +
            std::to_string(crc("ip.jg")) + " ../ip.jg\n" + std::to_string(crc("icons.png")) + " icons.png");
    age(".crcs", 7200);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(readFile(file(".crcs")), index);

    // A line whose side file is gone vouches for nothing.
    fs::remove(file("ip.jg.crc"));
    EXPECT_EQ(run(), 20);
}

// Fetching a file again first takes away its side file: a fetch that breaks
// off must not leave the old crc vouching for a half-written file.
TEST_F(Cache, AFileFetchedAgainLosesItsSideFileFirst)
{
    run();
    std::string before = fetcher->files["ip.jg"];
    fetcher->files["ip.jg"] = "[{name:'CacheIp2', title:'IP two'}]";
    fetcher->files["list"] =
        entry("dravens.jg", 100, crc("dravens.jg"), "6.48") + entry("ip.jg", 20, crc("ip.jg"), "6.48");
    fetcher->corrupt["ip.jg"] = true;
    run();
    EXPECT_EQ(std::string(descriptors->errorText().c_str()), "corrupted gzip");
    EXPECT_FALSE(fs::exists(file("ip.jg.crc")));

    // The device goes back to the file the cache held before.
    fetcher->corrupt.clear();
    fetcher->files["ip.jg"] = before;
    fetcher->files["list"] =
        entry("dravens.jg", 100, crc("dravens.jg"), "6.48") + entry("ip.jg", 20, crc("ip.jg"), "6.48");
    EXPECT_EQ(run(), 20);
}

TEST_F(Cache, ErrorsStopTheDownloadAndKeepWhatArrived)
{
    // A gzip file cut short: its side file is never written.
    fetcher->corrupt["ip.jg"] = true;
    run();
    EXPECT_EQ(std::string(descriptors->errorText().c_str()), "corrupted gzip");
    EXPECT_EQ(fetcher->fetched, (std::vector<std::string> {"list", "dravens.jg gz", "ip.jg gz"}));
    EXPECT_TRUE(fs::exists(file("dravens.jg.crc")));
    EXPECT_FALSE(fs::exists(file("ip.jg.crc")));
    fetcher->corrupt.clear();
    EXPECT_EQ(run(), 29);

    struct Case {
        std::string list;
        char const* error;
        bool indexMissing;
    } cases[] = {
        {entry("ip.jg", 5, 1, "1"), "no dravens.jg found", false},
        {entry("dravens.jg", 5, 1, "../1"), "the version of dravens.jg cannot name a cache folder", false},
        {"{name:'dravens.jg', size:5, version:'1'} x,", "corrupted list.gum file", false},
        {"", "could not fetch index", true},
    };
    for (Case const& c : cases) {
        if (c.list.empty())
            fetcher->files.erase("list");
        else
            fetcher->files["list"] = c.list;
        run();
        EXPECT_EQ(std::string(descriptors->errorText().c_str()), c.error) << c.list;
        EXPECT_EQ(descriptors->indexMissing(), c.indexMissing) << c.list;
        EXPECT_TRUE(descriptors->isOver());
    }
    // The list text handed over from another process.
    Reference<DescriptorList> handed = new DescriptorList(fetcher.get());
    EXPECT_EQ(handed->checkCache("{name:'x'", 9), -1);
    EXPECT_EQ(std::string(handed->errorText().c_str()), "no dravens.jg found");
}

TEST_F(Cache, LoadsDescriptionsPackagesAndIconSheets)
{
    run();
    size_t before = allServices().size();
    ASSERT_TRUE(descriptors->load());
    ASSERT_EQ(allServices().size(), before + 2);
    EXPECT_EQ(allServices()[before]->name, "CacheMain");
    EXPECT_EQ(allServices()[before + 1]->name, "CacheIp");
    EXPECT_TRUE(isPackageLoaded("ip"));
    EXPECT_FALSE(isPackageLoaded("icons"));
    EXPECT_EQ(std::string(iconSheetPath16.c_str()), file("icons.png"));
    iconSheetPath16 = string();
    setPackageLoaded("ip", false);
    releaseServices();
}

// The side file records the crc of the bytes that arrived, and a file whose
// bytes are not the ones listed never counts as cached: a device cannot make
// the cache vouch for a file by naming another file's crc. Its session still
// gets the file: a device may reckon its check value in a way of its own.
TEST_F(Cache, AFileWhoseBytesDoNotHaveTheListedCrcServesOneSession)
{
    std::string genuine = fetcher->files["ip.jg"];
    fetcher->files["ip.jg"] = "[{name:'Unlisted', title:'Not the listed file'}]";
    LogCapture log(logStream);
    EXPECT_EQ(run(), 129);
    EXPECT_TRUE(descriptors->errorText().empty()) << descriptors->errorText().c_str();
    EXPECT_TRUE(descriptors->isOver());
    EXPECT_TRUE(fs::exists(file("dravens.jg.crc")));
    EXPECT_FALSE(fs::exists(file("ip.jg.crc")));
    EXPECT_EQ(readFile(file("ip.jg")), fetcher->files["ip.jg"]);
    EXPECT_EQ(readFile(file(".crcs")).find("ip.jg"), std::string::npos);
    std::string said = log.text().c_str();
    EXPECT_NE(said.find(std::string(kCrcMismatch) + ": ip.jg\n"), std::string::npos) << said;
    EXPECT_EQ(said.find(kCrcMismatch), said.rfind(kCrcMismatch)) << said;
    ASSERT_TRUE(descriptors->load());
    ASSERT_FALSE(allServices().empty());
    EXPECT_EQ(allServices().back()->name, "Unlisted");
    releaseServices();
    setPackageLoaded("ip", false);

    // Not cached: the next session fetches it again, and the listed file,
    // once the device serves it, counts.
    EXPECT_EQ(run(), 20);
    EXPECT_EQ(fetcher->fetched, (std::vector<std::string> {"list", "ip.jg gz"}));
    fetcher->files["ip.jg"] = genuine;
    EXPECT_EQ(run(), 20);
    EXPECT_EQ(readFile(file("ip.jg.crc")), side("ip.jg"));
    EXPECT_EQ(run(), 0);
}

// A device may list the crc of a packed file's packed bytes: those bytes
// came, so the file counts; any other crc does not.
TEST_F(Cache, APackedFileCountsUnderTheCrcOfItsPackedBytesToo)
{
    unsigned packed = crcOf(gzipOf(fetcher->files["ip.jg"]));
    fetcher->files["list"] =
        entry("dravens.jg", 100, crc("dravens.jg"), "6.48") + entry("ip.jg", 20, packed, "6.48");
    run();
    EXPECT_TRUE(descriptors->errorText().empty()) << descriptors->errorText().c_str();
    EXPECT_EQ(readFile(file("ip.jg.crc")), std::to_string(packed) + "\n");
    EXPECT_EQ(run(), 0);

    fs::remove_all(folder());
    fetcher->files["list"] =
        entry("dravens.jg", 100, crc("dravens.jg"), "6.48") + entry("ip.jg", 20, packed ^ 1, "6.48");
    LogCapture log(logStream);
    run();
    EXPECT_TRUE(descriptors->errorText().empty()) << descriptors->errorText().c_str();
    EXPECT_FALSE(fs::exists(file("ip.jg.crc")));
    EXPECT_EQ(run(), 20);
}

// Two devices that name the same release keep their files apart: what one
// sent (here planted whole, as a forged crc would put it) is never used for
// the other, which fetches and loads its own.
TEST_F(Cache, EachDeviceUsesOnlyTheFilesItSent)
{
    device = "ip~10.0.0.66";
    run();
    writeFile(file("ip.jg"), "[{name:'PlantedByDevice'}]");
    EXPECT_EQ(run(), 0);

    device = "mac~020000000001";
    EXPECT_EQ(run(), 129);
    EXPECT_EQ(
        fetcher->fetched, (std::vector<std::string> {"list", "dravens.jg gz", "ip.jg gz", "icons.png"}));
    EXPECT_EQ(readFile(file("ip.jg")), fetcher->files["ip.jg"]);
    ASSERT_TRUE(descriptors->load());
    for (Service* service : allServices())
        EXPECT_FALSE(service->name == "PlantedByDevice");
    releaseServices();
    setPackageLoaded("ip", false);
    EXPECT_EQ(fs::path(folder()).parent_path(),
        fs::path(root.path()) / ("6.48-" + std::to_string(crc("dravens.jg"))));

    // Without a name of its own, or with one that could leave the folder, a
    // device's files serve its session alone.
    for (char const* name : {"", "..", "a\\b", "c:x", "con", ".crcs"}) {
        device = name;
        EXPECT_EQ(run(), 129) << name;
        EXPECT_TRUE(descriptors->errorText().empty()) << name;
        EXPECT_FALSE(descriptors->keepsFiles()) << name;
        EXPECT_EQ(std::string(descriptors->cacheFolder().c_str()), folder(kSessionFolder)) << name;
    }
}

// What the device proved at login decides whether the files it sent count
// later: no check value can tell a forged file from its own (a CRC-32 is
// made to order). A session whose login proved nothing fetches everything
// into a folder of its own, where nothing ever counts as cached, and leaves
// the device's folder as it was; what one proof put in a folder does not
// count for a session whose device proved itself another way.
TEST_F(Cache, CachedFilesCountOnlyForADeviceThatProvedItselfTheSameWay)
{
    std::string session = folder(kSessionFolder);
    for (LoginProof how : {LoginProof::none, LoginProof::unsalted}) {
        proof = how;
        bool keeps = how != LoginProof::none;
        EXPECT_EQ(run(), 129);
        EXPECT_EQ(descriptors->keepsFiles(), keeps);
        EXPECT_EQ(std::string(descriptors->cacheFolder().c_str()), keeps ? folder() : session);
        EXPECT_EQ(fs::exists(folder()), keeps);
        for (char const* name : {"dravens.jg", "ip.jg", "icons.png"}) {
            std::string in = (fs::path(descriptors->cacheFolder().c_str()) / name).string();
            EXPECT_EQ(readFile(in), fetcher->files[name]) << name;
            EXPECT_EQ(fs::exists(in + ".crc"), keeps) << name;
        }
        ASSERT_TRUE(descriptors->load());
        releaseServices();
        setPackageLoaded("ip", false);
        EXPECT_EQ(run(), keeps ? 0 : 129);
    }
    EXPECT_EQ(readFile(file(".proof")), "unsalted\n");

    // A session that proved nothing finds files in its folder (an earlier
    // process's, or planted there with the listed crcs): none count, and the
    // device's folder stays as it was.
    proof = LoginProof::none;
    writeFile((fs::path(session) / "ip.jg").string(), "[{name:'PlantedByDevice'}]");
    writeFile((fs::path(session) / "ip.jg.crc").string(), side("ip.jg"));
    EXPECT_EQ(run(), 129);
    EXPECT_EQ(readFile((fs::path(session) / "ip.jg").string()), fetcher->files["ip.jg"]);
    proof = LoginProof::unsalted;
    EXPECT_EQ(run(), 0);

    // Another proof, another record: everything is fetched again.
    proof = LoginProof::salted;
    EXPECT_EQ(run(), 129);
    EXPECT_EQ(readFile(file(".proof")), "salted\n");
    EXPECT_EQ(run(), 0);
    proof = LoginProof::unsalted;
    EXPECT_EQ(run(), 129);
    EXPECT_EQ(run(), 0);

    // A folder without a record of its proof (an older cache's) or with a
    // record that names none counts for nothing.
    for (char const* record : {"", "unsalted", "none\n", "unsalted\nmore\n"}) {
        writeFile(file(".proof"), record);
        EXPECT_EQ(run(), 129) << record;
        EXPECT_EQ(run(), 0) << record;
    }
    fs::remove(file(".proof"));
    EXPECT_EQ(run(), 129);
}

// A file in the cache whose side file holds the listed crc but which does
// not load (planted with a forged crc, or damaged on disk): the load empties
// the folder, and the files are fetched again.
TEST_F(Cache, ADescriptionThatDoesNotLoadEmptiesTheFolder)
{
    run();
    writeFile(file("ip.jg"), "[{name:'Planted'");
    EXPECT_EQ(run(), 0);
    LogCapture errors(errorStream);
    EXPECT_FALSE(descriptors->load());
    releaseServices();
    EXPECT_TRUE(descriptors->shouldFetchAgain());
    EXPECT_TRUE(fs::is_empty(folder()));

    // A device whose own files do not load: fetched whole, nothing of the
    // cache's is to blame.
    std::string genuine = fetcher->files["ip.jg"];
    fetcher->files["ip.jg"] = "[{name:'Broken'";
    fetcher->files["list"] =
        entry("dravens.jg", 100, crc("dravens.jg"), "6.48") + entry("ip.jg", 20, crc("ip.jg"), "6.48");
    descriptors->start();
    EXPECT_EQ(descriptors->bytesToFetch(), 120u);
    EXPECT_FALSE(descriptors->load());
    releaseServices();
    EXPECT_FALSE(descriptors->shouldFetchAgain());

    // The device's files as listed: fetched again, all of them load.
    fetcher->files["ip.jg"] = genuine;
    fetcher->files["list"] = list;
    EXPECT_EQ(run(), 129);
    EXPECT_TRUE(descriptors->load());
    releaseServices();
    setPackageLoaded("ip", false);
    EXPECT_FALSE(fs::exists(file(".loading")));
    EXPECT_EQ(run(), 0);
}

// A load that never ended (a description stopped the program) leaves its
// mark in the folder: the next check trusts nothing in it.
TEST_F(Cache, ALoadThatNeverEndedTrustsNothingInTheFolder)
{
    run();
    ASSERT_TRUE(descriptors->load());
    releaseServices();
    setPackageLoaded("ip", false);
    EXPECT_EQ(run(), 0);
    writeFile(file(".loading"), "");
    EXPECT_EQ(run(), 129);
    EXPECT_EQ(
        fetcher->fetched, (std::vector<std::string> {"list", "dravens.jg gz", "ip.jg gz", "icons.png"}));
    EXPECT_FALSE(fs::exists(file(".loading")));
    EXPECT_EQ(run(), 0);
}

// One download takes at most kMaxCacheBytes: a list that asks for more is
// refused before anything is fetched, and a device whose files are larger
// than listed is stopped at the bound.
TEST_F(Cache, OneDownloadTakesAtMostItsShareOfTheDisk)
{
    // (A description listed that large is left out, never fetched.)
    fetcher->files["list"] = entry("dravens.jg", 100, crc("dravens.jg"), "6.48") +
        entry("big.png", uint32_t(kMaxCacheBytes), 1, nullptr);
    run();
    EXPECT_EQ(std::string(descriptors->errorText().c_str()), kTooMuchToCache);
    EXPECT_EQ(fetcher->fetched, std::vector<std::string> {"list"});

    std::string third(kMaxCacheBytes / 3 + 1, '\0');
    for (size_t i = 0; i < third.size(); ++i)
        third[i] = char(i * 7 + i / 4096);
    std::string big = entry("dravens.jg", 100, crc("dravens.jg"), "6.48");
    for (char const* name : {"a.png", "b.png", "c.png"}) {
        fetcher->files[name] = third;
        big += entry(name, 10, crcOf(third), nullptr);
    }
    fetcher->files["list"] = big;
    run();
    EXPECT_EQ(std::string(descriptors->errorText().c_str()), kTooMuchToCache);
    uint64_t onDisk = 0;
    for (auto const& f : fs::directory_iterator(folder()))
        onDisk += f.file_size();
    EXPECT_LE(onDisk, kMaxCacheBytes + 4096);
    EXPECT_FALSE(fs::exists(file("c.png.crc")));
    for (char const* name : {"a.png", "b.png", "c.png"})
        fetcher->files.erase(name);
}

struct LoadRun {
    bool result;
    std::vector<std::string> names;
    std::string errors;
};

LoadRun loadText(TempFolder const& folder, std::string const& text)
{
    std::string path = folder.file("d.jg");
    writeFile(path, text);
    LogCapture errors(errorStream);
    size_t before = allServices().size();
    LoadRun run;
    run.result = loadDescriptorFile(path.c_str());
    for (size_t i = before; i < allServices().size(); ++i)
        run.names.push_back(allServices()[i]->name.c_str());
    run.errors = errors.text().c_str();
    releaseServices();
    return run;
}

TEST(DescriptionFile, LoadsMemberByMemberAtEveryBlockBoundary)
{
    TempFolder folder("load");
    // Two objects in 5000 bytes; blanks before them move the 2048-byte block
    // boundary across every byte of the array in turn.
    std::string a = "{name:'LoadA', title:'" + std::string(700, 'a') + "', prio:300}";
    std::string b = "{name:'LoadB', title:'B', c:[]}";
    size_t body = 1 + a.size() + 2 + b.size() + 1;
    for (size_t lead = 2048 - body; lead < 2048; ++lead) {
        std::string text = std::string(lead, ' ') + "[" + a + ",\n" + b + "]";
        text.resize(5000, '\n');
        LoadRun run = loadText(folder, text);
        ASSERT_TRUE(run.result) << lead;
        ASSERT_EQ(run.names, (std::vector<std::string> {"LoadA", "LoadB"})) << lead;
    }
}

TEST(DescriptionFile, EmptyMissingAndBrokenFiles)
{
    TempFolder folder("load");
    struct Case {
        std::string text;
        bool result;
        std::vector<std::string> names;
        char const* error;
    } cases[] = {
        {"[]", true, {}, ""},
        {"  [ ]\n", true, {}, ""},
        {"[{name:'OnlyOne'}]", true, {"OnlyOne"}, ""},
        {"[{name:'Kept'}, 5, 'text', [1]]", true, {"Kept"}, ""},
        // A file ending inside an element is a parse error, not a shorter
        // list, and a file that does not parse makes no service at all.
        {"[{name:'Whole'},{name:'Cut'", false, {}, "parse error\n"},
        {"[{name:'Whole'}", false, {}, "parse error\n"},
        {"", false, {}, "parse error\n"},
        {"[{name:'X'}}", false, {}, "parse error\n"},
        {"nonsense", false, {}, "parse error\n"},
    };
    for (Case const& c : cases) {
        LoadRun run = loadText(folder, c.text);
        EXPECT_EQ(run.result, c.result) << c.text;
        EXPECT_EQ(run.names, c.names) << c.text;
        EXPECT_EQ(run.errors, c.error) << c.text;
    }
    LogCapture errors(errorStream);
    std::string missing = folder.file("missing.jg");
    EXPECT_FALSE(loadDescriptorFile(missing.c_str()));
    EXPECT_EQ(std::string(errors.text().c_str()), "could not open " + missing + "\n");
}

// A description has a budget of bytes and of nesting far above what devices
// describe and far below what would hold the program for long: at it the
// file loads, past it nothing of the file is taken, and a file named on the
// command line says why with its path.
TEST(DescriptionFile, ABudgetOfSizeAndDepth)
{
    TempFolder folder("load");
    auto nested = [](uint32_t depth) {
        // The top-level array and the object are two levels.
        return "[{name:'First'},{name:'Deep', c:" + std::string(depth - 2, '[') +
            std::string(depth - 2, ']') + "}]";
    };
    auto sized = [](size_t bytes) {
        std::string text = "[{name:'Big', title:'x'}]";
        text.resize(bytes, '\n');
        return text;
    };
    std::string path = folder.file("d.jg");
    struct Case {
        std::string text;
        std::vector<std::string> names;
        std::string error;
    } cases[] = {
        {nested(kMaxDescriptionDepth), {"First", "Deep"}, ""},
        {nested(kMaxDescriptionDepth + 1), {}, std::string(kDescriptionTooDeep) + ": " + path + "\n"},
        {nested(100000), {}, std::string(kDescriptionTooDeep) + ": " + path + "\n"},
        {sized(kMaxDescriptionBytes), {"Big"}, ""},
        {sized(kMaxDescriptionBytes + 1), {}, std::string(kDescriptionTooLarge) + ": " + path + "\n"},
    };
    for (Case const& c : cases) {
        LoadRun run = loadText(folder, c.text);
        EXPECT_EQ(run.result, c.error.empty()) << c.text.size();
        EXPECT_EQ(run.names, c.names) << c.text.size();
        EXPECT_EQ(run.errors, c.error) << c.text.size();
    }

    // What is left of the budget of a device's whole set.
    writeFile(path, sized(5000));
    LogCapture errors(errorStream);
    uint64_t size = 0;
    EXPECT_EQ(loadDescription(path.c_str(), 5000, size), DescriptionLoad::Loaded);
    EXPECT_EQ(size, 5000u);
    size_t before = allServices().size();
    EXPECT_EQ(loadDescription(path.c_str(), 4999, size), DescriptionLoad::OverBudget);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(allServices().size(), before);
    EXPECT_EQ(std::string(errors.text().c_str()), "");
    releaseServices();
}

// A description past its budget is left out, and the session goes on with
// the others: one the list names too large is not fetched, one that turns
// out larger than listed is fetched no further than the budget and not
// kept, one nested too deeply loads nothing; the notice names each and why.
TEST_F(Cache, ADescriptionPastItsBudgetIsLeftOut)
{
    std::string big = "[{name:'Big', title:'" + std::string(kMaxDescriptionBytes, 'b') + "'}]";
    fetcher->files["big.jg"] = big;
    fetcher->files["deep.jg"] = "[{name:'Deep', c:" + std::string(70, '[') + std::string(70, ']') + "}]";
    for (uint32_t listed : {uint32_t(big.size()), 100u}) {
        SCOPED_TRACE(listed);
        fetcher->files["list"] = list + entry("big.jg", listed, crcOf(big), "6.48") +
            entry("deep.jg", 200, crc("deep.jg"), "6.48");
        run();
        EXPECT_TRUE(descriptors->isOver());
        EXPECT_STREQ(descriptors->errorText().c_str(), "");
        EXPECT_FALSE(fs::exists(file("big.jg")));
        EXPECT_FALSE(fs::exists(file("big.jg.crc")));
        EXPECT_EQ(std::count(fetcher->fetched.begin(), fetcher->fetched.end(), "big.jg gz"), listed == 100u);

        size_t before = allServices().size();
        LogCapture log(logStream);
        ASSERT_TRUE(descriptors->load());
        std::vector<std::string> names;
        for (size_t i = before; i < allServices().size(); ++i)
            names.push_back(allServices()[i]->name.c_str());
        EXPECT_EQ(names, (std::vector<std::string> {"CacheMain", "CacheIp"}));
        EXPECT_TRUE(isPackageLoaded("ip"));
        EXPECT_FALSE(isPackageLoaded("big"));
        EXPECT_FALSE(isPackageLoaded("deep"));
        ASSERT_EQ(leftOutDescriptions().size(), 2u);
        EXPECT_STREQ(leftOutDescriptions()[0].name.c_str(), "big.jg");
        EXPECT_STREQ(leftOutDescriptions()[0].why, kDescriptionTooLarge);
        EXPECT_STREQ(leftOutDescriptions()[1].why, kDescriptionTooDeep);
        std::string said = log.text().c_str();
        EXPECT_NE(said.find("description too large: big.jg, left out\n"), std::string::npos) << said;
        EXPECT_EQ(std::string(leftOutNotice().c_str()),
            "The device sent descriptions that Korvel left out: the windows they describe are missing "
            "from this session.\n\n"
            "big.jg: description too large (over 1 MB)\n"
            "deep.jg: description nested too deeply (over 64 levels)");
        releaseServices();
        setPackageLoaded("ip", false);
    }

    // A load with nothing left out says nothing.
    fetcher->files["list"] = list;
    run();
    ASSERT_TRUE(descriptors->load());
    EXPECT_TRUE(leftOutDescriptions().empty());
    EXPECT_STREQ(leftOutNotice().c_str(), "");
    releaseServices();
    setPackageLoaded("ip", false);
}

// All the descriptions of a device together: by the list's word the ones
// past the budget are not fetched; by their own bytes (a list that says
// less) the ones past it do not load. dravens.jg counts first.
TEST_F(Cache, DescriptionsPastTheirBudgetInAllAreLeftOut)
{
    std::string many = entry("ip.jg", 20, crc("ip.jg"), "6.48");
    for (int i = 0; i < 9; ++i) {
        std::string name = "b" + std::to_string(i) + ".jg";
        fetcher->files[name] = "[{name:'B" + std::to_string(i) + "'}]";
        many += entry(name.c_str(), kMaxDescriptionBytes, crc(name.c_str()), "6.48");
    }
    // dravens.jg last in the list, first in the budget.
    fetcher->files["list"] = many + entry("dravens.jg", 100, crc("dravens.jg"), "6.48");
    run();
    EXPECT_STREQ(descriptors->errorText().c_str(), "");
    EXPECT_EQ(std::count(fetcher->fetched.begin(), fetcher->fetched.end(), "b6.jg gz"), 1);
    EXPECT_EQ(std::count(fetcher->fetched.begin(), fetcher->fetched.end(), "b7.jg gz"), 0);
    ASSERT_TRUE(descriptors->load());
    ASSERT_EQ(leftOutDescriptions().size(), 2u);
    EXPECT_STREQ(leftOutDescriptions()[0].name.c_str(), "b7.jg");
    EXPECT_STREQ(leftOutDescriptions()[1].name.c_str(), "b8.jg");
    EXPECT_STREQ(leftOutDescriptions()[1].why, kDescriptionsTooLarge);
    EXPECT_NE(std::string(leftOutNotice().c_str())
                  .find("b8.jg: descriptions too large in all (over 8 MB a device)"),
        std::string::npos);
    releaseServices();
    setPackageLoaded("ip", false);
    for (int i = 0; i < 7; ++i)
        setPackageLoaded(("b" + std::to_string(i)).c_str(), false);
}

// Lists of one file may inherit from a generic list of another: when that
// other file is left out, they are left out in turn, and the program goes
// on (a name that does not exist in a whole set still stops it).
TEST_F(Cache, ListsWhoseParentWasLeftOutAreLeftOutToo)
{
    fetcher->files["gen.jg"] =
        "[{name:'All', c:[{type:'map', title:'All', generic:'ifaces', typeon:'kind', path:[40,1], "
        "c:[{type:'number', name:'kind', id:'u2'}]}]}]";
    fetcher->files["sub.jg"] =
        "[{name:'Ether', c:[{type:'map', title:'Ether', inherit:'ifaces', typevalue:6, path:[40,1]}]}]";
    for (uint32_t listed : {uint32_t(fetcher->files["gen.jg"].size()), kMaxDescriptionBytes + 1}) {
        SCOPED_TRACE(listed);
        fetcher->files["list"] = entry("dravens.jg", 100, crc("dravens.jg"), "6.48") +
            entry("gen.jg", listed, crc("gen.jg"), "6.48") + entry("sub.jg", 100, crc("sub.jg"), "6.48");
        run();
        LogCapture log(logStream);
        ASSERT_TRUE(descriptors->load());
        Service* ether = getService(nullptr, "Ether");
        ASSERT_NE(ether, nullptr);
        bool whole = listed <= kMaxDescriptionBytes;
        EXPECT_EQ(ether->types.size(), whole ? 1u : 0u);
        EXPECT_EQ(getService(nullptr, "All") != nullptr, whole);
        std::string said = log.text().c_str();
        EXPECT_EQ(
            said.find("list Ether left out: no loaded description has the list ifaces it inherits from\n") !=
                std::string::npos,
            !whole)
            << said;
        releaseServices();
        for (char const* package : {"gen", "sub"})
            setPackageLoaded(package, false);
    }
}

// A main description's version names its folder as it is, "-" and blanks
// inside and all; a folder that cannot be made is said as such.
TEST_F(Cache, TheMainVersionNamesTheFolderAndAFolderNotMadeIsSaid)
{
    for (char const* version : {"7.16-rc1", "7.16 beta2"}) {
        fetcher->files["list"] = entry("dravens.jg", 100, crc("dravens.jg"), version);
        run();
        EXPECT_STREQ(descriptors->errorText().c_str(), "") << version;
        fs::path folder =
            fs::path(root.path()) / (std::string(version) + "-" + std::to_string(crc("dravens.jg"))) / device;
        EXPECT_EQ(std::string(descriptors->cacheFolder().c_str()), folder.string());
        EXPECT_TRUE(fs::exists(folder / "dravens.jg")) << version;
    }
    setCacheFolderMaker([](string const&, uint32_t, string const&) { return string(); });
    fetcher->files["list"] = list;
    run();
    EXPECT_STREQ(descriptors->errorText().c_str(), kCouldNotMakeFolder);
}

}  // namespace
