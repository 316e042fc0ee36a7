// googletest printers for the program's own types (declared beside them).
#include <ostream>

#include "core/string.h"

void PrintTo(const string& s, std::ostream* os)
{
    static const char kHexDigits[] = "0123456789ABCDEF";
    *os << '"';
    for (uint32_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"':
            *os << "\\\"";
            break;
        case '\\':
            *os << "\\\\";
            break;
        case '\n':
            *os << "\\n";
            break;
        case '\r':
            *os << "\\r";
            break;
        case '\t':
            *os << "\\t";
            break;
        default:
            if (c < 0x20 || c >= 0x7F)
                *os << "\\x" << kHexDigits[c >> 4] << kHexDigits[c & 15];
            else
                *os << static_cast<char>(c);
        }
    }
    *os << '"';
}
