#include "app/sessionstart/address.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "gen/service/descriptors.h"

namespace {

TEST(ConnectAddress, SplitsHostAndPort)
{
    struct Case {
        char const* text;
        bool valid;
        char const* host;
        uint32_t port;
        bool mac;
    } const cases[] = {
        {"router", true, "router", 0, false},
        {"10.0.0.1:8291", true, "10.0.0.1", 8291, false},
        {"router:1", true, "router", 1, false},
        {"router:65535", true, "router", 65535, false},
        {"[fe80::1%12]:8291", true, "fe80::1%12", 8291, false},
        {"[fe80::1]", true, "fe80::1", 0, false},
        {"[::]:80", true, "::", 80, false},
        {"00:0C:42:01:02:03", true, "00:0C:42:01:02:03", 0, true},
        {"00-0c-42-01-02-03", true, "00-0c-42-01-02-03", 0, true},
        {"[fe80::1%eth]", false, nullptr, 0, false},
        {"[fe80::1%]", false, nullptr, 0, false},
        {"[fe80::1]x:80", false, nullptr, 0, false},
        {"[fe80::1]x", false, nullptr, 0, false},
        {"[fe80::1", false, nullptr, 0, false},
        {"[router]:80", false, nullptr, 0, false},
        {"[]", false, nullptr, 0, false},
        {"fe80::1", false, nullptr, 0, false},
        {"router:0", false, nullptr, 0, false},
        {"router:65536", false, nullptr, 0, false},
        {"router:", false, nullptr, 0, false},
        {"router:80x", false, nullptr, 0, false},
        {"router:+80", false, nullptr, 0, false},
        {"router:99999999999999999999", false, nullptr, 0, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        string host = "unchanged";
        uint32_t port = 7;
        bool mac = !c.mac;
        EXPECT_EQ(parseConnectAddress(c.text, host, port, mac), c.valid);
        if (!c.valid)
            continue;
        EXPECT_STREQ(host.c_str(), c.host);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(mac, c.mac);
    }
}

// Every spelling of one host that the connect-to text can take gives one
// text, and different hosts stay different.
TEST(NormalizedHost, OneSpellingPerHost)
{
    struct {
        char const* connectTo;
        char const* host;
    } const cases[] = {
        {"Router.LAN", "router.lan"},
        {"router.lan:8291", "router.lan"},
        {"ROUTER.lan:80", "router.lan"},
        {"10.0.0.1", "10.0.0.1"},
        {"[FE80:0:0::1%3]:8291", "fe80::1%3"},
        {"[fe80::0001%3]", "fe80::1%3"},
        {"[fe80::1%4]", "fe80::1%4"},
        {"[::ffff:10.0.0.1]", "10.0.0.1"},
        {"[2001:DB8::A]", "2001:db8::a"},
        {"00-0c-42-aa-bb-cc", "00:0C:42:AA:BB:CC"},
        {"00:0C:42:AA:BB:CC", "00:0C:42:AA:BB:CC"},
        {"r\xc3\xa9seau.lan", "r\xc3\xa9seau.lan"},
    };
    for (auto const& c : cases) {
        string host;
        uint32_t port = 0;
        bool mac = false;
        ASSERT_TRUE(parseConnectAddress(string(c.connectTo), host, port, mac)) << c.connectTo;
        EXPECT_EQ(std::string(normalizedHost(host).c_str()), c.host) << c.connectTo;
    }
}

// The description cache keeps each device's files under the name of who
// the link reached (its address and port, or its MAC), the account and the
// tag of the credential the device proved: one device, account and
// credential, one name whatever the address's spelling; another port,
// account or credential, another name; and every name one the cache takes.
TEST(DeviceCacheName, OneNamePerDeviceAccountAndCredentialAndSafeForTheCache)
{
    std::string const tag = "0123456789abcdef0123456789abcdef";
    std::string const longAccount(130, 'a');
    struct Case {
        char const* peer;
        std::string account;
        std::string tag;
        std::string name;
    } const cases[] = {
        {"10.0.0.1:8291", "admin", tag, "ip~10.0.0.1~8291@admin~" + tag},
        {"10.0.0.1:8292", "admin", tag, "ip~10.0.0.1~8292@admin~" + tag},
        {"10.0.0.1:8291", "admin", "ff", "ip~10.0.0.1~8291@admin~ff"},
        {"[fe80::1%12]:8291", "admin", tag, "ip~fe80%3a%3a1%2512~8291@admin~" + tag},
        {"[FE80:0:0::0001%12]:8291", "admin", tag, "ip~fe80%3a%3a1%2512~8291@admin~" + tag},
        {"[::ffff:10.0.0.1]:8291", "admin", tag, "ip~10.0.0.1~8291@admin~" + tag},
        {"00:0C:42:01:02:03", "admin", tag, "mac~000c42010203@admin~" + tag},
        {"00-0c-42-01-02-03", "admin", tag, "mac~000c42010203@admin~" + tag},
        // Accounts keep their case, and "@" and "~" stay the separators.
        {"10.0.0.1:8291", "Admin", tag, "ip~10.0.0.1~8291@%41dmin~" + tag},
        {"10.0.0.1:8291", "joe+ct", tag, "ip~10.0.0.1~8291@joe%2bct~" + tag},
        {"10.0.0.1:8291", "x@y~z", tag, "ip~10.0.0.1~8291@x%40y%7ez~" + tag},
        {"10.0.0.1:8291", "", tag, "ip~10.0.0.1~8291@~" + tag},
        // Names the cache would not take: the SHA-256 of the escaped text
        // (Python's hashlib).
        {"10.0.0.1:8291", "a/../b", tag,
            "id~80127131009246ccc6f0db30ff57fc31f8f774925f1def6713d531612e5cb2d2"},
        {"10.0.0.1:8291", longAccount, tag,
            "id~fde96d449df1fdbba1cefb545ed4c73734f791ae8447c5beea3946f6c72a1595"},
        // No credential, or no device: nothing is kept for later sessions.
        {"10.0.0.1:8291", "admin", "", ""},
        {"10.0.0.1", "admin", tag, ""},
        {"", "admin", tag, ""},
        {"fe80::1", "admin", tag, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.peer) + " " + c.account);
        string name = deviceCacheName(c.peer, c.account.c_str(), c.tag.c_str());
        EXPECT_STREQ(name.c_str(), c.name.c_str());
        if (!name.empty())
            EXPECT_TRUE(isSafeCacheName(name));
    }
}

// The credential's tag: HMAC-SHA256 under the user's key of the device, the
// account and the password, cut to 16 bytes (Python's hmac). Another
// device (another port of one address too), account or password, another
// tag: two devices that share a password do not show it in their folders'
// names. One device in any spelling, one tag; no device, no tag.
TEST(DeviceCacheName, TheCredentialTagIsKeyedWithTheUsersSecretAndCoversTheDevice)
{
    unsigned char key[kCacheKeyLength];
    for (unsigned i = 0; i < kCacheKeyLength; ++i)
        key[i] = static_cast<unsigned char>(i);
    struct {
        char const* peer;
        char const* account;
        char const* password;
        char const* tag;
    } const cases[] = {
        {"10.0.0.1:8291", "admin", "pw", "395d530b5b83f83dc11e50a9151f4573"},
        {"[::ffff:10.0.0.1]:8291", "admin", "pw", "395d530b5b83f83dc11e50a9151f4573"},
        {"10.0.0.1:8292", "admin", "pw", "b52dca5b207a67b3d8abcd875a992384"},
        {"10.0.0.1:8291", "admin", "pw-7Forged", "e66890c84f73b9a4bd14a625604268d3"},
        {"10.0.0.1:8291", "Admin", "pw", "96266dd9cf60202580cb288bf7a182ad"},
        {"00:0C:42:01:02:03", "admin", "pw", "54c5ee88d8f6422470816466dedb4a0b"},
        {"00-0c-42-01-02-03", "admin", "pw", "54c5ee88d8f6422470816466dedb4a0b"},
        {"[FE80:0:0::0001%12]:8291", "admin", "pw", "e037152fbc5850b4d731cb3bf2e1d44d"},
        {"10.0.0.1:8291", "", "", "e9a8509c917b50b750f71df8ce084af4"},
        {"10.0.0.1", "admin", "pw", ""},
        {"", "admin", "pw", ""},
    };
    for (auto const& c : cases)
        EXPECT_STREQ(credentialTag(key, c.peer, c.account, c.password).c_str(), c.tag)
            << c.peer << " " << c.account << "/" << c.password;
    // The tag of the account and password alone, which older versions
    // named their folders with, is not found again.
    EXPECT_STRNE(
        credentialTag(key, "10.0.0.1:8291", "admin", "pw").c_str(), "85bfd619d7dc25cada85d53849e90bf6");
    key[0] ^= 1;
    EXPECT_STRNE(credentialTag(key, "10.0.0.1:8291", "admin", "pw").c_str(), cases[0].tag);
}

TEST(SessionFileName, SanitisesTheNameAndKeepsALocalPath)
{
    struct Case {
        char const* session;
        char const* address;
        char const* file;
    } const cases[] = {
        {"<none>", "10.0.0.1", ""},
        {"<own>", "10.0.0.1:8291", "F:\\s\\10.0.0.1%8291.kvw"},
        {"<own>", "[fe80::1]:80", "F:\\s\\[fe80%%1]%80.kvw"},
        {"office", "a", "F:\\s\\office.kvw"},
        {"", "10.0.0.1", "F:\\s\\10.0.0.1.kvw"},
        // A saved "<own>" session is listed with ":" for "%" and names its file again.
        {"10.0.0.1:8291", "a", "F:\\s\\10.0.0.1%8291.kvw"},
        // A local path names its own file, as lists of earlier builds hold them.
        {"C:\\x\\s", "a", "C:\\x\\s.kvw"},
        {"c:/x/s", "a", "c:/x/s.kvw"},
        {"C:\\x\\a:b", "a", "C:\\x\\a%b.kvw"},
        {"\\x\\s", "a", "\\x\\s.kvw"},
        // Any other name with folders lies in the sessions folder, as Browse names it.
        {"sub\\deep", "a", "F:\\s\\sub\\deep.kvw"},
        {"sub/dir:1", "a", "F:\\s\\sub/dir%1.kvw"},
        {"lab..\\.\\s..", "a", "F:\\s\\lab..\\.\\s...kvw"},
        // A drive without a path is no path: its colon would name a stream.
        {"C:", "a", "F:\\s\\C%.kvw"},
        {"C:x", "a", "F:\\s\\C%x.kvw"},
        {"C:x:y", "a", "F:\\s\\C%x%y.kvw"},
        {"1:x", "a", "F:\\s\\1%x.kvw"},
        // An address names a file, never a path.
        {"<own>", "a:\\x/y", "F:\\s\\a%.x.y.kvw"},
        {"com10", "a", "F:\\s\\com10.kvw"},
        {"nul2", "a", "F:\\s\\nul2.kvw"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.session);
        EXPECT_STREQ(sessionFileName("F:\\s", c.session, c.address).c_str(), c.file);
        EXPECT_STREQ(sessionNameProblem(c.session, c.address).c_str(), "");
    }
    // The longest name that F:\s holds: its path is 259 characters.
    std::string longest(259 - 5 - 4, 'n');
    EXPECT_STREQ(
        sessionFileName("F:\\s", longest.c_str(), "a").c_str(), ("F:\\s\\" + longest + ".kvw").c_str());
}

TEST(SessionFileName, NothingThatReachesAnotherMachineOrADeviceNamesAFile)
{
    struct Case {
        char const* session;
        char const* address;
        char const* problem;
    } const cases[] = {
        {"\\\\198.51.100.7\\share\\x", "a",
            "a session file must be a local path, not \\\\198.51.100.7\\share\\x"},
        {"//198.51.100.7/share/x", "a", "a session file must be a local path, not //198.51.100.7/share/x"},
        {"\\/host/x", "a", "a session file must be a local path, not \\/host/x"},
        {"\\\\?\\UNC\\host\\share\\x", "a",
            "a session file must be a local path, not \\\\?\\UNC\\host\\share\\x"},
        {"\\\\?\\C:\\x\\s", "a", "a session file must be a local path, not \\\\?\\C:\\x\\s"},
        {"\\\\.\\pipe\\x", "a", "a session file must be a local path, not \\\\.\\pipe\\x"},
        {"nul", "a", "a session file cannot be the device nul: nul"},
        {"NUL", "a", "a session file cannot be the device NUL: NUL"},
        {"com1", "a", "a session file cannot be the device com1: com1"},
        {"Lpt9", "a", "a session file cannot be the device Lpt9: Lpt9"},
        {"con.txt", "a", "a session file cannot be the device con.txt: con.txt"},
        {"aux ", "a", "a session file cannot be the device aux : aux "},
        {"conin$", "a", "a session file cannot be the device conin$: conin$"},
        {"C:\\x\\prn", "a", "a session file cannot be the device prn: C:\\x\\prn"},
        {"C:\\con\\s", "a", "a session file cannot be the device con: C:\\con\\s"},
        {"<own>", "nul", "a session file cannot be the device nul: nul"},
        {"", "com2", "a session file cannot be the device com2: com2"},
        // Up and out of the sessions folder, or of the folder a path names.
        {"..\\..\\..\\..\\..\\..\\evil-session", "a",
            "a session name cannot hold \"..\": ..\\..\\..\\..\\..\\..\\evil-session"},
        {"..\\lab", "a", "a session name cannot hold \"..\": ..\\lab"},
        {"sub/../../x", "a", "a session name cannot hold \"..\": sub/../../x"},
        {"C:\\x\\..\\s", "a", "a session name cannot hold \"..\": C:\\x\\..\\s"},
        {"..", "a", "a session name cannot hold \"..\": .."},
        // Windows drops trailing dots and blanks: these are ".." too.
        {"... \\x", "a", "a session name cannot hold \"..\": ... \\x"},
        {". .\\x", "a", "a session name cannot hold \"..\": . .\\x"},
        // Windows counts the superscript one among the digits: LPT1.
        {"lpt\xc2\xb9", "a", "a session file cannot be the device lpt\xc2\xb9: lpt\xc2\xb9"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.session);
        EXPECT_STREQ(sessionNameProblem(c.session, c.address).c_str(), c.problem);
        EXPECT_STREQ(sessionFileName("F:\\s", c.session, c.address).c_str(), "");
    }
    // A file name longer than a file system holds, in the folder or in a path.
    std::string longer(255 - 3, 'n');
    EXPECT_STREQ(
        sessionNameProblem(longer.c_str(), "a").c_str(), ("the session name is too long: " + longer).c_str());
    EXPECT_STREQ(sessionFileName("F:\\s", ("C:\\x\\" + longer).c_str(), "a").c_str(), "");
}

std::string times(std::string const& piece, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += piece;
    return out;
}

// The name is bounded by the path it makes, counted as Windows counts it (in
// UTF-16 units, "C:" in front of a path from the root): the save writes no
// path past 259 units, nor a new file in a folder past 246. A name that fits
// its folder is taken, whatever its bytes in UTF-8.
TEST(SessionFileName, TheNameIsBoundedByThePathItMakes)
{
    std::string const cjk = "\xe6\x9d\xb1";                   // one unit, three bytes
    std::string const wide = "\xf0\xa0\x80\x80";              // two units, four bytes
    std::string const deep = "C:\\" + std::string(200, 'd');  // 203 units
    std::string const far = "C:\\" + std::string(244, 'f');   // 247 units
    auto tooLong = [](unsigned units, std::string const& shown) {
        return "the session name is too long for its folder: its file's path would be " +
            std::to_string(units) + " characters, more than the 259 Windows takes: " + shown;
    };
    struct Case {
        std::string folder;
        std::string session;
        std::string problem;
    } const cases[] = {
        // F:\s\ and the name and .kvw: 5 + 250 + 4.
        {"F:\\s", std::string(250, 'n'), ""},
        {"F:\\s", std::string(251, 'n'), tooLong(260, std::string(251, 'n'))},
        {"F:\\s", times(cjk, 250), ""},
        {"F:\\s", times(cjk, 251), tooLong(260, times(cjk, 251))},
        {"F:\\s", times(wide, 125), ""},
        {"F:\\s", "sub\\" + std::string(246, 'n'), ""},
        {"F:\\s", "sub\\" + std::string(247, 'n'), tooLong(260, "sub\\" + std::string(247, 'n'))},
        {deep, std::string(51, 'n'), ""},
        {deep, std::string(52, 'n'), tooLong(260, std::string(52, 'n'))},
        // An absolute path is its own; from the root it gets the drive.
        {deep, "C:\\x\\" + std::string(250, 'n'), ""},
        {deep, "C:\\x\\" + std::string(251, 'n'), tooLong(260, "C:\\x\\" + std::string(251, 'n'))},
        {"F:\\s", "\\x\\" + std::string(251, 'n'), tooLong(260, "\\x\\" + std::string(251, 'n'))},
        // An address names its file in the folder too.
        {deep, "<own>", ""},
        // A folder the save makes no new file in, for the shortest name.
        {far, "a",
            "the session file's folder is too long: its path would be 247 characters, more than the 246 "
            "Windows makes a file in: a"},
        // Without a folder the name alone is bounded, and an absolute path.
        {"", std::string(251, 'n'), ""},
        {"", "C:\\x\\" + std::string(251, 'n'), tooLong(260, "C:\\x\\" + std::string(251, 'n'))},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.folder + " " + c.session);
        string session = c.session.c_str(), folder = c.folder.c_str();
        EXPECT_STREQ(sessionNameProblem(session, "10.0.0.1", folder).c_str(), c.problem.c_str());
        EXPECT_EQ(sessionFileName(folder, session, "10.0.0.1").empty(), !c.problem.empty());
        if (!folder.empty() && !c.problem.empty())
            EXPECT_FALSE(sessionInFolder(session, folder));
    }
    // The name alone is counted as the disk counts it too: 251 units of a
    // character past the first plane's pair are 252, past the 255 of a name.
    EXPECT_STREQ(sessionNameProblem(times(wide, 126).c_str(), "a").c_str(),
        ("the session name is too long: " + times(wide, 126)).c_str());
    EXPECT_STREQ(sessionNameProblem(times(cjk, 251).c_str(), "a").c_str(), "");
}

