// DLLs of the system folder that are not on the system's known list.
//
// Windows looks for a DLL beside the executable first, and anything can sit
// there: the self-update runs the new version from the temporary folder. So
// the program links only DLLs of the known list (see CMakeLists.txt), its
// first act confines every later search to the system folder
// (restrictDllSearch), and the other DLLs it uses are loaded through
// SystemDll, from the system folder, when first needed. Their functions are
// reached through a small typed table per DLL, defined where it is used:
//
//   struct WinInet : SystemDll {
//       WinInet() : SystemDll(L"wininet.dll") {}
//       SYSTEM_FUNCTION(InternetOpenA);
//   };
//   WinInet const* winInet() { static WinInet dll; return dll.loaded() ? &dll : nullptr; }
#pragma once

#include <windows.h>

// The program's first act: a DLL named without a path is looked for in the
// system folder only.
void restrictDllSearch();

// Loads the common controls from the system folder and registers their
// window classes (InitCommonControls).
void initCommonControls();

// A DLL of the system folder and the functions a table names.
class SystemDll {
public:
    // True when the DLL and every function of the table were found.
    bool loaded() const { return !missing; }

protected:
    explicit SystemDll(wchar_t const* name);
    SystemDll(SystemDll const&) = delete;
    SystemDll& operator=(SystemDll const&) = delete;

    template <typename F> F find(char const* name)
    {
        FARPROC f = dll ? GetProcAddress(dll, name) : nullptr;
        missing = missing || !f;
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(f));
    }

private:
    HMODULE dll;
    bool missing;
};

// A member of a table: the function of that name with the type the SDK's
// header gives it.
#define SYSTEM_FUNCTION(name) decltype(&::name) name = find<decltype(&::name)>(#name)
