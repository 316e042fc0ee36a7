// Drives the self-updater against an update server and prints what happens,
// one line each: "status TEXT" for every status change, "newer 0|1",
// "changelog TEXT", "reply OK|ERROR TEXT", "check PATH", "start PROGRAM|LINE",
// "left yes|no" (the downloaded file after a refused check or version).
// Usage: helper_updater BASE_URL MODE, MODE one of
//   check        subscribe and wait for the verdict
//   early        upgrade command before the latest version is known, signer accepted
//   reject       as early, signer refused
//   late         upgrade command after the verdict, signer accepted
//   pinned THUMB early, with the program's own signer check and THUMB (hex)
//                as the pin the start-up installs
// Exits with 0 when the run came to its end, 1 when it never did (no verdict
// in time), 2 on a usage error.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/win/datafolder.h"
#include "app/local/win/updater.h"
#include "app/main/win/seams.h"
#include "core/settingsfile.h"
#include "qaw/persist/settings.h"
#include "tests/app/win/service_client.h"

namespace {

std::string lastStatus;
std::string checkedPath;
bool started = false;
bool accept = true;

bool fakeCheck(string const& path, HANDLE file)
{
    checkedPath = path.c_str();
    // The file is held open: nobody may write it while it is checked.
    HANDLE w = CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, 0, nullptr);
    std::printf("check %s writable=%s\n", path.c_str(), w == INVALID_HANDLE_VALUE ? "no" : "yes");
    if (w != INVALID_HANDLE_VALUE)
        CloseHandle(w);
    return accept && file != INVALID_HANDLE_VALUE;
}

bool fakeStart(string const& program, string const& line)
{
    std::printf("start %s|%s\n", program.c_str(), line.c_str());
    started = true;
    checkedPath = program.c_str();
    return true;
}

// The program's own check records no path: its downloads go to a
// temporary folder of this run's own, where a refused file is looked for.
std::wstring privateTemp;

bool usePrivateTemp()
{
    wchar_t folder[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (!n || n > MAX_PATH)
        return false;
    privateTemp = std::wstring(folder) + L"korvel-updater-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    return CreateDirectoryW(privateTemp.c_str(), nullptr) &&
        SetEnvironmentVariableW(L"TMP", privateTemp.c_str()) &&
        SetEnvironmentVariableW(L"TEMP", privateTemp.c_str());
}

// The updater's downloads ("kvx" files) in the private folder.
unsigned updateFilesInTemp()
{
    std::wstring pattern = privateTemp + L"kvx*.tmp";
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    unsigned count = 0;
    do
        ++count;
    while (FindNextFileW(h, &found));
    FindClose(h);
    return count;
}

bool final(std::string const& s)
{
    return s.rfind("There ", 0) == 0 || s.rfind("failed: ", 0) == 0 || s.rfind("ERROR: ", 0) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    installProgramSeams();
    if (argc < 3)
        return 2;
    std::string mode = argv[2];
    clearSettings();
    getSettings(0, nullptr, 0)->set(string("updateurl"), packData(string(argv[1])));
    accept = mode != "reject";
    ProgramServices& services = programServices();
    services.updateSignerCheck = fakeCheck;
    if (mode == "pinned") {
        if (argc < 4 || strlen(argv[3]) != 64)
            return 2;
        services.updateSigner = argv[3];
        services.updateSignerCheck = checkUpdateSigner;
        if (!usePrivateTemp())
            return 2;
        mode = "reject";  // ends at the start or at the refusal
    }
    services.updateStarter = fakeStart;
    applyProgramServices();

    bool (*own)(string const&, HANDLE) = checkUpdateSigner;
    bool ownCheck = services.updateSignerCheck == own;
    Reference<Updater> updater = new Updater;
    ServiceClient client;
    // Every status the subscribers were told of, in order.
    size_t seen = 0;
    auto watch = [&] {
        std::vector<zq::message> objs = client.notifiedObjects();
        for (; seen < objs.size(); ++seen) {
            if (!objs[seen].has(upd::Status))
                continue;
            std::string s = objs[seen].get(upd::Status).c_str();
            if (s != lastStatus) {
                lastStatus = s;
                std::printf("status %s\n", s.c_str());
            }
        }
    };
    client.subscribe(kUpdaterId);
    if (mode == "early" || mode == "reject") {
        zq::message r = client.request(kUpdaterId, 1);
        std::printf("reply %s\n", isError(r, nullptr, nullptr) ? "ERROR" : "OK");
    }
    bool done = pumpUntil(
        [&] {
            watch();
            if (mode == "early" || mode == "reject")
                return lastStatus.rfind("ERROR: ", 0) == 0 || started;
            return final(lastStatus);
        },
        60000, 5);
    if (mode == "late" && done) {
        zq::message r = client.request(kUpdaterId, 1);
        string text;
        bool failed = isError(r, nullptr, &text);
        std::printf("reply %s %s\n", failed ? "ERROR" : "OK", text.c_str());
        if (!failed)
            done = pumpUntil(
                [&] {
                    watch();
                    return started || lastStatus.rfind("failed: ", 0) == 0;
                },
                60000, 5);
    }
    zq::message state = updater->getState();
    std::printf("newer %d\n", state.get(upd::Newer, false) ? 1 : 0);
    std::printf("changelog %s\n", state.get(upd::Changelog).c_str());
    if (ownCheck && !started)
        std::printf("left %s\n", updateFilesInTemp() ? "yes" : "no");
    else if (!checkedPath.empty() && !started)
        std::printf("left %s\n",
            GetFileAttributesW(widen(string(checkedPath.c_str())).c_str()) == INVALID_FILE_ATTRIBUTES
                ? "no"
                : "yes");
    client.unsubscribe(kUpdaterId);
    if (started)
        DeleteFileW(widen(string(checkedPath.c_str())).c_str());
    if (!privateTemp.empty())
        RemoveDirectoryW(privateTemp.c_str());
    std::fflush(stdout);
    return done ? 0 : 1;
}
