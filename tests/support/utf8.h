#pragma once
// Code points as UTF-8, for tests that write texts from outside with the
// characters they hold named (U"invoice\u202Efdp.exe").
#include <string>

inline std::string utf8(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

inline std::string utf8(std::u32string const& text)
{
    std::string out;
    for (char32_t c : text)
        out += utf8(c);
    return out;
}
