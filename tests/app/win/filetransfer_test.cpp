// Upload and download jobs against a scripted device at the end of the
// router: chunking, the one request in flight, the progress box on a virtual
// clock, cancelling, and the faults a device or a shrinking file brings.
#include "app/devicetools/filetransfer.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "api/connection/connection.h"
#include "api/connection/deviceservices.h"
#include "api/object/error.h"
#include "api/window/tablepane.h"
#include "app/main/win/seams.h"
#include "app/devicetools/blockwriter.h"
#include "app/devicetools/filetransferplan.h"
#include "core/msgnames.h"
#include "gen/reader.h"
#include "gen/service/service.h"
#include "gen/type/containers.h"
#include "gen/type/packer.h"
#include "gen/type/slot.h"
#include "gen/type/type.h"
#include "qaw/table/readout.h"
#include "qaw/widget/msgbox.h"
#include "qaw/widget/toolbar.h"
#include "tests/qaw/widget_fixture.h"
#include "tests/support/boxes.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_proxy.h"
#include "tests/support/tempfolder.h"
#include "tests/support/virtual_timers.h"
#include "tests/support/source_root.h"

namespace {

namespace file = device::file;
constexpr zq::string_id kName(1);
constexpr zq::u32_id kLength(2);
constexpr zq::raw_id kData(3);
constexpr zq::bool_id kLast(4);

std::vector<std::pair<std::string, std::string>>* boxes = nullptr;
void recordBox(string const& title, string const& text) { boxes->push_back({title.c_str(), text.c_str()}); }

std::string text(string const& s) { return std::string(s.c_str(), s.size()); }

void writeFile(std::string const& path, std::string const& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(std::string const& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string pattern(size_t n)
{
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i)
        s[i] = char(i * 7 + i / 251);
    return s;
}

// The visible progress box of that title, if one shows.
BoxWindow* progressBox(char const* title)
{
    HWND h = findOwnWindow(nullptr, title);
    if (!h || !IsWindowVisible(h))
        return nullptr;
    return static_cast<BoxWindow*>(IWindow::findWindow(h));
}

struct FileTransferTest : WidgetTest {
    VirtualTimers timers;
    Reference<RecordingProxy> proxy;
    ScopedServices services;
    std::vector<std::pair<std::string, std::string>> shown;
    size_t seen = 0;
    TempFolder folder {"files"};

    void SetUp() override
    {
        WidgetTest::SetUp();
        releaseLooper();
        createConnection(false);
        proxy = new RecordingProxy;
        getLooper()->setProxy(proxy);
        boxes = &shown;
        services->errorBox = recordBox;
        services.apply();
        setMainWindow(top);
    }
    void TearDown() override
    {
        setMainWindow(nullptr);
        boxes = nullptr;
        WidgetTest::TearDown();
        releaseLooper();
        releaseConnection();
    }
    std::string path(char const* name) { return folder.file(name); }
    std::vector<zq::message> take()
    {
        std::vector<zq::message> out(proxy->sent.begin() + long(seen), proxy->sent.end());
        seen = proxy->sent.size();
        return out;
    }
    // The device's answer to the last request sent.
    void answer(zq::message body)
    {
        ASSERT_FALSE(proxy->sent.empty());
        zq::message const& request = proxy->sent.back();
        body.set(zq::SYS_TO, request.get(zq::SYS_FROM));
        body.set(zq::SYS_FROM, request.get(zq::SYS_TO));
        body.set(zq::SYS_TYPE, zq::TYPE_REPLY);
        body.set(zq::SYS_REQID, request.get(zq::SYS_REQID));
        getLooper()->receive(body);
    }
    void answerError(unsigned number, char const* why)
    {
        zq::message m;
        m.set(zq::SYS_STATUS, 2u);
        m.set(zq::SYS_ERRNO, number);
        m.set(zq::SYS_ERRSTR, string(why));
        answer(m);
    }
    void answerHandle(unsigned handle)
    {
        zq::message m;
        m.set(zq::STD_ID, handle);
        answer(m);
    }
    // Answers every write of an upload until it asks for no more; the
    // chunks' sizes and last flags, and the bytes the device got.
    void runUpload(std::vector<std::pair<size_t, bool>>& chunks, std::string& got)
    {
        for (int guard = 0; guard < 1000; ++guard) {
            std::vector<zq::message> sent = take();
            if (sent.empty())
                return;
            zq::message const& m = sent.back();
            if (m.get(zq::SYS_CMD) == file::kOpenWrite) {
                answerHandle(9);
            } else if (m.get(zq::SYS_CMD) == file::kWrite) {
                EXPECT_EQ(m.get(zq::STD_ID), 9u);
                zq::bytes data = m.get(kData);
                chunks.push_back({data.size(), m.get(kLast)});
                got.append(reinterpret_cast<char const*>(data.data()), data.size());
                answer(zq::message());
            } else {
                return;
            }
        }
    }
};

TEST_F(FileTransferTest, UploadSendsChunksOfTheServiceSizeOneAtATime)
{
    struct {
        size_t size;
        std::vector<std::pair<size_t, bool>> chunks;
    } const cases[] = {
        {70000, {{32168, false}, {32168, false}, {5664, true}}},
        {0, {{0, true}}},
        {32168, {{32168, true}}},
        {32169, {{32168, false}, {1, true}}},
    };
    for (auto const& c : cases) {
        std::string bytes = pattern(c.size);
        writeFile(path("a.bin"), bytes);
        Reference<FileUpload> job(createFileUpload());
        ASSERT_TRUE(job->plan(vector<string> {path("a.bin").c_str()}, "disk1/"));
        job->start();
        std::vector<zq::message> sent = take();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].get(zq::SYS_CMD), file::kOpenWrite);
        EXPECT_EQ(text(sent[0].get(kName)), "disk1/a.bin");
        answerHandle(9);
        // One request in flight: the next chunk waits for this one's answer.
        std::vector<std::pair<size_t, bool>> chunks;
        std::string got;
        for (;;) {
            std::vector<zq::message> more = take();
            if (more.empty())
                break;
            ASSERT_EQ(more.size(), 1u);
            zq::message const& m = more[0];
            ASSERT_EQ(m.get(zq::SYS_CMD), file::kWrite);
            zq::bytes data = m.get(kData);
            chunks.push_back({data.size(), m.get(kLast)});
            got.append(reinterpret_cast<char const*>(data.data()), data.size());
            answer(zq::message());
        }
        EXPECT_EQ(chunks, c.chunks) << c.size;
        EXPECT_TRUE(got == bytes) << c.size;
        EXPECT_TRUE(job->finished());
        EXPECT_TRUE(shown.empty());
        // Done within 300 ms: no progress box ever, and no timer left.
        EXPECT_EQ(timers.size(), 0u);
        timers.advance(1000);
        EXPECT_FALSE(progressBox("Uploading Files"));
    }
}

