// Reads lines "<pattern hex> <text hex>" (either may be "-" for empty) and
// answers each with "match 0|1" or "error <offset> <reason>", for the
// comparison with Python's re in test_regex_oracle.py.
#include "core/regex.h"

#include <stdio.h>
#include <string.h>

#include <string>

static bool unhex(const char* s, std::string& out)
{
    out.clear();
    if (strcmp(s, "-") == 0)
        return true;
    size_t n = strlen(s);
    if (n % 2)
        return false;
    for (size_t i = 0; i < n; i += 2) {
        unsigned v;
        if (sscanf(s + i, "%2x", &v) != 1)
            return false;
        out.push_back(char(v));
    }
    return true;
}

int main()
{
    static char line[1 << 16];
    static char pat[1 << 15], txt[1 << 15];
    std::string pattern, text;
    while (fgets(line, sizeof line, stdin)) {
        if (sscanf(line, "%32767s %32767s", pat, txt) != 2 || !unhex(pat, pattern) || !unhex(txt, text)) {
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
