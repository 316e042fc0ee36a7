// Answers test_visibletext_oracle.py: for every code point (surrogates
// aside), how it looks alone and whether a joiner, selector or tag beside it
// is needed there, as runs of code points with the same answers:
//   "first last A B C D E F G H I" (hex code points, then digits)
// A: the character alone; the others: the joiner, selector or tag in that
// place (X is the code point, beh an Arabic letter that joins both ways,
// g and b the tags U+E0067 and U+E0062, cancel U+E007F); each 0 plain, 1
// alike, 2 hidden:
// B: X ZWJ   C: X ZWNJ beh   D: beh ZWNJ X   E: beh X ZWNJ beh
// F: X ZWJ U+1F600   G: X U+FE0F   H: X g b cancel, at g   I: the same at
// cancel
//
// With "--texts" it judges the texts of its input instead, one a line: the
// index of the character to judge, then the text's code points, all hex;
// it answers a digit a line.
#include "core/visibletext.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "tests/support/utf8.h"

namespace {

// How the character at byte `at` of the text looks there.
int look(std::string const& text, size_t at)
{
    uint32_t code = 0;
    uint32_t length = utf8Sequence(text.data() + at, uint32_t(text.size() - at), code);
    if (!length) {
        length = 1;
        code = static_cast<unsigned char>(text[at]);
    }
    return int(lookAt(text.data(), uint32_t(text.size()), uint32_t(at), code, length));
}

int lookBetween(std::string const& before, char32_t joiner, std::string const& after)
{
    return look(before + utf8(joiner) + after, before.size());
}

int judgeTexts()
{
    char line[4096];
    while (fgets(line, sizeof line, stdin)) {
        char* end = line;
        unsigned long index = strtoul(line, &end, 16);
        if (end == line)
            continue;
        std::string text;
        size_t judged = 0;
        for (unsigned long i = 0;; ++i) {
            char* p = end;
            unsigned long code = strtoul(p, &end, 16);
            if (end == p)
                break;
            if (i == index)
                judged = text.size();
            text += utf8(char32_t(code));
        }
        printf("%d\n", look(text, judged));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "--texts") == 0)
        return judgeTexts();
    std::string const beh = utf8(0x0628), smile = utf8(0x1F600);
    std::string const tags = utf8(0xE0067) + utf8(0xE0062) + utf8(0xE007F);
    std::string last;
    uint32_t first = 0, previous = 0;
    for (uint32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        std::string x = utf8(c);
        char answer[32];
        snprintf(answer, sizeof answer, "%d %d %d %d %d %d %d %d %d", look(x, 0), lookBetween(x, 0x200D, ""),
            lookBetween(x, 0x200C, beh), lookBetween(beh, 0x200C, x), lookBetween(beh + x, 0x200C, beh),
            lookBetween(x, 0x200D, smile), lookBetween(x, 0xFE0F, ""), look(x + tags, x.size()),
            look(x + tags, x.size() + 8));
        if (answer != last) {
            if (!last.empty())
                printf("%X %X %s\n", unsigned(first), unsigned(previous), last.c_str());
            last = answer;
            first = c;
        }
        previous = c;
    }
    printf("%X %X %s\n", unsigned(first), unsigned(previous), last.c_str());
    return 0;
}
