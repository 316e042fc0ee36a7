#include "qaw/persist/settings.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "qaw/persist/widetext.h"
#include "qaw/window/placement.h"
#include "qaw/window/window.h"
#include "tests/support/log_capture.h"
#include "tests/support/tempfolder.h"
#include "tests/support/win/symlink.h"

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes fileBytes(std::string const& path)
{
    Bytes out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    int c;
    while ((c = fgetc(f)) != EOF)
        out.push_back((unsigned char)c);
    fclose(f);
    return out;
}

void writeBytes(std::string const& path, Bytes const& b)
{
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
}

std::vector<std::string> filesIn(std::string const& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string n = data.cFileName;
        if (n != "." && n != "..")
            names.push_back(n);
    } while (FindNextFileA(h, &data));
    FindClose(h);
    return names;
}

// A message whose writing always fails, as on a full disk.
class FailingMessage : public IMessage {
public:
    void add(string const&, string const&) override {}
    string* get(string const&) override { return nullptr; }
    void remove(string const&) override {}
    void set(string const&, string const&) override {}
    int pack(char*, unsigned) override { return -1; }
    bool unpack(unsigned char const*, unsigned) override { return false; }
    int write(FILE*) override { return 0; }
    int read(FILE*) override { return 0; }
    uint64_t skippedRecords() override { return 0; }
    void dump(ostream&) override {}
};

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        releaseSettingsStore();
        ASSERT_FALSE(temp.path().empty());
        folder = temp.path();
        file = temp.file("session.kvw");
    }
    void TearDown() override { releaseSettingsStore(); }
    TempFolder temp {"settings"};
    std::string folder, file;
};

TEST_F(SettingsStoreTest, FreshStoreAndGetSettings)
{
    IMessage* base = getSettings(0, nullptr, 3);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->get("id"), nullptr);
    EXPECT_EQ(getSettings(5, nullptr, 0), nullptr);
    unsigned id = 99;
    IMessage* made = getSettings(5, &id, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(getSettings(1, nullptr, 0), made);
    EXPECT_EQ(getSettings(5, nullptr, 0), nullptr);
    removeSettings(0);
    EXPECT_EQ(getSettings(0, nullptr, 0), nullptr);
    clearSettings();
    EXPECT_NE(getSettings(0, nullptr, 0), nullptr);
    EXPECT_EQ(getSettings(1, nullptr, 0), nullptr);
}

TEST_F(SettingsStoreTest, SaveAndLoadSeveralIds)
{
    getSettings(0, nullptr, 0)->set("base", "b");
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(registerSettings(createMessage(), 0), (unsigned)i);
    for (int i = 1; i <= 6; ++i)
        removeSettings(i);
    getSettings(7, nullptr, 0)->set("seven", "7");
    {
        LogCapture log;
        ASSERT_TRUE(saveSettings(file.c_str()));
        EXPECT_TRUE(log.contains("saving settings to "));
        EXPECT_TRUE(log.contains("settings saved\n"));
    }
    Bytes expected = {0x06, 0, 4, 'b', 'a', 's', 'e', 'b', 0x07, 0, 2, 'i', 'd', 0, 0, 0, 0, 0, 0, 0x07, 0, 2,
        'i', 'd', 7, 0, 0, 0, 0x07, 0, 5, 's', 'e', 'v', 'e', 'n', '7', 0, 0};
    EXPECT_EQ(fileBytes(file), expected);
    EXPECT_EQ(filesIn(folder), std::vector<std::string> {"session.kvw"});

    releaseSettingsStore();
    loadSettings(file.c_str());
    ASSERT_NE(getSettings(7, nullptr, 0), nullptr);
    EXPECT_EQ(*getSettings(7, nullptr, 0)->get("seven"), "7");
    EXPECT_EQ(*getSettings(0, nullptr, 0)->get("base"), "b");
    // The loading store keeps its own next id and steps over the loaded 7.
    unsigned ids[7];
    for (unsigned& id : ids)
        id = registerSettings(createMessage(), 0);
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(ids[5], 6u);
    EXPECT_EQ(ids[6], 8u);
}