TEST_F(FileTransferTest, UploadOfAFolderMakesItFirstAndPlansEachFileOnce)
{
    CreateDirectoryA(path("logs").c_str(), nullptr);
    writeFile(path("logs\\one.txt"), "first");
    writeFile(path("logs\\two.txt"), "second!");
    Reference<FileUpload> job(createFileUpload());
    ASSERT_TRUE(job->plan(vector<string> {path("logs").c_str()}, ""));
    std::vector<zq::message> sent = take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].get(zq::SYS_CMD), file::kMakeFolder);
    EXPECT_EQ(text(sent[0].get(kName)), "logs");
    EXPECT_FALSE(sent[0].get(zq::SYS_REPLYEXP));
    job->start();
    std::vector<std::string> opened;
    std::string got;
    for (int guard = 0; guard < 20; ++guard) {
        std::vector<zq::message> more = take();
        if (more.empty())
            break;
        zq::message const& m = more.back();
        if (m.get(zq::SYS_CMD) == file::kOpenWrite) {
            opened.push_back(text(m.get(kName)));
            answerHandle(3);
        } else {
            zq::bytes data = m.get(kData);
            got.append(reinterpret_cast<char const*>(data.data()), data.size());
            answer(zq::message());
        }
    }
    EXPECT_EQ(opened, (std::vector<std::string> {"logs/one.txt", "logs/two.txt"}));
    EXPECT_EQ(got, "firstsecond!");
    EXPECT_TRUE(job->finished());
}

TEST_F(FileTransferTest, ProgressBoxOpensAfter300msShowsProgressAndCancelAbandons)
{
    writeFile(path("big.bin"), pattern(100000));
    Reference<FileUpload> job(createFileUpload());
    ASSERT_TRUE(job->plan(vector<string> {path("big.bin").c_str()}, ""));
    job->start();
    take();
    answerHandle(44);
    ASSERT_EQ(take().size(), 1u);
    timers.advance(299);
    EXPECT_FALSE(progressBox("Uploading Files"));
    timers.advance(1);
    BoxWindow* box = progressBox("Uploading Files");
    ASSERT_TRUE(box);
    EXPECT_EQ(
        text(static_cast<MessageBoxWindow*>(box)->getMessage()), "Uploading big.bin (31.4 KiB of 97.7 KiB)");
    // A second later the next answer brings the rate.
    timers.advance(1000);
    answer(zq::message());
    take();
    EXPECT_EQ(text(static_cast<MessageBoxWindow*>(box)->getMessage()),
        "Uploading big.bin (31.4 KiB of 97.7 KiB at 24.16 kb)");
    clickBoxButton(box, IMessageBox::kCancel);
    std::vector<zq::message> sent = take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].get(zq::SYS_CMD), file::kAbandon);
    EXPECT_EQ(sent[0].get(zq::STD_ID), 44u);
    EXPECT_TRUE(job->finished());
    // The answer to the chunk in flight finds nobody waiting.
    answer(zq::message());
    EXPECT_TRUE(take().empty());
    EXPECT_FALSE(progressBox("Uploading Files"));
}

