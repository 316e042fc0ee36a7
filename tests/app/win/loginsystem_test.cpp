// The record of secure logins in the user data folder when its lock is no
// turn to wait for: a folder or a read-only file of that name, or a process
// that holds it and is stuck.
#include "app/connect/win/loginsystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main/win/seams.h"
#include "tests/app/win/scratch_folder.h"
#include "tests/support/virtual_timers.h"

namespace {

string appData;
std::vector<std::string> boxes;

bool lookup(string& folder)
{
    folder = appData;
    return true;
}

void recordBox(string const& title, string const& text)
{
    boxes.push_back(std::string(title.c_str()) + ": " + text.c_str());
}

std::string fileText(string const& path)
{
    std::string bytes;
    if (FILE* f = _wfopen(widen(path).c_str(), L"rb")) {
        char block[4096];
        size_t got;
        while ((got = fread(block, 1, sizeof block, f)) > 0)
            bytes.append(block, got);
        fclose(f);
    }
    return bytes;
}

class RecordFolder {
public:
    RecordFolder()
    {
        appData = root.path;
        services->appDataLookup = lookup;
        services->errorBox = recordBox;
        services.apply();
        folder = getUserDataFolder();
        boxes.clear();
    }

    ScratchFolder root;
    ScopedServices services;
    VirtualTimers timers;
    string folder;
};

enum class Obstacle { folder, readOnlyFile, stuckProcess };

// The salted login is recorded whatever the lock is, so that the next
// process refuses the unsalted one there; the GUI thread only tries the
// lock: one that another process holds is waited for on a timer.
TEST(SecureHostsRecord, ALockNoTurnFreesLosesNoProofAndHoldsNoThread)
{
    struct Case {
        char const* name;
        Obstacle lock;
        char const* peer;
    } const cases[] = {
        {"a folder", Obstacle::folder, "127.0.0.1:18291"},
        {"a read-only file", Obstacle::readOnlyFile, "127.0.0.1:18292"},
        {"a stuck process", Obstacle::stuckProcess, "127.0.0.1:18293"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RecordFolder record;
        string lock = record.folder + "\\securehosts.lock";
        string file = record.folder + "\\securehosts";
        HANDLE holder = INVALID_HANDLE_VALUE;
        if (c.lock == Obstacle::folder) {
            ASSERT_TRUE(CreateDirectoryW(widen(lock).c_str(), nullptr));
        } else {
            holder = CreateFileW(
                widen(lock).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(holder, INVALID_HANDLE_VALUE);
            if (c.lock == Obstacle::readOnlyFile) {
                CloseHandle(holder);
                holder = INVALID_HANDLE_VALUE;
                ASSERT_TRUE(SetFileAttributesW(widen(lock).c_str(), FILE_ATTRIBUTE_READONLY));
            }
        }
        noteInRecord(c.peer, LoginProof::salted);
        if (c.lock == Obstacle::stuckProcess) {
            // Back at once, the proof waiting on a timer, not in a sleep.
            EXPECT_TRUE(secureHostsWaiting());
            EXPECT_EQ(record.timers.size(), 1u);
            EXPECT_EQ(fileText(file), "");
            record.timers.advance(60000);
        }
        EXPECT_FALSE(secureHostsWaiting());
        EXPECT_EQ(record.timers.size(), 0u);
        EXPECT_EQ(fileText(file), std::string(c.peer) + " salted\r\n");
        string place;
        EXPECT_EQ(provenInRecord(c.peer, "127.0.0.1", place), LoginProof::salted);
        EXPECT_EQ(std::string(place.c_str()),
            "line 1 (\"" + std::string(c.peer) + " salted\") of " + std::string(file.c_str()));
        EXPECT_TRUE(boxes.empty());
        if (holder != INVALID_HANDLE_VALUE)
            CloseHandle(holder);
        SetFileAttributesW(widen(lock).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// A lock held only for a turn: the proofs that waited go in with the lock,
// in the order they were made.
TEST(SecureHostsRecord, ProofsThatWaitedForATurnGoInWithTheLock)
{
    RecordFolder record;
    string lock = record.folder + "\\securehosts.lock";
    HANDLE holder = CreateFileW(
        widen(lock).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    noteInRecord("127.0.0.1:18301", LoginProof::unsalted);
    noteInRecord("127.0.0.1:18302", LoginProof::salted);
    record.timers.advance(300);
    EXPECT_TRUE(secureHostsWaiting());
    CloseHandle(holder);
    record.timers.advance(100);
    EXPECT_FALSE(secureHostsWaiting());
    EXPECT_EQ(fileText(record.folder + "\\securehosts"), "127.0.0.1:18301\r\n127.0.0.1:18302 salted\r\n");
}

// A record no file can take: the process keeps the proof and refuses what
// it would have refused, and the user is told once.
TEST(SecureHostsRecord, AProofNoFileTakesIsKeptAndTold)
{
    RecordFolder record;
    string file = record.folder + "\\securehosts";
    ASSERT_TRUE(CreateDirectoryW(widen(file).c_str(), nullptr));
    noteInRecord("127.0.0.1:18311", LoginProof::salted);
    noteInRecord("127.0.0.1:18312", LoginProof::salted);
    EXPECT_FALSE(secureHostsWaiting());
    string place = "unchanged";
    EXPECT_EQ(provenInRecord("127.0.0.1:18311", "127.0.0.1", place), LoginProof::salted);
    EXPECT_EQ(std::string(place.c_str()), "");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(
        boxes[0].rfind("Secure Login Not Recorded: Korvel could not write its record of secure logins (", 0),
        0u)
        << boxes[0];
}

}  // namespace
