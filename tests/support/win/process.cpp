// The helper processes under Windows (the native ones are in
// tests/support/process.cpp).
#include "tests/support/process.h"

#include <windows.h>

std::string executableFolder()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/") + 1);
}

// Straight CreateProcess with a pipe: going through cmd.exe (as _popen does)
// adds a shell that Wine sometimes fails to start under load.
HelperRun runHelper(const std::string& name, const std::string& args)
{
    HelperRun run;
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0))
        return run;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    std::string exe = executableFolder() + "helper_" + name + ".exe";
    std::string cmd = "\"" + exe + "\" " + args;
    PROCESS_INFORMATION pi = {};
    // Wine now and then fails to start a process on a loaded machine: a
    // start is tried a few times, and a last failure says why.
    BOOL started = FALSE;
    DWORD error = 0;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt)
            Sleep(200);
        started =
            CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
        error = started ? 0 : GetLastError();
    }
    CloseHandle(writeEnd);
    if (!started) {
        // Read before CloseHandle could overwrite it.
        run.output = "CreateProcess failed: " + std::to_string(error);
        CloseHandle(readEnd);
        return run;
    }
    char buf[4096];
    DWORD n;
    while (ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n > 0)
        run.output.append(buf, n);
    CloseHandle(readEnd);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    run.exitCode = int(code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return run;
}