TEST_F(SettingsStoreTest, LoadAddsMissingBaseAndDropsMessagesWithoutId)
{
    Reference<IMessage> a = createMessage(), b = createMessage();
    a->set("id", packData(3u));
    a->set("k", "v");
    b->set("k", "no id");
    FILE* f = fopen(file.c_str(), "wb");
    a->write(f);
    b->write(f);
    fclose(f);
    LogCapture log;
    loadSettings(file.c_str());
    EXPECT_TRUE(log.contains("WARNING: bad message id, 1 dropped\n"));
    ASSERT_NE(getSettings(3, nullptr, 0), nullptr);
    IMessage* base = getSettings(0, nullptr, 0);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->get("k"), nullptr);

    loadSettings((folder + "\\missing.kvw").c_str());
    EXPECT_NE(getSettings(0, nullptr, 0), nullptr);
    EXPECT_EQ(getSettings(3, nullptr, 0), nullptr);
}

// A session file from elsewhere full of bad records and messages without an
// id: what loads still loads, and the log gets a line for each kind, not one
// per record (each was a flushed line once).
TEST_F(SettingsStoreTest, ALoadTellsOfBadRecordsInOneLine)
{
    Bytes bytes;
    Bytes const bad = {0x01, 0x00, 0x01};
    Bytes const noId = {0x03, 0x00, 0x01, 'k', 'v', 0x00, 0x00};
    for (int i = 0; i < 50000; ++i) {
        bytes.insert(bytes.end(), bad.begin(), bad.end());
        bytes.insert(bytes.end(), noId.begin(), noId.end());
    }
    Bytes const good = {0x07, 0, 2, 'i', 'd', 4, 0, 0, 0, 0x03, 0, 1, 'g', 'x', 0x01, 0x00, 0x05, 0, 0};
    bytes.insert(bytes.end(), good.begin(), good.end());
    writeBytes(file, bytes);
    LogCapture log;
    loadSettings(file.c_str());
    EXPECT_STREQ(
        log.text().c_str(), "ERROR: skipped 50001 bad records\nWARNING: bad message id, 50000 dropped\n");
    ASSERT_NE(getSettings(4, nullptr, 0), nullptr);
    EXPECT_EQ(*getSettings(4, nullptr, 0)->get("g"), "x");
}

void putRecord(Bytes& out, std::string const& key, size_t valueLength, unsigned char fill)
{
    size_t length = 1 + key.size() + valueLength;
    out.push_back((unsigned char)length);
    out.push_back((unsigned char)(length >> 8));
    out.push_back((unsigned char)key.size());
    out.insert(out.end(), key.begin(), key.end());
    out.insert(out.end(), valueLength, fill);
}