TEST_F(FileTransferTest, UploadFaultsEndOneFileAndTheRestGoOn)
{
    // A file that shrinks after planning: the device is told to drop it
    // rather than waiting for bytes that never come.
    writeFile(path("shrinks.bin"), pattern(70000));
    writeFile(path("refused.bin"), "r");
    writeFile(path("fails.bin"), "f");
    writeFile(path("fine.bin"), "ok");
    Reference<FileUpload> job(createFileUpload());
    LogCapture log;
    ASSERT_TRUE(job->plan(vector<string> {path("shrinks.bin").c_str(), path("refused.bin").c_str(),
                              path("fails.bin").c_str(), path("fine.bin").c_str()},
        ""));
    writeFile(path("shrinks.bin"), pattern(40000));
    job->start();
    std::vector<unsigned> commands;
    for (int guard = 0; guard < 20; ++guard) {
        std::vector<zq::message> more = take();
        if (more.empty())
            break;
        // The next chunk is read ahead, but the shrink it finds is acted on
        // only when the device has answered: one request in flight.
        unsigned requests = 0;
        for (zq::message const& m : more) {
            commands.push_back(m.get(zq::SYS_CMD));
            requests += m.get(zq::SYS_REPLYEXP);
        }
        EXPECT_LE(requests, 1u);
        zq::message const& m = more.back();
        std::string name = text(m.get(kName));
        if (m.get(zq::SYS_CMD) == file::kOpenWrite && name == "refused.bin")
            answerError(13, "permission denied");
        else if (m.get(zq::SYS_CMD) == file::kOpenWrite)
            answerHandle(name == "fails.bin" ? 2 : 1);
        else if (m.get(zq::SYS_CMD) == file::kWrite && m.get(zq::STD_ID) == 2u)
            answerError(28, "disk full");
        else if (m.get(zq::SYS_CMD) == file::kWrite)
            answer(zq::message());
    }
    using namespace device::file;
    EXPECT_EQ(commands,
        (std::vector<unsigned> {
            kOpenWrite, kWrite, kAbandon, kOpenWrite, kOpenWrite, kWrite, kOpenWrite, kWrite}));
    EXPECT_TRUE(job->finished());
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].second, "shrinks.bin: the local file is shorter than planned");
    EXPECT_EQ(shown[1].second.find("Could not upload file - disk full"), 0u) << shown[1].second;
    EXPECT_TRUE(log.contains("open error: permission denied"));
    // The file the device would not open is named when the job ends.
    EXPECT_EQ(shown[2].second, "Not uploaded:\n\"refused.bin\": the device refused it: permission denied");
}

TEST_F(FileTransferTest, UploadRefusesWhatTheServiceCannotCarry)
{
    // A sparse 4 GiB file: the u32 size would send it cut short.
    HANDLE h = CreateFileA(path("huge.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at;
    at.QuadPart = 0x100000000ll;
    SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
    CloseHandle(h);
    Reference<FileUpload> job(createFileUpload());
    EXPECT_FALSE(job->plan(vector<string> {path("huge.bin").c_str()}, ""));
    EXPECT_TRUE(take().empty());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].second.find("too large"), std::string::npos);
    DeleteFileA(path("huge.bin").c_str());
}

