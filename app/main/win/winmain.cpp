// The program's entry point: prepares the process, runs the self-update
// forms, turns the command line (or a session handed over on standard
// input) into the parameter message, and starts the session or the connect
// window. The message loop then runs for the rest of the process's life.
#include <windows.h>

#include <shellapi.h>

#include <stdlib.h>

#include <string>

#include "app/cache.h"
#include "app/connect/instances.h"
#include "app/connect/login.h"
#include "app/connect/loginform.h"
#include "app/devicetools/filetransfer.h"
#include "app/main/win/seams.h"
#include "app/win/datafolder.h"
#include "app/sessionstart/win/handoff.h"
#include "app/sessionstart/params.h"
#include "app/sessionstart/start.h"
#include "app/startup.h"
#include "core/stream.h"
#include "qaw/platform/systemdll.h"
#include "qaw/widget/msgbox.h"
#include "qaw/window/loop.h"

namespace {

// A file in use by the process that is ending is retried this often, with
// this pause, before the update gives up.
constexpr unsigned kUpdateAttempts = 100;
constexpr DWORD kUpdatePause = 100;

// UTF-8 of a UTF-16 argument; an argument longer than the parser takes
// comes back one byte too long, so that the parser rejects it.
string argumentText(wchar_t const* text)
{
    char buffer[kMaxArgumentBytes + 2];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0)
        return string(kMaxArgumentBytes + 1, '?');
    return string(buffer);
}

bool existingFile(string const& argument, string& fullPath)
{
    wchar_t wide[kMaxArgumentBytes + 1];
    if (MultiByteToWideChar(CP_UTF8, 0, argument.c_str(), -1, wide, kMaxArgumentBytes + 1) <= 0)
        return false;
    HANDLE file = CreateFileW(wide, 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    wchar_t full[261];
    DWORD n = GetFullPathNameW(wide, 261, full, nullptr);
    CloseHandle(file);
    fullPath = string();
    if (n > 0 && n < 261)
        fullPath = argumentText(full);
    return true;
}

// "\c <target>": the running executable copied over target, then target
// started with "\d <this executable>".
void copyOverTarget(string const& target)
{
    wchar_t self[261];
    DWORD length = GetModuleFileNameW(nullptr, self, 261);
    if (length == 0 || length >= 261) {
        logStream << "ERROR: could get path to myself" << endl;
        return;
    }
    std::wstring targetPath = widen(target);
    HANDLE source = CreateFileW(self, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (source == INVALID_HANDLE_VALUE) {
        logStream << "ERROR: could not open myself" << endl;
    } else {
        HANDLE copy = INVALID_HANDLE_VALUE;
        for (unsigned attempt = 0; attempt < kUpdateAttempts; ++attempt) {
            copy =
                CreateFileW(targetPath.c_str(), FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE,
                    0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, source);
            if (copy != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION)
                break;
            Sleep(kUpdatePause);
        }
        if (copy == INVALID_HANDLE_VALUE) {
            logStream << "ERROR: could not overwrite executable" << endl;
        } else {
            char block[4096];
            DWORD got = 0, put = 0;
            while (ReadFile(source, block, sizeof block, &got, nullptr) && got > 0 &&
                WriteFile(copy, block, got, &put, nullptr) && put == got) {}
            CloseHandle(copy);
        }
        CloseHandle(source);
    }
    std::wstring commandLine = L"korvel \\d ";
    commandLine += self;
    STARTUPINFOW startup;
    GetStartupInfoW(&startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(targetPath.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
            &startup, &process)) {
        logStream << "ERROR: failed to start updated version" << endl;
        return;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// "\d <target>": the old executable deleted once its process has ended.
void deleteOld(string const& target)
{
    std::wstring path = widen(target);
    for (unsigned attempt = 0; attempt < kUpdateAttempts; ++attempt) {
        if (DeleteFileW(path.c_str()))
            return;
        DWORD code = GetLastError();
        logStream << "error=" << unsigned(code) << endl;
        if (code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED)
            return;
        Sleep(kUpdatePause);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR rawCommandLine, int)
{
    // Before anything can load a DLL: see systemdll.h.
    restrictDllSearch();
    srand(GetTickCount());
    interInstanceMessage();

    bool skipArguments = false;
    string target;
    switch (selfUpdateForm(rawCommandLine, target)) {
    case SelfUpdateForm::copy:
        copyOverTarget(target);
        return 0;
    case SelfUpdateForm::remove:
        deleteOld(target);
        skipArguments = true;
        break;
    case SelfUpdateForm::none:
        break;
    }

    // The one start-up of the program's services, Windows Sockets among them.
    installProgramSeams();

    zq::message params;
    if (!skipArguments) {
        int count = 0;
        wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
        vector<string> arguments;
        for (int i = 1; list && i < count; ++i)
            arguments.push_back(argumentText(list[i]));
        if (list)
            LocalFree(list);
        CommandLineSeams seams = {existingFile, readHandOff};
        CommandLine line = parseCommandLine(arguments, seams);
        if (line.exit) {
            logStream.flush();
            errorStream.flush();
            ExitProcess(UINT(line.exitCode));
        }
        params = line.params;
    }

    // What a download of an earlier process left when that process ended
    // mid-way (shut down, killed).
    files::sweepTemporaryFolders();
    bool started = false;
    if (params.has(sessionparam::kLink)) {
        started = startSession(params, nullptr, nullptr, nullptr);
        if (!started) {
            // The link is gone: the connect window shows why, filled from
            // the session, and waits for the user.
            for (zq::message_id id : {sessionparam::kLink, sessionparam::kProxyState})
                params.erase(id);
            params.erase(sessionparam::kDescriptorList);
            params.erase(sessionparam::kSkin);
            params.erase(sessionparam::kLegacy);
            setStartError("Could not start plugins");
        }
    }
    // Downloads the lost link cut short in the process before: named once,
    // here, and not handed on to the sessions after.
    string unfinished = params.get(sessionparam::kUnfinished);
    params.erase(sessionparam::kUnfinished);
    if (!started) {
        cleanCache(false);
        if (!openConnectWindow(params))
            return 1;
    }
    if (!unfinished.empty())
        showMessageBox(files::kDownloadCutTitle,
            "The link to the device was lost before these downloads were whole: " + unfinished +
                ". Their partial files were removed.",
            nullptr);
    for (;;)
        pumpMessage();
}