// A session file back to the text the form names it with: sessionFileName
// of that text is the file again.
TEST(SessionFileName, TheTextOfAFileNamesItAgain)
{
    struct Case {
        char const* file;
        char const* text;
    } const cases[] = {
        {"F:\\s\\office.kvw", "office"},
        {"f:\\S\\office.KVW", "office"},
        {"F:\\s\\sub\\deep.kvw", "sub\\deep"},
        {"F:\\s\\10.0.0.1%8291.kvw", "10.0.0.1%8291"},
        // Outside the folder, or a folder whose name only begins alike.
        {"C:\\x\\s.kvw", "C:\\x\\s"},
        {"F:\\sx\\s.kvw", "F:\\sx\\s"},
        {"\\x\\s.kvw", "\\x\\s"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_STREQ(sessionTextOf("F:\\s", c.file).c_str(), c.text);
        EXPECT_STRCASEEQ(sessionFileName("F:\\s", c.text, "a").c_str(), c.file);
    }
}

// A session name is the user's text: its file keeps it whole, so names
// that differ never share a file; what no file name can hold is refused,
// never turned into a "." that another name may also become.
TEST(SessionFileName, KeepsTheNameWholeAndTwoNamesNeverOneFile)
{
    struct Case {
        char const* session;
        char const* file;  // empty: refused
        char const* problem;
    } const cases[] = {
        {"office", "F:\\s\\office.kvw", ""},
        {"Wien-S\xc3\xbc"
         "d",
            "F:\\s\\Wien-S\xc3\xbc"
            "d.kvw",
            ""},
        {"M\xc3\xbcller", "F:\\s\\M\xc3\xbcller.kvw", ""},
        {"M\xc3\xb6ller", "F:\\s\\M\xc3\xb6ller.kvw", ""},
        {"\xe6\x9d\xb1\xe4\xba\xac", "F:\\s\\\xe6\x9d\xb1\xe4\xba\xac.kvw", ""},
        {"Z\xc3\xbcrich:8291", "F:\\s\\Z\xc3\xbcrich%8291.kvw", ""},
        // A no-break space draws as a blank, but it is a character a name holds.
        {"lab\xc2\xa0"
         "2",
            "F:\\s\\lab\xc2\xa0"
            "2.kvw",
            ""},
        {"a*b", "", "a session name holds a character Windows refuses: a*b"},
        {"a?b", "", "a session name holds a character Windows refuses: a?b"},
        {"a<b>c|d\"e", "", "a session name holds a character Windows refuses: a<b>c|d\"e"},
        {"C:\\x\\a:b*", "", "a session name holds a character Windows refuses: C:\\x\\a:b*"},
        {"tab\there", "", "a session name holds a control character: tab\there"},
        {"\x01?\\x", "", "a session name holds a control character: \x01?\\x"},
        {"nel\xc2\x85", "", "a session name holds a control character: nel\xc2\x85"},
        // The form's one byte of a letter, as older settings kept it, is no text.
        {"Wien-S\xfc"
         "d",
            "",
            "a session name is no UTF-8 text: Wien-S\xfc"
            "d"},
        {"abc\xe2\x80\xaetxt", "", "a session name reorders its text: abc\xe2\x80\xaetxt"},
        {"a\xe2\x80\x8b"
         "b",
            "",
            "a session name holds an invisible character: a\xe2\x80\x8b"
            "b"},
    };
    std::set<std::string> files;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.session);
        EXPECT_STREQ(sessionFileName("F:\\s", c.session, "a").c_str(), c.file);
        EXPECT_STREQ(sessionNameProblem(c.session, "a").c_str(), c.problem);
        if (*c.file)
            EXPECT_TRUE(files.insert(c.file).second) << "a second name for " << c.file;
    }
}

