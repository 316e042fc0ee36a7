#include "app/local/addresslistfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/util.h"
#include "tests/support/log_capture.h"

namespace {

vector<zq::message> sample()
{
    vector<zq::message> out;
    for (char const* host : {"10.0.0.1", "00:0C:42:00:00:01", "fe80::1%ether1"}) {
        zq::message m;
        m.set(addr::Address, string(host));
        m.set(addr::User, string("admin"));
        m.set(addr::Password, string("pw"));
        out.push_back(m);
    }
    return out;
}

unsigned char const kNonce[kNonceSize] = {1, 2, 3};

TEST(AddressListFile, OpensOnlyWithItsPassword)
{
    zq::bytes plain = encodeAddressList(sample(), string(), nullptr);
    zq::bytes enc = encodeAddressList(sample(), string("master"), kNonce);
    ASSERT_EQ(enc.size(), plain.size() + 4 + kNonceSize);
    struct Case {
        zq::bytes const* file;
        char const* password;
        ListState state;
        unsigned records;
        bool opens;
    } const cases[] = {
        {&plain, "", ListState::Loaded, 3, true},
        {&plain, "x", ListState::Loaded, 3, true},
        {&enc, "master", ListState::Loaded, 3, true},
        {&enc, "", ListState::Locked, 0, false},
        {&enc, "Master", ListState::Locked, 0, false},
    };
    for (Case const& c : cases) {
        vector<zq::message> got;
        EXPECT_EQ(decodeAddressList(c.file->begin(), c.file->size(), string(c.password), false, got), c.state)
            << c.password;
        EXPECT_EQ(got.size(), c.records) << c.password;
        EXPECT_EQ(listOpensWith(c.file->begin(), c.file->size(), string(c.password)), c.opens) << c.password;
    }
    vector<zq::message> got;
    decodeAddressList(enc.begin(), enc.size(), string("master"), false, got);
    ASSERT_EQ(got.size(), 3u);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_TRUE(got[i] == sample()[i]);
    EXPECT_TRUE(listOpensWith(nullptr, 0, string()));  // a missing or empty file
}

TEST(AddressListFile, ReadingStopsAtTheFirstBadFrame)
{
    zq::bytes file = encodeAddressList(sample(), string(), nullptr);
    size_t firstEnd = 4 + 4 + readLe32(file.begin() + 4);
    struct Case {
        char const* name;
        uint32_t size;  // written over the second record's size
        unsigned records;
    } const cases[] = {
        {"oversized", 0x10000, 1}, {"past the end", 0x0FFFF, 1},
        {"not a message", 0, 3},  // an empty record does not unflatten and is skipped
    };
    for (Case const& c : cases) {
        zq::bytes f(file);
        if (c.size == 0) {
            // Replace the second record by four bytes that are no message.
            uint32_t second = readLe32(f.begin() + firstEnd);
            zq::bytes junk(f.begin(), f.begin() + firstEnd);
            unsigned char frame[8] = {4, 0, 0, 0, 'j', 'u', 'n', 'k'};
            junk.insert(junk.end(), frame, frame + 8);
            junk.insert(junk.end(), f.begin() + firstEnd + 4 + second, f.end());
            f = junk;
        } else {
            writeLe32(f.begin() + firstEnd, c.size);
        }
        vector<zq::message> got;
        EXPECT_EQ(decodeAddressList(f.begin(), f.size(), string(), false, got), ListState::Loaded) << c.name;
        EXPECT_EQ(got.size(), c.size == 0 ? 2u : c.records) << c.name;
    }
    vector<zq::message> got;
    unsigned char other[4] = {1, 2, 3, 4};
    EXPECT_EQ(decodeAddressList(other, 4, string(), false, got), ListState::Empty);
    EXPECT_EQ(decodeAddressList(other, 4, string("pw"), false, got), ListState::Locked);
    EXPECT_EQ(decodeAddressList(other, 3, string(), false, got), ListState::Empty);
}

// A list of the most addresses a list holds reads whole; one address more,
// plain, enciphered or exported, and none of its records is kept (what the
// caller held before stays). The store's tests read at kMaxListAddresses
// itself; here the most is small, as a million records under the
// sanitizers take minutes.
TEST(AddressListFile, OneAddressPastTheMostAndNoneIsKept)
{
    unsigned const kMost = 3000;
    vector<zq::message> most;
    for (unsigned i = 0; i <= kMost; ++i) {
        zq::message m;
        m.set(addr::Address,
            string("10.0.") + string(1, char('a' + i % 26)) + string(1, char('a' + i / 26 % 26)) +
                string(1, char('a' + i / 676)));
        m.set(addr::User, string("admin"));
        most.push_back(m);
    }
    vector<zq::message> more(most);
    most.pop_back();
    struct Case {
        char const* name;
        zq::bytes file;
        char const* password;
        bool importing;
        ListState state;
    } const cases[] = {
        {"plain", encodeAddressList(most, string(), nullptr), "", false, ListState::Loaded},
        {"plain, one more", encodeAddressList(more, string(), nullptr), "", false, ListState::TooLarge},
        {"enciphered, one more", encodeAddressList(more, string("m"), kNonce), "m", false,
            ListState::TooLarge},
        {"imported, one more", encodeAddressList(more, string(), nullptr), "", true, ListState::TooLarge},
        {"exported", encodeExportedList(most, true), "", true, ListState::Loaded},
        {"exported, one more", encodeExportedList(more, true), "", true, ListState::TooLarge},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        vector<zq::message> got(1, sample()[0]);
        EXPECT_EQ(decodeAddressList(
                      c.file.begin(), c.file.size(), string(c.password), c.importing, got, string(), kMost),
            c.state);
        EXPECT_EQ(got.size(), c.state == ListState::Loaded ? 1 + most.size() : 1u);
        EXPECT_TRUE(got[0] == sample()[0]);
    }
}

TEST(AddressListFile, ExportedRecordsOnlyWhenImporting)
{
    zq::bytes kvx;
    unsigned char magic[4];
    writeLe32(magic, kExportMagic);
    kvx.insert(kvx.end(), magic, magic + 4);
    exportAddress(sample()[0], true).write(kvx);
    vector<zq::message> got;
    EXPECT_EQ(decodeAddressList(kvx.begin(), kvx.size(), string(), false, got), ListState::Empty);
    EXPECT_EQ(decodeAddressList(kvx.begin(), kvx.size(), string(), true, got), ListState::Loaded);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].get(addr::Address), string("10.0.0.1"));
    EXPECT_FALSE(got[0].has(addr::Password));  // not kept: Keep Password was not set
}

