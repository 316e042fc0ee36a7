#include "core/platform.h"

#include <fcntl.h>
#include <stdlib.h>

#include "core/geometry.h"
#include "core/stream.h"

#ifdef _WIN32
#include <assert.h>
#include <io.h>
#include <malloc.h>
#include <sys/stat.h>
#include <wchar.h>

// The few user32 and kernel32 calls core makes, declared here so that core
// stays free of windows.h.
extern "C" {
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(
    void* handle, void const* data, unsigned long n, unsigned long* written, void* overlapped);
__declspec(dllimport) unsigned long __stdcall GetSysColor(int index);
__declspec(dllimport) int __stdcall MultiByteToWideChar(
    unsigned codePage, unsigned long flags, char const* text, int n, wchar_t* wide, int wideChars);
// The find data of FindFirstFileW: attributes, three FILETIMEs (creation,
// access, write), the size in two halves, two reserved words, the long and
// the short name.
struct FindData {
    unsigned long attributes;
    unsigned long times[4];
    unsigned long writtenLow, writtenHigh;
    unsigned long sizeHigh, sizeLow;
    unsigned long reserved[2];
    wchar_t name[260];
    wchar_t shortName[14];
};
__declspec(dllimport) void* __stdcall FindFirstFileW(wchar_t const* pattern, FindData* found);
__declspec(dllimport) int __stdcall FindNextFileW(void* search, FindData* found);
__declspec(dllimport) int __stdcall FindClose(void* search);
__declspec(dllimport) int __stdcall WideCharToMultiByte(unsigned codePage, unsigned long flags,
    wchar_t const* wide, int wideChars, char* text, int n, char const* defaultChar, int* usedDefault);
}

namespace {

// Paths are UTF-8 throughout; the C runtime's narrow calls would read them in
// the ANSI code page. The result is malloc'ed (null on failure); suffix is
// appended as it stands.
wchar_t* widen(char const* path, wchar_t const* suffix = L"")
{
    constexpr unsigned utf8 = 65001;
    int n = MultiByteToWideChar(utf8, 0, path, -1, nullptr, 0);
    if (n <= 0)
        return nullptr;
    size_t extra = wcslen(suffix);
    wchar_t* wide = static_cast<wchar_t*>(malloc((size_t(n) + extra) * sizeof(wchar_t)));
    if (!wide)
        return nullptr;
    MultiByteToWideChar(utf8, 0, path, -1, wide, n);
    wcscat(wide, suffix);
    return wide;
}

}  // namespace

size_t platformBlockSize(void const* p) { return p ? _msize(const_cast<void*>(p)) : 0; }

void platformAssertFail(char const* expression, char const* file, unsigned line, char const*)
{
    _assert(expression, file, line);
    abort();
}

void platformCrash()
{
    // An access violation, so that the crash filter reports it and ends the
    // process; the pointer is volatile so the compiler cannot see the null.
    static int* volatile address0 = nullptr;
    *address0 = 0;
}

intptr_t platformStandardHandle(bool error)
{
    // STD_ERROR_HANDLE and STD_OUTPUT_HANDLE.
    return reinterpret_cast<intptr_t>(GetStdHandle(error ? 0xFFFFFFF4ul : 0xFFFFFFF5ul));
}

bool platformConsoleWrite(intptr_t handle, void const* data, size_t n)
{
    unsigned long written = 0;
    return WriteFile(
               reinterpret_cast<void*>(handle), data, static_cast<unsigned long>(n), &written, nullptr) &&
        written == n;
}

int platformOpen(char const* path, int flags)
{
    wchar_t* wide = widen(path);
    if (!wide)
        return -1;
    int fd = _wopen(wide, flags | _O_BINARY, _S_IREAD | _S_IWRITE);
    free(wide);
    return fd;
}
long platformRead(int fd, void* data, unsigned n) { return _read(fd, data, n); }
long platformWrite(int fd, void const* data, unsigned n) { return _write(fd, data, n); }
int platformClose(int fd) { return _close(fd); }
int64_t platformSeek(int fd, int64_t offset, int whence) { return _lseeki64(fd, offset, whence); }

int platformRemove(char const* path)
{
    wchar_t* wide = widen(path);
    if (!wide)
        return -1;
    int result = _wremove(wide);
    free(wide);
    return result;
}

bool platformEachName(char const* folder, EachNameFn each, void* context)
{
    wchar_t* pattern = widen(folder, L"\\*");
    if (!pattern)
        return false;
    FindData found;
    void* search = FindFirstFileW(pattern, &found);
    free(pattern);
    if (search == reinterpret_cast<void*>(intptr_t(-1)))
        return false;
    do {
        wchar_t const* name = found.name;
        if (wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0)
            continue;
        char text[4 * sizeof found.name / sizeof found.name[0]];
        if (WideCharToMultiByte(65001, 0, name, -1, text, int(sizeof text), nullptr, nullptr) > 0)
            each(text, int64_t(uint64_t(found.writtenHigh) << 32 | found.writtenLow), context);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

SysColor::SysColor(int index) : Color(static_cast<unsigned>(GetSysColor(index))) {}

#else
#undef NDEBUG
#include <assert.h>
#include <dirent.h>
#include <malloc.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

size_t platformBlockSize(void const* p) { return p ? malloc_usable_size(const_cast<void*>(p)) : 0; }

void platformAssertFail(char const* expression, char const* file, unsigned line, char const* function)
{
    __assert_fail(expression, file, line, function);
}

void platformCrash()
{
    // A write to address 0 would only produce a sanitizer report.
    logStream << "Crash: fatal stop" << endl;
}

intptr_t platformStandardHandle(bool error) { return error ? 2 : 1; }

bool platformConsoleWrite(intptr_t handle, void const* data, size_t n)
{
    return ::write(int(handle), data, n) == ssize_t(n);
}

int platformOpen(char const* path, int flags) { return ::open(path, flags, 0644); }
long platformRead(int fd, void* data, unsigned n) { return long(::read(fd, data, n)); }
long platformWrite(int fd, void const* data, unsigned n) { return long(::write(fd, data, n)); }
int platformClose(int fd) { return ::close(fd); }
int64_t platformSeek(int fd, int64_t offset, int whence) { return int64_t(::lseek(fd, offset, whence)); }
int platformRemove(char const* path) { return ::unlink(path); }

bool platformEachName(char const* folder, EachNameFn each, void* context)
{
    DIR* dir = opendir(folder);
    if (!dir)
        return false;
    while (dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat about;
        if (fstatat(dirfd(dir), entry->d_name, &about, 0) == 0)
            each(entry->d_name, int64_t(about.st_mtim.tv_sec) * 1000000000 + about.st_mtim.tv_nsec, context);
    }
    closedir(dir);
    return true;
}

// Without a system to ask: the default colours of Windows for the indexes the
// platform-free code reads, black for the others.
SysColor::SysColor(int index) : Color(0u)
{
    switch (index) {
    case 16:  // COLOR_BTNSHADOW
        value = 0xA0A0A0;
        break;
    case 17:  // COLOR_GRAYTEXT
        value = 0x6D6D6D;
        break;
    case 21:  // COLOR_3DDKSHADOW
        value = 0x696969;
        break;
    }
}
#endif
