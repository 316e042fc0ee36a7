// What core takes from the operating system, gathered in one place: this
// header and core/platform.cpp are core's only files that tell Windows from
// the other systems.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
// winerror.h defines ERROR_BUSY and ERROR_TIMEOUT as macros, which would
// rewrite the message error codes of the same names: it is pulled in once
// here, and its guard keeps a later include from defining them again.
#include <winerror.h>
#undef ERROR_BUSY
#undef ERROR_TIMEOUT
#endif

// Usable size of a heap block of malloc; 0 for null.
size_t platformBlockSize(void const* p);

// Reports through the C runtime's assertion routine and ends the process.
[[noreturn]] void platformAssertFail(
    char const* expression, char const* file, unsigned line, char const* function);

// On Windows a write to address 0, which the crash filter reports; elsewhere
// (no crash filter) a short notice on the log. Returns only elsewhere.
void platformCrash();

// The process's standard output or standard error handle, and a write of
// all n bytes to it.
intptr_t platformStandardHandle(bool error);
bool platformConsoleWrite(intptr_t handle, void const* data, size_t n);

// Files by descriptor, binary; flags are the O_ flags of <fcntl.h>. Results
// as read, write, close and lseek give them.
int platformOpen(char const* path, int flags);
long platformRead(int fd, void* data, unsigned n);
long platformWrite(int fd, void const* data, unsigned n);
int platformClose(int fd);
int64_t platformSeek(int fd, int64_t offset, int whence);
// 0 when the file was removed.
int platformRemove(char const* path);
// Calls each with the name and last write time of every entry of the folder
// but "." and ".."; false when the folder cannot be read. Times only compare
// with each other.
typedef void (*EachNameFn)(char const* name, int64_t written, void* context);
bool platformEachName(char const* folder, EachNameFn each, void* context);
