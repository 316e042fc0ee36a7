/*
 * Judges whether a text can be a file name on Windows and says in words what is wrong with it. The
 * first failure is the answer: emptiness, length and folder names are tested before the walk over
 * the characters, the ending and the device names after it. An empty answer means no objection,
 * which is what the yes-or-no form tests.
 */
#include "core/filename.h"

#include <string.h>

#include "core/visibletext.h"

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The word has to be in lower case, as only the text is folded, and only its ASCII letters.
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
    // The length test comes first, so that three letters and a byte after them can be read.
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
    // Only the part before the first dot counts, less its trailing blanks: "NUL .tar.gz" is cut to
    // "NUL" and matches.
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

uint32_t utf16Length(string const& text)
{
    uint32_t units = 0;
    for (uint32_t i = 0; i < text.size();) {
        uint32_t code = static_cast<unsigned char>(text[i]), length = 1;
        if (code >= 0x80 && (length = utf8Sequence(text.c_str() + i, text.size() - i, code)) == 0) {
            // A malformed byte counts as one replacement character, one unit, and the walk moves
            // on by a single byte.
            length = 1;
            code = 0xFFFD;
        }
        // A code above 0xFFFF takes a surrogate pair: "a" and a four-byte emoji make 3 units.
        units += code > 0xFFFF ? 2 : 1;
        i += length;
    }
    return units;
}

string fileNameProblem(string const& name)
{
    if (name.empty())
        return "is empty";
    // Each UTF-16 unit takes at most three bytes: past that many, the name
    // is too long whatever it holds, and is not walked.
    if (name.size() > 3 * kMaxFileName || utf16Length(name) > kMaxFileName)
        return "is longer than Windows allows (" + toDecimal(kMaxFileName) + " UTF-16 units)";
    if (name == "." || name == "..")
        return "stands for a folder";
    for (uint32_t i = 0; i < name.size();) {
        unsigned char u = static_cast<unsigned char>(name[i]);
        uint32_t code = u, length = 1;
        if (u >= 0x80 && (length = utf8Sequence(name.c_str() + i, name.size() - i, code)) == 0)
            return "is no UTF-8 text";
        // Has to precede the strchr below, which would also match a zero byte, as the end of its
        // list.
        if (u < 0x20 || u == 0x7F || isControlCode(code))
            return "holds a control character";
        if (u < 0x80 && strchr("/\\:*?\"<>|", u))
            return "holds a character Windows refuses";
        if (lookAt(name.c_str(), name.size(), i, code, length) == Look::hidden)
            return reordersText(code) ? "reorders its text" : "holds an invisible character";
        i += length;
    }
    if (name.back() == '.' || name.back() == ' ')
        return "ends in a dot or a blank";
    if (isDeviceName(name))
        return "is the name of a Windows device";
    return string();
}

bool isPlainFileName(string const& name) { return fileNameProblem(name).empty(); }
