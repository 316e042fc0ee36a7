/*
 * Turns an unhandled exception into a short text: its code, address, module and offset, then the
 * registers on x86 and x64. crashFilter lets the first caller through, has describe fill a Report
 * on the stack, and hands the text to the log and then to the crash link. Text past the end of the
 * buffer is dropped.
 */
#include "app/crash.h"

#include <windows.h>

#include <cstring>

#include "api/connection/win/crashlink.h"
#include "core/stream.h"

namespace {

// Goes from 0 to 1 at the first exception and is not set back, so at most one report is built in
// the life of the process.
volatile LONG filtering = 0;

// The report is built in a fixed buffer: the heap may be what failed.
struct Report {
    char text[1024];
    size_t n = 0;

    // No terminating zero is stored, so whoever reads text must go by n.
    void add(const char* s)
    {
        while (*s && n < sizeof text)
            text[n++] = *s++;
    }
    // Fills buf from the right, lowest four bits first: 0xC5 in 4 digits gives "00C5". digits may
    // be at most 16, since buf keeps one place for the zero.
    void addHex(uint64_t v, int digits)
    {
        char buf[17];
        for (int i = digits - 1; i >= 0; --i) {
            buf[i] = "0123456789ABCDEF"[v & 15];
            v >>= 4;
        }
        buf[digits] = 0;
        add(buf);
    }
    void addAddress(uint64_t v)
    {
        add("0x");
        addHex(v, int(sizeof(void*) * 2));
    }
    void addRegister(const char* name, uint64_t v)
    {
        add(name);
        add("=");
        addHex(v, int(sizeof(void*) * 2));
    }
};

void describe(Report& r, EXCEPTION_POINTERS* info)
{
    // Without a record the line is still written, with code and address 0.
    EXCEPTION_RECORD* e = info ? info->ExceptionRecord : nullptr;
    r.add("Crash: exception ");
    r.addHex(e ? e->ExceptionCode : 0, 8);
    r.add(" at ");
    r.addAddress(e ? uint64_t(reinterpret_cast<uintptr_t>(e->ExceptionAddress)) : 0);
    if (e) {
        HMODULE module = nullptr;
        char path[MAX_PATH];
        // The address, not a name, picks the module, and its reference count stays as it was, so
        // there is no handle to free.
        if (GetModuleHandleExA(
                GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                static_cast<LPCSTR>(e->ExceptionAddress), &module) &&
            GetModuleFileNameA(module, path, sizeof path)) {
            // Some Windows versions leave a path that was cut to the buffer without its zero,
            // which strrchr needs.
            path[sizeof path - 1] = 0;
            const char* name = strrchr(path, '\\');
            r.add(" (");
            r.add(name ? name + 1 : path);
            r.add("+");
            // The offset stays the same wherever the module was loaded: a fault at 0x401234 in a
            // module at 0x400000 gives 1234 after the zeros.
            r.addAddress(uint64_t(
                reinterpret_cast<uintptr_t>(e->ExceptionAddress) - reinterpret_cast<uintptr_t>(module)));
            r.add(")");
        }
        // For this code the system passes the kind of access first and the address touched second;
        // the count is checked before either is read.
        if (e->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && e->NumberParameters >= 2) {
            ULONG_PTR kind = e->ExceptionInformation[0];
            r.add(kind == 0 ? " reading " : kind == 1 ? " writing " : " executing ");
            r.addAddress(uint64_t(e->ExceptionInformation[1]));
        }
    }
    r.add("\n");
    CONTEXT* c = info ? info->ContextRecord : nullptr;
    if (c) {
#if defined(_M_X64) || defined(__x86_64__)
        r.addRegister("RAX", c->Rax);
        r.add(" ");
        r.addRegister("RBX", c->Rbx);
        r.add(" ");
        r.addRegister("RCX", c->Rcx);
        r.add(" ");
        r.addRegister("RDX", c->Rdx);
        r.add("\n");
        r.addRegister("RSI", c->Rsi);
        r.add(" ");
        r.addRegister("RDI", c->Rdi);
        r.add(" ");
        r.addRegister("RBP", c->Rbp);
        r.add(" ");
        r.addRegister("RSP", c->Rsp);
        r.add("\n");
        r.addRegister("R8 ", c->R8);
        r.add(" ");
        r.addRegister("R9 ", c->R9);
        r.add(" ");
        r.addRegister("R10", c->R10);
        r.add(" ");
        r.addRegister("R11", c->R11);
        r.add("\n");
        r.addRegister("R12", c->R12);
        r.add(" ");
        r.addRegister("R13", c->R13);
        r.add(" ");
        r.addRegister("R14", c->R14);
        r.add(" ");
        r.addRegister("R15", c->R15);
        r.add("\n");
        r.addRegister("RIP", c->Rip);
        r.add(" ");
        r.addRegister("EFL", c->EFlags);
        r.add("\n");
#elif defined(_M_IX86) || defined(__i386__)
        r.addRegister("EAX", c->Eax);
        r.add(" ");
        r.addRegister("EBX", c->Ebx);
        r.add(" ");
        r.addRegister("ECX", c->Ecx);
        r.add(" ");
        r.addRegister("EDX", c->Edx);
        r.add("\n");
        r.addRegister("ESI", c->Esi);
        r.add(" ");
        r.addRegister("EDI", c->Edi);
        r.add(" ");
        r.addRegister("EBP", c->Ebp);
        r.add(" ");
        r.addRegister("ESP", c->Esp);
        r.add("\n");
        r.addRegister("EIP", c->Eip);
        r.add(" ");
        r.addRegister("EFL", c->EFlags);
        r.add("\n");
#endif
    }
}

}  // namespace

long __stdcall crashFilter(_EXCEPTION_POINTERS* info)
{
    // A fault inside the report itself ends the process without a second one.
    if (InterlockedExchange(&filtering, 1) != 0)
        return EXCEPTION_EXECUTE_HANDLER;
    Report r;
    describe(r, info);
    logStream.write(r.text, r.n);
    // Flushed before the next call, so that a fault in that call finds the text already handed on.
    logStream.flush();
    writeCrashFrames(r.text, r.n);
    return EXCEPTION_EXECUTE_HANDLER;
}
