#include "core/filename.h"

#include <string.h>

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool sameNoCase(char const* text, uint32_t n, char const* word)
{
    if (strlen(word) != n)
        return false;
    for (uint32_t i = 0; i < n; ++i)
        if (lower(text[i]) != word[i])
            return false;
    return true;
}

// The serial ports and printers take a digit, and Windows counts the
// superscripts ¹ ² ³ (UTF-8 C2 B9, C2 B2, C2 B3) among the digits.
bool isPortName(char const* stem, uint32_t n)
{
    if (n < 4 || !(sameNoCase(stem, 3, "com") || sameNoCase(stem, 3, "lpt")))
        return false;
    unsigned char const* tail = reinterpret_cast<unsigned char const*>(stem + 3);
    if (n == 4)
        return tail[0] >= '0' && tail[0] <= '9';
    return n == 5 && tail[0] == 0xC2 && (tail[1] == 0xB9 || tail[1] == 0xB2 || tail[1] == 0xB3);
}

}  // namespace

bool isDeviceName(string const& name)
{
    uint32_t n = name.find('.');
    if (n == string::npos)
        n = name.size();
    while (n > 0 && name[n - 1] == ' ')
        --n;
    static char const* const kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"};
    char const* stem = name.c_str();
    for (char const* device : kDevices)
        if (sameNoCase(stem, n, device))
            return true;
    return isPortName(stem, n);
}

bool isPlainFileName(string const& name)
{
    if (name.empty() || name.size() > kMaxFileName || name == "." || name == "..")
        return false;
    for (uint32_t i = 0; i < name.size();) {
        unsigned char u = static_cast<unsigned char>(name[i]);
        uint32_t code = u, length = 1;
        if (u >= 0x80 && (length = utf8Sequence(name.c_str() + i, name.size() - i, code)) == 0)
            return false;
        if (u < 0x20 || u == 0x7F || isControlCode(code) || isInvisibleFormat(code) ||
            (u < 0x80 && strchr("/\\:*?\"<>|", u)))
            return false;
        i += length;
    }
    if (name.back() == '.' || name.back() == ' ')
        return false;
    return !isDeviceName(name);
}