// A scripted file list: id -> object, with its container.
struct ScriptedList : files::IDeviceFiles {
    struct Entry {
        unsigned id;
        bool folder;
        unsigned container;
        char const* name;
        char const* base;
        uint64_t size;
    };
    std::vector<Entry> entries;
    bool find(unsigned id, files::DeviceObject& o) override
    {
        for (Entry const& e : entries)
            if (e.id == id) {
                o.folder = e.folder;
                o.fileName = e.name;
                o.basename = e.base;
                o.size = e.size;
                o.sized = true;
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

struct DownloadTest : FileTransferTest {
    ScriptedList list;
    std::map<std::string, std::string> deviceFiles;
    unsigned reads = 0;
    unsigned abandoned = 0;
    // Plays the device: files by name, read in pieces of `piece` bytes.
    void serve(size_t piece, std::function<bool(zq::message const&)> interfere = nullptr)
    {
        std::map<unsigned, std::pair<std::string, size_t>> open;
        for (int guard = 0; guard < 1000; ++guard) {
            std::vector<zq::message> more = take();
            if (more.empty())
                return;
            // The next chunk is asked for early, but never while an answer
            // is still owed: one request in flight.
            unsigned requests = 0;
            for (zq::message const& m : more) {
                abandoned += m.get(zq::SYS_CMD) == file::kAbandon;
                requests += m.get(zq::SYS_REPLYEXP);
            }
            EXPECT_LE(requests, 1u);
            zq::message const& m = more.back();
            if (m.get(zq::SYS_CMD) == file::kAbandon || (interfere && interfere(m)))
                continue;
            if (m.get(zq::SYS_CMD) == file::kOpenRead) {
                std::string name = text(m.get(kName));
                if (!deviceFiles.count(name)) {
                    answerError(2, "no such file");
                    continue;
                }
                unsigned handle = unsigned(open.size() + 100);
                open[handle] = {deviceFiles[name], 0};
                answerHandle(handle);
            } else if (m.get(zq::SYS_CMD) == file::kRead) {
                ++reads;
                EXPECT_EQ(m.get(kLength), files::kChunkBytes);
                auto& [bytes, at] = open[m.get(zq::STD_ID)];
                size_t n = std::min(piece, bytes.size() - at);
                zq::message r;
                r.set(kData,
                    zq::bytes(reinterpret_cast<unsigned char const*>(bytes.data() + at),
                        reinterpret_cast<unsigned char const*>(bytes.data() + at + n)));
                at += n;
                r.set(kLast, at == bytes.size());
                answer(r);
            }
        }
    }
};

TEST_F(DownloadTest, FoldersAndFilesArriveWhole)
{
    list.entries = {
        {1, true, 0xFFFFFFFF, "logs", "logs", 0},
        {2, false, 1, "logs/a.txt", "a.txt", 70000},
        {3, false, 1, "logs/empty", "empty", 0},
        {4, false, 0xFFFFFFFF, "top.bin", "top.bin", 3},
    };
    deviceFiles = {{"logs/a.txt", pattern(70000)}, {"logs/empty", ""}, {"top.bin", "top"}};
    Reference<FileDownload> job(createFileDownload(&list));
    ASSERT_TRUE(job->plan(vector<unsigned> {1, 2, 4}, folder.path().c_str()));
    EXPECT_EQ(job->planned(), 3u);
    EXPECT_TRUE(job->dragPaths().empty());
    job->start();
    serve(files::kChunkBytes);
    EXPECT_TRUE(job->finished());
    EXPECT_EQ(job->completed(), 3u);
    EXPECT_EQ(readFile(path("logs\\a.txt")), pattern(70000));
    EXPECT_TRUE(exists(path("logs\\empty")));
    EXPECT_EQ(readFile(path("top.bin")), "top");
    EXPECT_EQ(reads, 5u);  // 3 of a.txt, 1 each of the others
    EXPECT_TRUE(shown.empty());
}

TEST_F(DownloadTest, FaultsDeleteThePartWrittenAndAreShown)
{
    list.entries = {
        {1, false, 0xFFFFFFFF, "missing", "missing", 5},
        {2, false, 0xFFFFFFFF, "long", "long", 40000},
        {3, false, 0xFFFFFFFF, "breaks", "breaks", 40000},
        {4, false, 0xFFFFFFFF, "fine", "fine", 2},
        {5, false, 0xFFFFFFFF, "x", "..\\escape", 2},
    };
    deviceFiles = {{"long", pattern(40000)}, {"breaks", pattern(40000)}, {"fine", "ok"}};
    Reference<FileDownload> job(createFileDownload(&list));
    ASSERT_TRUE(job->plan(vector<unsigned> {1, 2, 3, 4, 5}, folder.path().c_str()));
    job->start();
    unsigned breaksRead = 0;
    serve(files::kChunkBytes, [&](zq::message const& m) {
        if (m.get(zq::SYS_CMD) != file::kRead)
            return false;
        // "long" (handle 100) answers more than asked; "breaks" (101) fails
        // on its second read.
        if (m.get(zq::STD_ID) == 100u) {
            zq::message r;
            r.set(kData, zq::bytes(files::kChunkBytes + 1, 'x'));
            answer(r);
            return true;
        }
        if (m.get(zq::STD_ID) == 101u && ++breaksRead == 2) {
            answerError(5, "read failed");
            return true;
        }
        return false;
    });
    EXPECT_TRUE(job->finished());
    EXPECT_EQ(job->completed(), 1u);
    EXPECT_EQ(readFile(path("fine")), "ok");
    for (char const* gone : {"missing", "long", "breaks"})
        EXPECT_FALSE(exists(path(gone))) << gone;
    EXPECT_FALSE(exists(folder.path() + "\\..\\escape"));
    EXPECT_EQ(abandoned, 1u);  // the long chunk; a failed read has no transfer left
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].second.find("Could not download file - no such file"), 0u) << shown[0].second;
    EXPECT_NE(shown[1].second.find("more than was asked"), std::string::npos) << shown[1].second;
    EXPECT_NE(shown[2].second.find("read failed"), std::string::npos) << shown[2].second;
}

// A file that grows while it is read (a log) arrives whole, to the chunk the
// device calls last, and one that shrank ends where the device says; one
// that goes on past kGrowth times its listed size (at least kGrowthFloor),
// or sends empty chunks without end, fails: the device drops it, the part is
// deleted and the user is told why, instead of a part kept as the file.
TEST_F(DownloadTest, AFileThatGrowsComesWholeAndOneThatNeverEndsFails)
{
    constexpr uint64_t listed = 300000;
    constexpr uint64_t most = listed * files::kGrowth;
    static_assert(most > files::kGrowthFloor);
    struct {
        char const* name;
        uint64_t listed;
        size_t has;         // what the device holds; endless and idle hold nothing
        char const* error;  // empty: arrives whole
    } const cases[] = {
        {"grown", 5, 100000, ""},
        {"shrunk", 10, 3, ""},
        {"at-most", listed, size_t(most), ""},
        {"past-most", listed, size_t(most) + 1,
            "it grew past 1200000 bytes while it was read (listed: 300000"},
        {"endless", 40000, 0, "it grew past 1048576 bytes while it was read (listed: 40000"},
        {"idle", 40000, 0, "the device sends nothing more but never says the file ended"},
    };
    vector<unsigned> ids;
    for (auto const& c : cases) {
        unsigned id = unsigned(ids.size() + 1);
        ids.push_back(id);
        list.entries.push_back({id, false, 0xFFFFFFFF, c.name, c.name, c.listed});
        deviceFiles[c.name] = pattern(c.has);
    }
    Reference<FileDownload> job(createFileDownload(&list));
    ASSERT_TRUE(job->plan(ids, folder.path().c_str()));
    job->start();
    // Handles count from 100 in the order of the cases.
    serve(files::kChunkBytes, [&](zq::message const& m) {
        if (m.get(zq::SYS_CMD) != file::kRead)
            return false;
        std::string name = cases[m.get(zq::STD_ID) - 100].name;
        if (name != "endless" && name != "idle")
            return false;
        zq::message r;
        r.set(kData, zq::bytes(name == "endless" ? files::kChunkBytes : 0, 'e'));
        r.set(kLast, false);
        answer(r);
        return true;
    });
    EXPECT_TRUE(job->finished());
    std::vector<std::string> errors;
    for (auto const& [title, text] : shown) {
        EXPECT_EQ(title, kErrorBoxTitle);
        errors.push_back(text);
    }
    unsigned failed = 0;
    for (auto const& c : cases) {
        if (!*c.error) {
            EXPECT_EQ(readFile(path(c.name)), pattern(c.has)) << c.name;
            continue;
        }
        EXPECT_FALSE(exists(path(c.name))) << c.name;
        std::string want = std::string("Could not download file ") + c.name + ": " + c.error;
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](std::string const& e) {
            return e.find(want) == 0;
        })) << want;
        ++failed;
    }
    EXPECT_EQ(shown.size(), failed);
    EXPECT_EQ(job->completed(), std::size(cases) - failed);
    // "past-most" failed on its last chunk: the device holds nothing to drop.
    EXPECT_EQ(abandoned, failed - 1);
}