TEST(AddressListFile, AnImportedListKeepsOnlySessionsInsideTheSessionsFolder)
{
    struct Case {
        char const* session;
        bool kept;
    } const cases[] = {
        {"office", true},
        {"sub\\lab", true},
        {"<own>", true},
        {"<none>", true},
        {"", true},
        {"..\\..\\..\\..\\evil-session", false},
        {"sub\\..\\..\\x", false},
        {"C:\\Users\\u\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\x", false},
        {"\\x\\s", false},
        {"\\\\host\\share\\s", false},
        {"nul", false},
        // Absolute paths count where they lie: in the sessions folder as the
        // system spells it (either separator, any case of letters).
        {"C:\\Users\\u\\Korvel\\sessions\\office", true},
        {"c:/users/U/korvel/Sessions/sub/lab", true},
        {"C:\\Users\\u\\Korvel\\sessions", false},
        {"C:\\Users\\u\\Korvel\\sessions\\", false},
        {"C:\\Users\\u\\Korvel\\sessions2\\x", false},
        {"C:\\Users\\u\\Korvel\\sessions\\..\\x", false},
        {"D:\\Users\\u\\Korvel\\sessions\\x", false},
    };
    vector<zq::message> rows;
    for (Case const& c : cases) {
        zq::message m;
        m.set(addr::Address, string("10.0.0.1"));
        m.set(addr::Session, string(c.session));
        rows.push_back(m);
    }
    zq::bytes file = encodeAddressList(rows, string(), nullptr);
    vector<zq::message> imported, opened;
    LogCapture log;
    EXPECT_EQ(decodeAddressList(
                  file.begin(), file.size(), string(), true, imported, "C:\\Users\\u\\Korvel\\sessions\\"),
        ListState::Loaded);
    EXPECT_STREQ(
        log.text().c_str(), "WARNING: 11 imported sessions lie outside the sessions folder: dropped\n");
    ASSERT_EQ(imported.size(), rows.size());
    for (unsigned i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].session);
        EXPECT_EQ(imported[i].has(addr::Session), cases[i].kept);
        EXPECT_EQ(imported[i].get(addr::Session), cases[i].kept ? string(cases[i].session) : string());
        EXPECT_EQ(imported[i].get(addr::Address), string("10.0.0.1"));
    }
    // The user's own list, opened rather than imported, is his as it stands.
    EXPECT_EQ(decodeAddressList(file.begin(), file.size(), string(), false, opened), ListState::Loaded);
    ASSERT_EQ(opened.size(), rows.size());
    for (unsigned i = 0; i < rows.size(); ++i)
        EXPECT_TRUE(opened[i] == rows[i]);
}

