// The web address the shell may open for a connect-to text: a neighbour's
// "http://" address comes from the network. Whatever is let through is a
// plain "http://host[:port]/" that reads back to itself.
#include <stddef.h>
#include <stdint.h>

#include "app/connect/loginseams.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    string text(reinterpret_cast<char const*>(data), uint32_t(size));
    string url = plainWebAddress(text);
    if (url.empty())
        return 0;
    check(url.startsWith("http://"));
    check(url[url.size() - 1] == '/');
    for (uint32_t i = 7; i + 1 < url.size(); ++i) {
        char c = url[i];
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
            c == '-' || c == ':' || c == '[' || c == ']';
        check(plain);
    }
    check(plainWebAddress(url) == url);
    return 0;
}