// A disk that fails while the next read is out: the job moves on only when
// that read is answered (a second request would otherwise be in flight),
// tells the device to drop the file only while it still holds it, deletes
// the part and reports the failure.
TEST_F(DownloadTest, ALocalWriteFailureWaitsForTheReadThatIsOut)
{
    struct {
        char const* answer;  // to the read out when the write failed
        unsigned abandons;
    } const cases[] = {{"more", 1}, {"last", 0}, {"error", 0}};
    for (auto const& c : cases) {
        // A pipe stands for the disk: once the job has opened it, its reader
        // hangs up and every write fails.
        // The download writes its partial file: the pipe bears that name.
        std::string name = "korvel-transfer-" + std::to_string(GetCurrentProcessId());
        std::string pipe = "\\\\.\\pipe\\" + name + files::kPartSuffix;
        HANDLE reader = CreateNamedPipeA(
            pipe.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 1 << 16, 0, nullptr);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        list.entries = {{1, false, 0xFFFFFFFF, name.c_str(), name.c_str(), 300000}};
        Reference<FileDownload> job(createFileDownload(&list));
        ASSERT_TRUE(job->plan(vector<unsigned> {1}, "\\\\.\\pipe"));
        LogCapture log;
        shown.clear();
        job->start();
        ASSERT_EQ(take().size(), 1u);
        DisconnectNamedPipe(reader);
        CloseHandle(reader);
        answerHandle(7);
        // The local file takes whole blocks: the first write, which fails,
        // comes with the chunk that fills the first block.
        unsigned chunks = 0;
        do {
            ASSERT_EQ(take().size(), 1u);
            zq::message chunk;
            chunk.set(kData, zq::bytes(files::kChunkBytes, 'a'));
            answer(chunk);
        } while (!log.contains("WriteFile failed") && ++chunks < 10);
        EXPECT_EQ(chunks, files::kWriteBlock / files::kChunkBytes) << c.answer;
        // The second read went out before the write; the job waits for its
        // answer and asks nothing more meanwhile.
        std::vector<zq::message> sent = take();
        ASSERT_EQ(sent.size(), 1u) << c.answer;
        EXPECT_EQ(sent[0].get(zq::SYS_CMD), file::kRead);
        EXPECT_FALSE(job->finished());
        EXPECT_TRUE(shown.empty());
        if (std::string(c.answer) == "error") {
            answerError(5, "read failed");
        } else {
            zq::message r;
            r.set(kData, zq::bytes(10, 'b'));
            r.set(kLast, std::string(c.answer) == "last");
            answer(r);
        }
        sent = take();
        unsigned abandons = 0;
        for (zq::message const& m : sent) {
            abandons += m.get(zq::SYS_CMD) == file::kAbandon;
            EXPECT_EQ(m.get(zq::STD_ID), 7u);
        }
        EXPECT_EQ(sent.size(), abandons) << c.answer;
        EXPECT_EQ(abandons, c.abandons) << c.answer;
        EXPECT_TRUE(job->finished()) << c.answer;
        EXPECT_EQ(job->completed(), 0u);
        ASSERT_EQ(shown.size(), 1u) << c.answer;
        EXPECT_NE(shown[0].second.find("could not write"), std::string::npos) << shown[0].second;
    }
}