// A file an older version saved a session in, every byte past ASCII and
// each character Windows refuses written ".", still opens for its name
// until the session has a file of the whole name; it is never looked for
// where a session name may not lead.
TEST(SessionFileName, AFileOfAnOlderVersionOpensForItsName)
{
    struct Case {
        char const* session;
        std::vector<std::string> old;
    } const cases[] = {
        {"office", {}},
        {"<none>", {}},
        // One "." for the form's byte of the letter, one for each UTF-8 byte.
        {"Wien-S\xc3\xbc"
         "d",
            {"F:\\s\\Wien-S.d.kvw", "F:\\s\\Wien-S..d.kvw"}},
        // Three dots are "..": that older version kept no file for it.
        {"\xe6\x9d\xb1", {"F:\\s\\..kvw"}},
        {"a*b?c", {"F:\\s\\a.b.c.kvw"}},
        {"C:\\x\\a:b*", {"C:\\x\\a%b..kvw"}},
        {"Wien-S\xfc"
         "d",
            {"F:\\s\\Wien-S.d.kvw"}},
        // Where the old form would climb out: nothing.
        {"\xc3\xa9\xc3\xa9\\x", {}},
        // The device the whole name is was a plain file in the old form.
        {"lpt\xc2\xb9", {"F:\\s\\lpt..kvw", "F:\\s\\lpt...kvw"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.session);
        vector<string> old = oldSessionFileNames("F:\\s", c.session, "a");
        std::vector<std::string> got;
        for (string const& file : old)
            got.push_back(file.c_str());
        EXPECT_EQ(got, c.old);
    }

    static std::set<std::string> present;
    auto exists = [](string const& file) { return present.count(file.c_str()) != 0; };
    char const* session = "Wien-S\xc3\xbc"
                          "d";
    EXPECT_STREQ(sessionFileToOpen("F:\\s", session, "a", exists).c_str(),
        "F:\\s\\Wien-S\xc3\xbc"
        "d.kvw");
    present = {"F:\\s\\Wien-S..d.kvw"};
    EXPECT_STREQ(sessionFileToOpen("F:\\s", session, "a", exists).c_str(), "F:\\s\\Wien-S..d.kvw");
    present.insert("F:\\s\\Wien-S.d.kvw");
    EXPECT_STREQ(sessionFileToOpen("F:\\s", session, "a", exists).c_str(), "F:\\s\\Wien-S.d.kvw");
    present.insert("F:\\s\\Wien-S\xc3\xbc"
                   "d.kvw");
    EXPECT_STREQ(sessionFileToOpen("F:\\s", session, "a", exists).c_str(),
        "F:\\s\\Wien-S\xc3\xbc"
        "d.kvw");
    // A name refused now still opens the file it had.
    present = {"F:\\s\\a.b.kvw"};
    EXPECT_STREQ(sessionFileToOpen("F:\\s", "a?b", "a", exists).c_str(), "F:\\s\\a.b.kvw");
    present.clear();
    EXPECT_STREQ(sessionFileToOpen("F:\\s", "a?b", "a", exists).c_str(), "");
}

}  // namespace
