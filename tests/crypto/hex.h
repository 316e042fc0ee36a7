#pragma once
// Hex conversions for the crypto tests.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/string.h"
#include "core/vector.h"
#include "tests/support/oracle.h"

// Vectors are typed in by hand: a malformed one stops the run rather than
// quietly becoming other bytes.
inline std::vector<unsigned char> unhex(const std::string& h)
{
    std::string bytes;
    if (!unhex(h, bytes)) {
        fprintf(stderr, "malformed hex: %s\n", h.c_str());
        abort();
    }
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

inline std::string hexOf(const std::vector<unsigned char>& v) { return hexOf(v.data(), v.size()); }
inline std::string hexOf(const vector<unsigned char>& v) { return hexOf(v.data(), v.size()); }
inline std::string hexOf(const string& s)
{
    return hexOf(reinterpret_cast<const unsigned char*>(s.c_str()), s.size());
}

inline vector<unsigned char> bytesOf(const std::vector<unsigned char>& v)
{
    return vector<unsigned char>(v.data(), v.data() + v.size());
}
inline vector<unsigned char> bytesOfHex(const std::string& h) { return bytesOf(unhex(h)); }
inline string stringOfHex(const std::string& h)
{
    std::vector<unsigned char> v = unhex(h);
    return string(reinterpret_cast<const char*>(v.data()), (uint32_t)v.size());
}
