#include "app/crash.h"

#include <winsock2.h>
#include <windows.h>

#include <dbghelp.h>
#include <tlhelp32.h>

#include "api/connection/win/crashlink.h"
#include "app/crashtext.h"
#include "app/version.h"
#include "core/stream.h"
#include "qaw/platform/systemdll.h"

namespace {

// The symbol reader, loaded with the filter: a crashed process is no place
// to load a DLL.
struct DbgHelp : SystemDll {
    DbgHelp() : SystemDll(L"dbghelp.dll") {}
    SYSTEM_FUNCTION(SymInitialize);
    SYSTEM_FUNCTION(SymFromAddr);
    SYSTEM_FUNCTION(SymGetLineFromAddr64);
};
DbgHelp* dbgHelp = nullptr;

volatile LONG filtering = 0;

// One part at a time; static buffers, as the heap may be what failed. The
// log gets the whole report; the device its own copy (crash.h).
CrashText report;
CrashText deviceReport;

constexpr unsigned kWord = sizeof(void*);
constexpr unsigned kStackWords = 32;
constexpr unsigned kCodeBytes = 16;
constexpr unsigned kFrames = 32;

// Reads through the kernel: an unmapped address fails instead of faulting a
// second time inside the filter.
bool guardedRead(uintptr_t address, void* out, size_t n)
{
    SIZE_T got = 0;
    return ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<void const*>(address), out, n, &got) &&
        got == n;
}

void sendPart(CrashText const& part) { writeCrashFrames(part.text, part.length); }

// A name as ASCII ('?' for anything else), cut at size - 1 characters.
void asciiName(wchar_t const* name, size_t length, char* out, size_t size)
{
    size_t n = 0;
    for (; n < length && n + 1 < size && name[n]; ++n)
        out[n] = name[n] < 0x80 ? char(name[n]) : '?';
    out[n] = 0;
}

// The program's image: where it lies, and its file name.
CrashImage programImage()
{
    static char name[MAX_PATH];
    static wchar_t path[MAX_PATH];
    HMODULE module = GetModuleHandleW(nullptr);
    uintptr_t base = uintptr_t(module);
    DWORD size = 0;
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS nt;
    if (guardedRead(base, &dos, sizeof dos) && dos.e_magic == IMAGE_DOS_SIGNATURE &&
        guardedRead(base + uintptr_t(dos.e_lfanew), &nt, sizeof nt) && nt.Signature == IMAGE_NT_SIGNATURE)
        size = nt.OptionalHeader.SizeOfImage;
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    DWORD start = n < MAX_PATH ? n : 0;
    while (start > 0 && path[start - 1] != L'\\' && path[start - 1] != L'/')
        --start;
    asciiName(path + start, n < MAX_PATH ? n - start : 0, name, sizeof name);
    return {name, base, size};
}

void logPart()
{
    logStream.write(report.text, report.length);
    logStream.flush();
}

struct Frame {
    uintptr_t pc;
    uintptr_t sp;
    uintptr_t bp;
};

Frame registers(CONTEXT const& c)
{
#if defined(__x86_64__) || defined(_M_X64)
    report.add("rip=");
    report.addWord(c.Rip, kWord);
    report.add(" eflags=");
    report.addHex8(c.EFlags);
    report.add("\n");
    CrashRegister const lines[] = {
        {"rdi", c.Rdi},
        {"rsi", c.Rsi},
        {"rbp", c.Rbp},
        {"rsp", c.Rsp},
        {"rax", c.Rax},
        {"rbx", c.Rbx},
        {"rcx", c.Rcx},
        {"rdx", c.Rdx},
        {"r8", c.R8},
        {"r9", c.R9},
        {"r10", c.R10},
        {"r11", c.R11},
        {"r12", c.R12},
        {"r13", c.R13},
        {"r14", c.R14},
        {"r15", c.R15},
    };
    for (size_t i = 0; i < sizeof lines / sizeof lines[0]; i += 4)
        addRegisterLine(report, lines + i, 4, kWord);
    report.add("\n");
    return {uintptr_t(c.Rip), uintptr_t(c.Rsp), uintptr_t(c.Rbp)};
#else
    report.add("eip=");
    report.addHex8(c.Eip);
    report.add(" eflags=");
    report.addHex8(c.EFlags);
    report.add("\n");
    CrashRegister const lines[] = {
        {"edi", c.Edi},
        {"esi", c.Esi},
        {"ebp", c.Ebp},
        {"esp", c.Esp},
        {"eax", c.Eax},
        {"ebx", c.Ebx},
        {"ecx", c.Ecx},
        {"edx", c.Edx},
    };
    addRegisterLine(report, lines, 4, kWord);
    addRegisterLine(report, lines + 4, 4, kWord);
    report.add("\n");
    return {uintptr_t(c.Eip), uintptr_t(c.Esp), uintptr_t(c.Ebp)};
#endif
}

void addVersion(CrashText& part)
{
    part.add("korvel version: ");
    part.add(kOwnVersion);
    part.add("\n\n");
}

