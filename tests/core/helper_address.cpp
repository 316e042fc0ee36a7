// Answers address requests for test_address_oracle.py, one per line. Texts
// travel in hexadecimal ("-" for empty):
//   v4 <text>            -> "ok a.b.c.d" | "fail"
//   v6 <text>            -> "ok <32 hex bytes> <text> <text as IPv4>" | "fail"
//   v6bytes <32 hex>     -> "<text> <text as IPv4>"
//   prefix <text>        -> "ok <32 hex bytes> <length> <text> <text as IPv4>" | "fail"
//   includes <text> <text> -> "1" | "0" | "fail" (both parsed as prefixes)
//   mac <text>           -> "ok <text>" | "fail"
#include "core/address.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/support/oracle.h"

int main()
{
    std::string line, x, y;
    while (readRequest(line)) {
        const std::vector<std::string> words = splitWords(line);
        const bool second = words.size() >= 3;
        if (words.size() < 2 || !unhex(words[1], x) || (second && !unhex(words[2], y))) {
            printf("bad input\n");
            continue;
        }
        const std::string& cmd = words[0];
        const uint32_t n = uint32_t(x.size());
        if (cmd == "v4") {
            uint32_t v;
            if (parseIPv4(x.data(), n, v))
                printf("ok %s\n", ipv4ToString(v).c_str());
            else
                printf("fail\n");
        } else if (cmd == "v6") {
            IPv6Address v;
            if (v.parse(x.data(), n)) {
                printf("ok %s %s %s\n", hexOf(v.bytes, 16).c_str(), v.toString().c_str(),
                    v.toString(true).c_str());
            } else {
                printf("fail\n");
            }
        } else if (cmd == "v6bytes" && n == 16) {
            IPv6Address v;
            memcpy(v.bytes, x.data(), 16);
            printf("%s %s\n", v.toString().c_str(), v.toString(true).c_str());
        } else if (cmd == "prefix") {
            IPv6Prefix p;
            if (p.parse(x.data(), n)) {
                printf("ok %s %u %s %s\n", hexOf(p.address.bytes, 16).c_str(), p.length, p.toString().c_str(),
                    p.toString(true).c_str());
            } else {
                printf("fail\n");
            }
        } else if (cmd == "includes" && second) {
            IPv6Prefix p, q;
            if (p.parse(x.data(), n) && q.parse(y.data(), uint32_t(y.size())))
                printf("%d\n", p.includes(q) ? 1 : 0);
            else
                printf("fail\n");
        } else if (cmd == "mac") {
            MacAddress m;
            if (m.parse(x.data(), n))
                printf("ok %s\n", m.toString().c_str());
            else
                printf("fail\n");
        } else {
            printf("bad input\n");
        }
    }
    fflush(stdout);
    return 0;
}