TEST_F(DownloadTest, CancelAbandonsTheTransferAndDeletesThePart)
{
    list.entries = {{1, false, 0xFFFFFFFF, "big", "big", 100000}};
    deviceFiles = {{"big", pattern(100000)}};
    Reference<FileDownload> job(createFileDownload(&list));
    ASSERT_TRUE(job->plan(vector<unsigned> {1}, folder.path().c_str()));
    job->start();
    take();
    answerHandle(77);
    take();
    zq::message r;
    r.set(kData, zq::bytes(100, 'x'));
    answer(r);
    take();
    timers.advance(300);
    BoxWindow* box = progressBox("Downloading Files");
    ASSERT_TRUE(box);
    clickBoxButton(box, IMessageBox::kCancel);
    std::vector<zq::message> sent = take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].get(zq::SYS_CMD), file::kAbandon);
    EXPECT_EQ(sent[0].get(zq::STD_ID), 77u);
    EXPECT_TRUE(job->finished());
    EXPECT_FALSE(exists(path("big")));
}

// A file is written under its name and ".part" and takes its name only when
// whole (an older file of that name stays until then); a download cut short
// by the user or by the end of the process (a lost link) leaves neither name
// behind and says which file did not finish.
TEST_F(DownloadTest, AFileTakesItsNameOnlyWholeAndOneCutShortLeavesNothing)
{
    list.entries = {
        {1, false, 0xFFFFFFFF, "big", "big", 100000},
        {2, false, 0xFFFFFFFF, "cut", "cut", 100000},
        {3, false, 0xFFFFFFFF, "stopped", "stopped", 100000},
    };
    deviceFiles = {{"big", pattern(100000)}, {"cut", pattern(100000)}, {"stopped", pattern(100000)}};
    writeFile(path("big"), "the older big");
    Reference<FileDownload> job(createFileDownload(&list));
    ASSERT_TRUE(job->plan(vector<unsigned> {1}, folder.path().c_str()));
    job->start();
    unsigned answered = 0;
    serve(files::kChunkBytes, [&](zq::message const& m) {
        if (m.get(zq::SYS_CMD) == file::kRead && ++answered == 2) {
            // Half way: only the partial file grows.
            EXPECT_TRUE(exists(path("big.part")));
            EXPECT_EQ(readFile(path("big")), "the older big");
        }
        return false;
    });
    EXPECT_EQ(job->completed(), 1u);
    EXPECT_EQ(readFile(path("big")), pattern(100000));
    EXPECT_FALSE(exists(path("big.part")));

    struct {
        unsigned id;
        char const* name;
        bool lostLink;
    } const cases[] = {{2, "cut", true}, {3, "stopped", false}};
    for (auto const& c : cases) {
        shown.clear();
        answered = 0;
        Reference<FileDownload> cut(createFileDownload(&list));
        ASSERT_TRUE(cut->plan(vector<unsigned> {c.id}, folder.path().c_str()));
        cut->start();
        // Two chunks in, the third read out.
        serve(files::kChunkBytes,
            [&](zq::message const& m) { return m.get(zq::SYS_CMD) == file::kRead && ++answered > 2; });
        EXPECT_TRUE(exists(path(c.name) + ".part")) << c.name;
        std::string named = path(c.name);
        if (c.lostLink) {
            EXPECT_EQ(text(files::cutDownloads()), named);
            EXPECT_TRUE(shown.empty()) << "the next process names it";
        } else {
            cut->cancel();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].second, "Download cancelled: " + named + " did not finish");
        }
        EXPECT_TRUE(cut->finished()) << c.name;
        EXPECT_FALSE(exists(named)) << c.name;
        EXPECT_FALSE(exists(named + ".part")) << c.name;
        EXPECT_EQ(text(files::cutDownloads()), "") << "a download ended is not cut again";
    }
}

