// Answers convertor requests for test_convert_oracle.py, one per line. Texts
// travel in hexadecimal ("-" for empty):
//   date <seconds>        -> the date text with its time
//   parsedate <text>      -> "ok <seconds>" | "fail"   (date, optional time)
//   bytes <n>             -> "<bytes2string>|<kibibytesText>|<bytes64Text>"
//   v4 <text>             -> "ok a.b.c.d" | "fail"     (dotted, any base)
//   fixed <value> <div>   -> the fixed-point text
//   duration <text> <unit> -> "ok <count>" | "fail"
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "core/address.h"
#include "core/convert/address.h"
#include "core/convert/numtext.h"
#include "core/convert/time.h"
#include "tests/support/oracle.h"

int main()
{
    std::string line, x;
    while (readRequest(line)) {
        const std::vector<std::string> words = splitWords(line);
        if (words.size() < 2) {
            printf("bad input\n");
            continue;
        }
        const std::string& cmd = words[0];
        const unsigned long long n = strtoull(words[1].c_str(), nullptr, 10);
        if (cmd == "date") {
            printf("%s\n", formatDate(uint32_t(n), true).c_str());
        } else if (cmd == "bytes") {
            printf("%s|%s|%s\n", bytes2string(uint32_t(n)).c_str(), kibibytesText(uint32_t(n)).c_str(),
                bytes64Text(n).c_str());
        } else if (cmd == "fixed" && words.size() == 3) {
            printf("%s\n",
                fixedPointText(int32_t(strtoll(words[1].c_str(), nullptr, 10)),
                    uint32_t(strtoul(words[2].c_str(), nullptr, 10)))
                    .c_str());
        } else if (!unhex(words[1], x)) {
            printf("bad input\n");
        } else if (cmd == "parsedate") {
            uint32_t d, t;
            if (parseDateTime(string(x.data(), uint32_t(x.size())), d, t))
                printf("ok %llu\n", (unsigned long long)d + t);
            else
                printf("fail\n");
        } else if (cmd == "v4") {
            uint32_t v;
            if (parseDottedIPv4(string(x.data(), uint32_t(x.size())), v))
                printf("ok %s\n", ipv4ToString(v).c_str());
            else
                printf("fail\n");
        } else if (cmd == "duration" && words.size() == 3) {
            uint32_t v;
            if (parseDuration(string(x.data(), uint32_t(x.size())), v,
                    uint32_t(strtoul(words[2].c_str(), nullptr, 10))))
                printf("ok %u\n", v);
            else
                printf("fail\n");
        } else {
            printf("bad input\n");
        }
        fflush(stdout);
    }
    return 0;
}