// Messages with the ids first to first + count - 1, each with one value.
Bytes messagesWithIds(unsigned first, unsigned count)
{
    Bytes out;
    for (unsigned id = first; id < first + count; ++id) {
        putRecord(out, "id", 4, 0);
        for (int i = 0; i < 4; ++i)
            out[out.size() - 4 + i] = (unsigned char)(id >> (8 * i));
        putRecord(out, "k", 1, 'v');
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

// One message, id 1, of exactly `size` bytes: a key written over and over
// (only its first value is kept).
Bytes messageOfSize(size_t size)
{
    Bytes out = messagesWithIds(1, 1);
    out.resize(out.size() - 2);
    size_t left = size - out.size() - 2;
    while (left) {
        // A record is 6 bytes at least and 65536 at most.
        size_t record = left > 60000 ? 60000 : left;
        if (left - record != 0 && left - record < 6)
            record -= 6;
        putRecord(out, "pad", record - 6, 'p');
        left -= record;
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

// A file far beyond what the program writes is refused whole, with a line
// that says why, before it takes the program's time and memory; one at the
// bounds loads. A save without a name, as at close and at a lost link, then
// writes back the file that was read, and never the one that was not: the
// store has no file then.
TEST_F(SettingsStoreTest, AFileBeyondASessionsBoundsIsNotReadNorWrittenOver)
{
    std::string name = file;
    std::string entries = name + " holds more than the 20000 settings a session keeps";
    std::string bytes = name + " is 4194305 bytes, more than the 4194304 a settings file holds";
    struct Case {
        char const* what;
        Bytes content;
        std::string problem;
        unsigned lastId;
    } const cases[] = {
        {"as many settings as a session keeps", messagesWithIds(0, kMaxSettingsEntries), "",
            kMaxSettingsEntries - 1},
        {"one more", messagesWithIds(0, kMaxSettingsEntries + 1), entries, 0},
        {"as large as a session is", messageOfSize(kMaxSettingsFileBytes), "", 1},
        {"a byte more", messageOfSize(kMaxSettingsFileBytes + 1), bytes, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(file, c.content);
        {
            LogCapture log;
            EXPECT_STREQ(loadSettings(file.c_str()).c_str(), c.problem.c_str());
            std::string logged = c.problem.empty() ? "" : "ERROR: " + c.problem + ": not read\n";
            EXPECT_STREQ(log.text().c_str(), logged.c_str());
        }
        IMessage* base = getSettings(0, nullptr, 0);
        ASSERT_NE(base, nullptr);
        if (c.lastId) {
            ASSERT_NE(getSettings(c.lastId, nullptr, 0), nullptr);
            EXPECT_EQ(*getSettings(c.lastId, nullptr, 0)->get("k"), "v");
        } else {
            EXPECT_EQ(getSettings(1, nullptr, 0), nullptr);
            EXPECT_EQ(base->get("k"), nullptr);
        }
        LogCapture log;
        EXPECT_EQ(writeSettings(string(), nullptr), c.problem.empty());
        Bytes now = fileBytes(file);
        if (c.problem.empty()) {
            EXPECT_TRUE(log.contains("settings saved"));
            EXPECT_FALSE(now.empty());
        } else {
            EXPECT_EQ(log.text(), "");
            EXPECT_EQ(now.size(), c.content.size());
            EXPECT_TRUE(now == c.content);
        }
    }
    // At the bounds the file comes back whole.
    writeBytes(file, messagesWithIds(0, kMaxSettingsEntries));
    ASSERT_EQ(loadSettings(file.c_str()), string());
    ASSERT_TRUE(writeSettings(string(), nullptr));
    EXPECT_TRUE(fileBytes(file) == messagesWithIds(0, kMaxSettingsEntries));
}

// A missing file is the store's file, which the first save creates; one that
// is there but does not open is not, and it is not written either.
TEST_F(SettingsStoreTest, AMissingFileIsCreatedAtTheSaveAndOneThatDoesNotOpenIsLeftAlone)
{
    EXPECT_EQ(loadSettings(file.c_str()), string());
    getSettings(0, nullptr, 0)->set("n", "1");
    EXPECT_TRUE(writeSettings(string(), nullptr));
    EXPECT_FALSE(fileBytes(file).empty());

    std::string blocked = folder + "\\blocked.kvw";
    CreateDirectoryA(blocked.c_str(), nullptr);
    LogCapture log;
    string problem = loadSettings(blocked.c_str());
    EXPECT_TRUE(problem.startsWith((blocked + " could not be opened (error ").c_str())) << problem.c_str();
    EXPECT_TRUE(log.contains(("ERROR: " + blocked + " could not be opened").c_str()));
    EXPECT_FALSE(writeSettings(string(), nullptr));
    EXPECT_FALSE(log.contains("saving settings"));
    RemoveDirectoryA(blocked.c_str());
}

// A store that forgot its file keeps its messages and writes nowhere.
TEST_F(SettingsStoreTest, AForgottenFileIsNotWritten)
{
    getSettings(0, nullptr, 0)->set("n", "1");
    ASSERT_TRUE(writeSettings(file.c_str(), nullptr));
    Bytes saved = fileBytes(file);
    ASSERT_EQ(loadSettings(file.c_str()), string());
    forgetSettingsFile();
    ASSERT_NE(getSettings(0, nullptr, 0)->get("n"), nullptr);
    getSettings(0, nullptr, 0)->set("n", "2");
    EXPECT_FALSE(writeSettings(string(), nullptr));
    EXPECT_TRUE(fileBytes(file) == saved);
}

TEST_F(SettingsStoreTest, SavingTwiceReplacesTheFileAndCreatesItsFolder)
{
    std::string nested = folder + "\\sub\\dir\\s.kvw";
    getSettings(0, nullptr, 0)->set("n", "1");
    ASSERT_TRUE(saveSettings(nested.c_str()));
    Bytes first = fileBytes(nested);
    getSettings(0, nullptr, 0)->set("n", "2");
    ASSERT_TRUE(saveSettings(""));  // the remembered name
    Bytes second = fileBytes(nested);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_NE(first, second);
    EXPECT_EQ(filesIn(folder + "\\sub\\dir"), std::vector<std::string> {"s.kvw"});
    DeleteFileA(nested.c_str());
    RemoveDirectoryA((folder + "\\sub\\dir").c_str());
}

TEST_F(SettingsStoreTest, FailedWriteKeepsTheOldFile)
{
    Bytes old = {0x03, 0, 1, 'o', 'k', 0, 0};
    writeBytes(file, old);
    registerSettings(new FailingMessage, 0);
    LogCapture log;
    EXPECT_FALSE(saveSettings(file.c_str()));
    EXPECT_FALSE(log.contains("settings saved"));
    EXPECT_TRUE(log.contains("ERROR: "));
    EXPECT_EQ(fileBytes(file), old);
    EXPECT_EQ(filesIn(folder), std::vector<std::string> {"session.kvw"});
}

TEST_F(SettingsStoreTest, FailedReplaceKeepsWhatIsThereAndLeavesNoTemporaryFile)
{
    // A folder that is not empty sits where the file belongs.
    CreateDirectoryA(file.c_str(), nullptr);
    writeBytes(file + "\\keep", {1, 2, 3});
    LogCapture log;
    EXPECT_FALSE(saveSettings(file.c_str()));
    EXPECT_TRUE(log.contains("MoveFileEx failed error="));
    EXPECT_FALSE(log.contains("settings saved"));
    EXPECT_EQ(filesIn(folder), std::vector<std::string> {"session.kvw"});
    EXPECT_EQ(fileBytes(file + "\\keep"), (Bytes {1, 2, 3}));
    DeleteFileA((file + "\\keep").c_str());
}

// Lines of the log that hold the text.
int linesHolding(std::string const& log, char const* text)
{
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++n;
    return n;
}

bool onlyTheFileIn(std::string const& folder, std::string const& name)
{
    return filesIn(folder) == std::vector<std::string> {name};
}

// A save that fails, whatever the cause, answers why (for the box that
// names the file), leaves the old file whole and no new file beside it, and
// the store keeps the file it had: a later save without a name does not
// write to the one that failed.
TEST_F(SettingsStoreTest, AFailedSaveSaysWhyAndKeepsTheOldFile)
{
    getSettings(0, nullptr, 0)->set("n", "1");
    ASSERT_TRUE(writeSettings(file.c_str(), nullptr));
    Bytes old = fileBytes(file);
    std::string blocker = folder + "\\blocker";
    writeBytes(blocker, {7});
    // Z:\...\test-tmp\settings-N-M\ and a name that takes the path past 259.
    std::string tooLong = folder + "\\" + std::string(270 - folder.size(), 'p') + ".kvw";
    HANDLE held = INVALID_HANDLE_VALUE;
    Reference<IMessage> failing = new FailingMessage;
    unsigned failingId = 0;
    struct Case {
        char const* what;
        std::string target;
        std::function<void()> before, after;
        char const* why;
        int tries;
    } const cases[] = {
        {"a path past what Windows takes", tooLong, [] {}, [] {},
            "its path is longer than the 259 characters Windows takes", 0},
        {"a file where its folder goes", blocker + "\\s.kvw", [] {}, [] {},
            "its folder could not be made: ", 0},
        {"a write that fails, as on a full disk", file, [&] { failingId = registerSettings(failing, 0); },
            [&] { removeSettings(failingId); }, "the new file could not be written", 0},
        {"a file another program holds throughout", file,
            [&] {
                held = CreateFileA(
                    file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            },
            [&] { CloseHandle(held); }, "it could not be replaced: ", int(kReplaceTries)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        string why = "stale";
        LogCapture log;
        EXPECT_FALSE(writeSettings(c.target.c_str(), nullptr, &why));
        c.after();
        EXPECT_EQ(std::string(why.c_str()).find(c.why), 0u) << why.c_str();
        std::string logged = "ERROR: settings not saved, " + c.target + " kept: " + why.c_str() + "\n";
        EXPECT_TRUE(log.contains(logged.c_str())) << log.text().c_str();
        EXPECT_EQ(linesHolding(log.text().c_str(), "MoveFileEx failed error="), c.tries);
        EXPECT_FALSE(log.contains("settings saved"));
        EXPECT_TRUE(fileBytes(file) == old);
        EXPECT_EQ(fileBytes(blocker), (Bytes {7}));
        std::vector<std::string> files = filesIn(folder);
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string> {"blocker", "session.kvw"}));
        EXPECT_STREQ(settingsFileName().c_str(), file.c_str());
    }
    // Nothing to write is no failure to tell.
    forgetSettingsFile();
    string why = "stale";
    EXPECT_FALSE(writeSettings(string(), nullptr, &why));
    EXPECT_TRUE(why.empty());
}

// Another process that replaces the same file at the same instant, or a
// program that holds it for a moment, costs a retry, not the save.
TEST_F(SettingsStoreTest, AReplaceRefusedForAMomentIsTriedAgain)
{
    writeBytes(file, {1, 2, 3});
    getSettings(0, nullptr, 0)->set("n", "2");
    HANDLE held =
        CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Let go once the new file stands beside the old one and the first
    // replace had its time to fail.
    std::string watched = folder;
    std::thread holder([&] {
        for (int i = 0; i < 1000 && filesIn(watched).size() < 2; ++i)
            Sleep(2);
        Sleep(3 * kReplacePauseMs);
        CloseHandle(held);
    });
    LogCapture log;
    string why;
    bool saved = writeSettings(file.c_str(), nullptr, &why);
    holder.join();
    EXPECT_TRUE(saved) << why.c_str();
    EXPECT_GE(linesHolding(log.text().c_str(), "MoveFileEx failed error="), 1);
    EXPECT_TRUE(log.contains("settings saved"));
    Bytes now = fileBytes(file);
    EXPECT_TRUE(now.size() > 3) << now.size();
    EXPECT_TRUE(onlyTheFileIn(folder, "session.kvw"));
}

// A session file reached through a symbolic link stays reached through it:
// the save writes the file the link leads to, and the link stays a link.
TEST_F(SettingsStoreTest, ASaveThroughALinkKeepsTheLink)
{
    std::string real = folder + "\\real";
    CreateDirectoryA(real.c_str(), nullptr);
    std::string target = real + "\\target.kvw";
    std::string link = folder + "\\link.kvw";
    writeBytes(target, {1, 2, 3});
    FileLink made(link, "real/target.kvw");
    ASSERT_TRUE(made.made() || !FileLink::onWine());
    if (!made.made())
        GTEST_SKIP() << "no symbolic link for this user";
    auto isLink = [&] { return made.isLink(); };
    ASSERT_TRUE(isLink());
    EXPECT_STRCASEEQ(linkedFile(link.c_str()).c_str(), target.c_str());
    EXPECT_STREQ(linkedFile(target.c_str()).c_str(), target.c_str());
    for (char n : {'1', '2'}) {
        getSettings(0, nullptr, 0)->set("n", string(1, n));
        ASSERT_TRUE(writeSettings(n == '1' ? string(link.c_str()) : string(), nullptr));
        EXPECT_TRUE(isLink());
        Bytes saved = fileBytes(target);
        ASSERT_FALSE(saved.empty());
        EXPECT_EQ(saved, fileBytes(link));
        EXPECT_NE(std::find(saved.begin(), saved.end(), (unsigned char)n), saved.end());
        EXPECT_STREQ(settingsFileName().c_str(), link.c_str());
        EXPECT_TRUE(onlyTheFileIn(real, "target.kvw"));
    }
    DeleteFileA(link.c_str());
    DeleteFileA(target.c_str());
    RemoveDirectoryA(real.c_str());
}

TEST(PersistentRegistry, RegisterLookUpAndUnregister)
{
    struct Window : IWindow {};
    struct State : IPersistent {
        void load(IMessage*) override {}
        void save(IMessage*, int) override {}
    };
    Reference<IWindow> w = new Window;
    State s, other;
    EXPECT_EQ(getPersistent(w), nullptr);
    registerPersistent(w.get(), &s);
    EXPECT_EQ(getPersistent(w), &s);
    {
        LogCapture log;
        unregisterPersistent(w.get(), &other);
        EXPECT_TRUE(log.contains("WARNING unregistering unregisterded persitent\n"));
    }
    EXPECT_EQ(getPersistent(w), &s);
    unregisterPersistent(w.get(), &s);
    EXPECT_EQ(getPersistent(w), nullptr);
}

}  // namespace
