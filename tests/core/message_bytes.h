// A message's flat form as plain bytes and back, for the message tests.
#pragma once

#include <vector>

#include "core/message.h"

inline std::vector<unsigned char> flat(zq::message const& m)
{
    vector<unsigned char> v;
    m.flattenToVector(v);
    return std::vector<unsigned char>(v.begin(), v.end());
}

inline bool read(zq::message& m, std::vector<unsigned char> const& in, int mode = 0)
{
    return m.unflatten(in.data(), unsigned(in.size()), mode);
}
