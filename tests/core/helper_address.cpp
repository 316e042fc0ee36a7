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

namespace {

bool unhex(const char* s, std::string& out)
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

void printBytes(const unsigned char* b, int n)
{
    for (int i = 0; i < n; ++i)
        printf("%02x", b[i]);
}

}  // namespace

int main()
{
    static char line[4096], cmd[64], a[2048], b[2048];
    std::string x, y;
    while (fgets(line, sizeof line, stdin)) {
        a[0] = b[0] = 0;
        int got = sscanf(line, "%63s %2047s %2047s", cmd, a, b);
        if (got < 2 || !unhex(a, x) || (got == 3 && !unhex(b, y))) {
            printf("bad input\n");
            continue;
        }
        const uint32_t n = uint32_t(x.size());
        if (strcmp(cmd, "v4") == 0) {
            uint32_t v;
            if (parseIPv4(x.data(), n, v))
                printf("ok %s\n", ipv4ToString(v).c_str());
            else
                printf("fail\n");
        } else if (strcmp(cmd, "v6") == 0) {
            IPv6Address v;
            if (v.parse(x.data(), n)) {
                printf("ok ");
                printBytes(v.bytes, 16);
                printf(" %s %s\n", v.toString().c_str(), v.toString(true).c_str());
            } else {
                printf("fail\n");
            }
        } else if (strcmp(cmd, "v6bytes") == 0 && n == 16) {
            IPv6Address v;
            memcpy(v.bytes, x.data(), 16);
            printf("%s %s\n", v.toString().c_str(), v.toString(true).c_str());
        } else if (strcmp(cmd, "prefix") == 0) {
            IPv6Prefix p;
            if (p.parse(x.data(), n)) {
                printf("ok ");
                printBytes(p.address.bytes, 16);
                printf(" %u %s %s\n", p.length, p.toString().c_str(), p.toString(true).c_str());
            } else {
                printf("fail\n");
            }
        } else if (strcmp(cmd, "includes") == 0 && got == 3) {
            IPv6Prefix p, q;
            if (p.parse(x.data(), n) && q.parse(y.data(), uint32_t(y.size())))
                printf("%d\n", p.includes(q) ? 1 : 0);
            else
                printf("fail\n");
        } else if (strcmp(cmd, "mac") == 0) {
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