TEST(AddressListFile, BadExportedEntriesMakeOneLogLine)
{
    // An entry whose key length is not below its length is skipped: a file
    // of such entries once wrote a flushed line for each. Two records, the
    // second after a good one, and a good record that still arrives.
    zq::bytes kvx;
    // Appends grow the block by just what they need: room first.
    kvx.reserve_int(1 << 20);
    unsigned char magic[4];
    writeLe32(magic, kExportMagic);
    kvx.insert(kvx.end(), magic, magic + 4);
    unsigned char const bad[3] = {1, 0, 1};
    unsigned char const end[2] = {0, 0};
    for (int i = 0; i < 100000; ++i)
        kvx.insert(kvx.end(), bad, bad + 3);
    kvx.insert(kvx.end(), end, end + 2);
    exportAddress(sample()[0], false).write(kvx);
    for (int i = 0; i < 23456; ++i)
        kvx.insert(kvx.end(), bad, bad + 3);
    LogCapture log;
    vector<zq::message> got;
    EXPECT_EQ(decodeAddressList(kvx.begin(), kvx.size(), string(), true, got), ListState::Loaded);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].get(addr::Address), string("10.0.0.1"));
    EXPECT_STREQ(log.text().c_str(), "ERROR: skipped 123456 bad records\n");
}

// Every wipe of the secret holders while a test watches.
std::vector<std::pair<void const*, size_t>> wipes;

TEST(AddressListFile, TheDecipheredRecordsAreWiped)
{
    zq::bytes enc = encodeAddressList(sample(), string("master"), kNonce);
    wipes.clear();
    setWipeObserver([](void const* p, size_t n) {
        // Only after a wipe; the range must read as zeros.
        unsigned char const* b = static_cast<unsigned char const*>(p);
        for (size_t i = 0; i < n; ++i)
            if (b[i])
                return;
        wipes.emplace_back(p, n);
    });
    vector<zq::message> got;
    EXPECT_EQ(decodeAddressList(enc.begin(), enc.size(), string("master"), false, got), ListState::Loaded);
    setWipeObserver(nullptr);
    EXPECT_EQ(got.size(), 3u);
    size_t plain = enc.size() - 4 - kNonceSize;
    bool whole = false;
    for (auto const& w : wipes)
        whole = whole || w.second == plain;
    EXPECT_TRUE(whole) << "no wipe of the " << plain << " deciphered bytes";
}

}  // namespace
