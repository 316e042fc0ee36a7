// Reads lines "<columns> <rows> <stream hex>" and answers each with the
// screen the stream leaves: "<cursor column> <cursor row>" and then every row
// in hex (UTF-8, exactly columns cells). test_terminal_oracle.py compares the
// answers with an independent VT102 emulator.
#include "api/terminal/screen.h"

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/support/oracle.h"

namespace {

void putUtf8(std::string& out, uint16_t ch)
{
    if (ch < 0x80) {
        out += char(ch);
    } else if (ch < 0x800) {
        out += char(0xC0 | ch >> 6);
        out += char(0x80 | (ch & 0x3F));
    } else {
        out += char(0xE0 | ch >> 12);
        out += char(0x80 | (ch >> 6 & 0x3F));
        out += char(0x80 | (ch & 0x3F));
    }
}

}  // namespace

int main()
{
    std::string line, stream;
    while (readRequest(line)) {
        const std::vector<std::string> words = splitWords(line);
        if (words.size() < 3 || !unhex(words[2], stream)) {
            printf("bad input\n");
            continue;
        }
        TerminalScreen screen;
        screen.setColumns(atoi(words[0].c_str()));
        screen.setRows(atoi(words[1].c_str()));
        screen.write(stream.data(), uint32_t(stream.size()));
        printf("%d %d", screen.cursorColumn(), screen.cursorRow());
        for (int r = 0; r < screen.rows(); ++r) {
            std::string text;
            for (int c = 0; c < screen.columns(); ++c)
                putUtf8(text, screen.cell(c, r).ch);
            printf(" %s", hexOf(reinterpret_cast<const unsigned char*>(text.data()), text.size()).c_str());
        }
        printf("\n");
    }
    fflush(stdout);
    return 0;
}