// Each temporary folder of a drag holds a file open that no other process
// can delete: at start-up the folders whose hold is gone (their process
// ended) are removed, a held one stays, and a folder without a hold is not
// this program's.
TEST_F(DownloadTest, LeftTemporaryFoldersGoHeldOnesStay)
{
    list.entries = {{1, false, 0xFFFFFFFF, "b.txt", "b.txt", 2}};
    Reference<FileDownload> job(createFileDownload(&list));
    ASSERT_TRUE(job->plan(vector<unsigned> {1}, ""));
    std::string held = text(job->dragPaths()[0]);
    held = held.substr(0, held.rfind('\\'));
    EXPECT_TRUE(exists(held + "\\" + files::kTemporaryHoldFile));

    char base[MAX_PATH + 1];
    ASSERT_TRUE(GetTempPathA(sizeof base, base));
    std::string temp(base);
    std::string left = temp + "vkF0F0.tmp";
    std::string other = temp + "vkF0F1.tmp";
    ASSERT_TRUE(CreateDirectoryA(left.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((left + "\\logs").c_str(), nullptr));
    writeFile(left + "\\logs\\a.txt", "a");
    writeFile(left + "\\big.part", "part");
    writeFile(left + "\\" + files::kTemporaryHoldFile, "");
    ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
    writeFile(other + "\\theirs.txt", "theirs");

    files::sweepTemporaryFolders();
    EXPECT_FALSE(exists(left));
    EXPECT_TRUE(exists(held + "\\" + files::kTemporaryHoldFile));
    EXPECT_TRUE(exists(job->dragPaths()[0].c_str()));
    EXPECT_EQ(readFile(other + "\\theirs.txt"), "theirs");
    DeleteFileA((other + "\\theirs.txt").c_str());
    RemoveDirectoryA(other.c_str());

    job->deleteTemporaries();
    EXPECT_FALSE(exists(held));
}

TEST_F(DownloadTest, DragDownloadNamesItsFilesAtOnceAndCleansUp)
{
    list.entries = {
        {1, true, 0xFFFFFFFF, "logs", "logs", 0},
        {2, false, 1, "logs/a.txt", "a.txt", 3},
        {3, false, 0xFFFFFFFF, "b.txt", "b.txt", 2},
    };
    deviceFiles = {{"logs/a.txt", "aaa"}, {"b.txt", "bb"}};
    Reference<FileDownload> job(createFileDownload(&list));
    ASSERT_TRUE(job->plan(vector<unsigned> {1, 3}, ""));
    vector<string> const& dragged = job->dragPaths();
    ASSERT_EQ(dragged.size(), 2u);
    std::string temp = text(dragged[1]).substr(0, text(dragged[1]).rfind('\\'));
    EXPECT_EQ(temp.substr(temp.rfind('\\') + 1, 2), "vk");
    EXPECT_TRUE(exists(text(dragged[0]) + "\\a.txt"));
    EXPECT_TRUE(exists(text(dragged[1])));
    static DownloadTest* self = nullptr;
    self = this;
    {
        ScopedServices scoped;
        scoped->transferLoopStep = [] { self->serve(files::kChunkBytes); };
        scoped.apply();
        job->runToEnd();
    }
    EXPECT_EQ(job->completed(), 2u);
    EXPECT_EQ(readFile(text(dragged[0]) + "\\a.txt"), "aaa");
    EXPECT_EQ(readFile(text(dragged[1])), "bb");
    job->deleteTemporaries();
    EXPECT_FALSE(exists(temp));
}

// An entry whose local file will not open is passed over, both ways: the
// device is never asked for it, the next entry goes on, and once the job has
// ended a box names each file passed over with why (a download started from
// the File List says it in the list's status line instead).
TEST_F(DownloadTest, AnEntryWhoseLocalFileWillNotOpenIsPassedOverAndNamed)
{
    LogCapture log;
    writeFile(path("gone.bin"), "g");
    writeFile(path("held.log"), "h");
    writeFile(path("kept.bin"), "k");
    Reference<FileUpload> up(createFileUpload());
    ASSERT_TRUE(up->plan(
        vector<string> {path("gone.bin").c_str(), path("held.log").c_str(), path("kept.bin").c_str()}, ""));
    DeleteFileA(path("gone.bin").c_str());
    // Another program writes to it, and lets others only read.
    HANDLE writer = CreateFileA(
        path("held.log").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    up->start();
    std::vector<zq::message> sent = take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].get(zq::SYS_CMD), file::kOpenWrite);
    EXPECT_EQ(text(sent[0].get(kName)), "kept.bin");
    EXPECT_TRUE(shown.empty()) << "named when the job ends";
    answerError(1, "stop");
    CloseHandle(writer);
    EXPECT_TRUE(up->finished());
    EXPECT_TRUE(log.contains(("could not open local file <" + path("gone.bin") + ">").c_str()));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "Could not upload file");
    EXPECT_EQ(shown[0].second,
        "Not uploaded:\n\"gone.bin\": it is no longer there\n\"held.log\": another program holds it open\n"
        "\"kept.bin\": the device refused it: stop");

    // A folder stands where the first download would go; the partial names
    // of the second are all another program's.
    shown.clear();
    list.entries = {
        {1, false, 0xFFFFFFFF, "blocked", "blocked", 1},
        {2, false, 0xFFFFFFFF, "taken", "taken", 1},
        {3, false, 0xFFFFFFFF, "fine", "fine", 2},
    };
    deviceFiles = {{"blocked", "b"}, {"taken", "t"}, {"fine", "ok"}};
    ASSERT_TRUE(CreateDirectoryA(path("blocked").c_str(), nullptr));
    for (unsigned n = 0; n < files::kPartialTries; ++n)
        writeFile(text(files::partialPath(path("taken").c_str(), n)), "theirs");
    Reference<FileDownload> down(createFileDownload(&list));
    ASSERT_TRUE(down->plan(vector<unsigned> {1, 2, 3}, folder.path().c_str()));
    down->start();
    std::vector<std::string> opened;
    serve(files::kChunkBytes, [&](zq::message const& m) {
        if (m.get(zq::SYS_CMD) == file::kOpenRead)
            opened.push_back(text(m.get(kName)));
        return false;
    });
    EXPECT_TRUE(down->finished());
    EXPECT_EQ(opened, std::vector<std::string> {"fine"});
    EXPECT_EQ(down->completed(), 1u);
    EXPECT_EQ(readFile(path("fine")), "ok");
    EXPECT_TRUE(log.contains(("could not open local file <" + path("blocked") + ">").c_str()));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].second,
        "Not downloaded:\n\"blocked\": a folder of that name is in the way\n\"taken\": \"taken.part\" to "
        "\"taken.9.part\" are all taken");
    for (unsigned n = 0; n < files::kPartialTries; ++n)
        EXPECT_EQ(readFile(text(files::partialPath(path("taken").c_str(), n))), "theirs") << n;
    RemoveDirectoryA(path("blocked").c_str());
}

