// Reads lines "<pattern hex> <text hex>" (either may be "-" for empty) and
// answers each with "match 0|1" or "error <offset> <reason>", for the
// comparison with Python's re in test_regex_oracle.py.
#include "core/regex.h"

#include <stdio.h>

#include <string>
#include <vector>

#include "tests/support/oracle.h"

int main()
{
    std::string line, pattern, text;
    while (readRequest(line)) {
        const std::vector<std::string> words = splitWords(line);
        if (words.size() < 2 || !unhex(words[0], pattern) || !unhex(words[1], text)) {
            printf("bad input\n");
            continue;
        }
        Regex re;
        const char* why = nullptr;
        const char* at = nullptr;
        if (re.compile(pattern.data(), pattern.data() + pattern.size(), &why, &at) != 0) {
            printf("error %d %s\n", int(at - pattern.data()), why);
        } else {
            printf("match %d\n", re.match(text.data(), text.data() + text.size()));
        }
    }
    fflush(stdout);
    return 0;
}