// The back-trace into both copies: absolute addresses in the log's, offsets
// in the program's image in the device's.
void backtrace(uintptr_t pc, CrashImage const& image)
{
    void* frames[kFrames] = {};
    USHORT n = RtlCaptureStackBackTrace(0, kFrames, frames, nullptr);
    USHORT first = 0;
    for (USHORT i = 0; i < n; ++i) {
        if (uintptr_t(frames[i]) == pc) {
            first = i;
            break;
        }
    }
    HANDLE process = GetCurrentProcess();
    DbgHelp const* symbols = dbgHelp && dbgHelp->loaded() ? dbgHelp : nullptr;
    if (symbols)
        symbols->SymInitialize(process, nullptr, FALSE);
    static ULONG64 symbolSpace[(sizeof(SYMBOL_INFO) + 1024 + 7) / 8];
    report.add("backtrace:\n");
    deviceReport.add("backtrace:\n");
    for (USHORT i = first; i < n && frames[i]; ++i) {
        DWORD64 address = DWORD64(uintptr_t(frames[i]));
        CrashSymbol found = {nullptr, nullptr, 0};
        SYMBOL_INFO* symbol = reinterpret_cast<SYMBOL_INFO*>(symbolSpace);
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = 1024;
        DWORD64 displacement = 0;
        if (symbols && symbols->SymFromAddr(process, address, &displacement, symbol)) {
            symbol->Name[1023] = 0;
            found.name = symbol->Name;
        }
        IMAGEHLP_LINE64 line = {};
        line.SizeOfStruct = sizeof line;
        DWORD column = 0;
        if (symbols && symbols->SymGetLineFromAddr64(process, address, &column, &line) && line.FileName) {
            found.file = line.FileName;
            found.line = line.LineNumber;
        }
        addFrameLine(report, address, found, nullptr, kWord);
        addFrameLine(deviceReport, address, found, &image, kWord);
    }
}

void stack(Frame const& f)
{
    // As many words as the frame spans in bytes, at most 32; the difference
    // wraps when the frame pointer is not one, which also gives 32.
    uintptr_t span = f.bp - f.sp;
    size_t count = span < kStackWords ? size_t(span) : kStackWords;
    uint64_t words[kStackWords];
    size_t read = 0;
    for (; read < count; ++read) {
        uintptr_t word = 0;
        if (!guardedRead(f.sp + read * kWord, &word, sizeof word))
            break;
        words[read] = word;
    }
    report.add("\n\nstack:\n");
    addStackWords(report, words, read, kWord);
    report.add("\n\n");
}

void logError(char const* what) { logStream << what << GetLastError() << endl; }

void modules()
{
    typedef HANDLE(WINAPI * Snapshot)(DWORD, DWORD);
    typedef BOOL(WINAPI * Walk)(HANDLE, MODULEENTRY32W*);
    // Looked up at run time: the report must not depend on their presence.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto lookUp = [kernel](char const* name) {
        return kernel ? reinterpret_cast<void*>(GetProcAddress(kernel, name)) : nullptr;
    };
    Snapshot snapshot = reinterpret_cast<Snapshot>(lookUp("CreateToolhelp32Snapshot"));
    Walk first = reinterpret_cast<Walk>(lookUp("Module32FirstW"));
    Walk next = reinterpret_cast<Walk>(lookUp("Module32NextW"));
    if (!snapshot || !first || !next)
        return;
    logStream << "linked to KERNEL32!" << endl;
    HANDLE h = snapshot(TH32CS_SNAPMODULE, 0);
    if (h == INVALID_HANDLE_VALUE) {
        logError("createToolhelpSnapshot failed ");
        return;
    }
    static MODULEENTRY32W module;
    module.dwSize = sizeof module;
    if (!first(h, &module)) {
        logError("moduleFirst failed ");
        CloseHandle(h);
        return;
    }
    report.add("modules:\n");
    do {
        report.addWord(uintptr_t(module.modBaseAddr), kWord);
        report.add("    ");
        // Module names are ASCII in practice; anything else shows as '?'.
        static char name[MAX_MODULE_NAME32 + 1];
        asciiName(module.szModule, sizeof module.szModule / sizeof module.szModule[0], name, sizeof name);
        report.add(name);
        report.add("\n");
        module.dwSize = sizeof module;
    } while (next(h, &module));
    CloseHandle(h);
    logPart();
}

void code(uintptr_t pc)
{
    report.add("\ncode:\n");
    for (unsigned i = 0; i < kCodeBytes; ++i) {
        unsigned char byte = 0;
        report.addCodeByte(guardedRead(pc + i, &byte, 1) ? int(byte) : -1);
    }
    report.add("\n");
    logPart();
}

}  // namespace

long __stdcall crashFilter(_EXCEPTION_POINTERS* info)
{
    // A fault inside the report itself ends the process without a second one.
    if (InterlockedExchange(&filtering, 1) != 0)
        return EXCEPTION_EXECUTE_HANDLER;
    EXCEPTION_RECORD const* e = info ? info->ExceptionRecord : nullptr;
    CONTEXT const* c = info ? info->ContextRecord : nullptr;

    report.clear();
    deviceReport.clear();
    uint32_t exception = e ? uint32_t(e->ExceptionCode) : 0;
    uintptr_t at = e ? uintptr_t(e->ExceptionAddress) : 0;
    CrashImage image = programImage();
    addExceptionName(report, exception);
    addExceptionName(deviceReport, exception);
    report.add(" at address: ");
    deviceReport.add(" at address: ");
    report.addWord(at, kWord);
    addImageOffset(deviceReport, at, image);
    report.add("\n\n");
    deviceReport.add("\n\n");
    Frame frame = {};
    if (c)
        frame = registers(*c);
    addVersion(report);
    addVersion(deviceReport);
    backtrace(frame.pc, image);

    // The device gets the exception, the version and the back-trace in
    // offsets; registers, stack, modules and code bytes stay in the log.
    writeCrashResync();
    sendPart(deviceReport);
    deviceReport.clear();
    stack(frame);
    logStream << endl;
    logPart();
    report.clear();

    modules();
    report.clear();

    code(frame.pc);
    writeCrashEnd();
    return EXCEPTION_EXECUTE_HANDLER;
}

void installCrashFilter()
{
    if (!dbgHelp)
        dbgHelp = new DbgHelp;
    SetUnhandledExceptionFilter(crashFilter);
}