// The simulator's file list names the kinds in its "Type" column; the jobs
// and the drop hooks still read the number behind the name.
TEST(FileListDescription, TypeShowsItsNameAndReadsAsANumber)
{
    std::string description = readFile(sourceRoot() + "/tools/devsim/descriptions/files.txt");
    ASSERT_FALSE(description.empty());
    JSNodeReader reader;
    reader.feed(description.data(), uint32_t(description.size()));
    ASSERT_EQ(loadServices(reader.finish()), 1u);
    Service* service = getService(nullptr, "Files");
    ASSERT_NE(service, nullptr);
    CMap* list = static_cast<CMap*>(service->types[0]);
    Slot* type = list->slot("type");
    ASSERT_NE(type, nullptr);
    struct Case {
        unsigned value;
        char const* shown;
    } const cases[] = {{5, "folder"}, {2, "file"}, {7, "7"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.value);
        zq::message row;
        row.set(zq::u32_id(2), c.value);
        Reference<IObject> object = list->create();
        list->packer->unpack(row, object);
        EXPECT_EQ(text(type->valueText(object)), c.shown);
        uint64_t read = 0;
        EXPECT_TRUE(files::fileNumber(object, "type", read));
        EXPECT_EQ(read, c.value);
    }
    releaseServices();
}

TEST_F(FileTransferTest, TableGetsUploadButtonAndDownloadAction)
{
    Reference<ITablePane> pane(createTablePane(true, false));
    host(static_cast<IWindow*>(pane->cast(iid::Window)), Rect(0, 0, 400, 300));
    EXPECT_FALSE(tableSettings(pane->getTable()).utf8Text);
    installFileTransfer(pane);
    // The names show as the files a download writes.
    EXPECT_TRUE(tableSettings(pane->getTable()).utf8Text);
    Toolbar* toolbar = static_cast<Toolbar*>(pane->cast(iid::Toolbar));
    ASSERT_TRUE(toolbar);
    ToolbarButton* upload = toolbar->findButton(files::kUploadButtonId);
    ASSERT_TRUE(upload);
    EXPECT_EQ(text(upload->text), "Upload...");
    EXPECT_TRUE(toolbar->findButton(files::kUploadSeparatorId));
    static std::string chosen;
    chosen = path("up.txt");
    writeFile(chosen, "up");
    {
        ScopedServices scoped;
        scoped->uploadChooser = [](vector<string>& paths) {
            paths.push_back(chosen.c_str());
            return true;
        };
        scoped.apply();
        toolbar->clickButton(files::kUploadButtonId);
    }
    std::vector<zq::message> sent = take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].get(zq::SYS_CMD), file::kOpenWrite);
    EXPECT_EQ(text(sent[0].get(kName)), "up.txt");
    answerError(1, "stop");

    // A cancelled dialog is logged and does nothing else.
    LogCapture log;
    {
        ScopedServices scoped;
        scoped->uploadChooser = [](vector<string>&) { return false; };
        scoped.apply();
        toolbar->clickButton(files::kUploadButtonId);
    }
    EXPECT_TRUE(log.contains("GetOpenFileName failed"));
    EXPECT_TRUE(take().empty());
}

}  // namespace
