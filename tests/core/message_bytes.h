// A message's flat form as plain bytes and back, and little-endian byte
// builders, for the message tests.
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

inline void le32(std::vector<unsigned char>& out, unsigned v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((unsigned char)(v >> (8 * i)));
}

inline void le16(std::vector<unsigned char>& out, unsigned v)
{
    out.push_back((unsigned char)v);
    out.push_back((unsigned char)(v >> 8));
}

// The u32 keys in the order the writer puts them out (table slot order).
inline std::vector<unsigned> u32SlotOrder(zq::message const& m)
{
    std::vector<unsigned char> in = flat(m);
    std::vector<unsigned> keys;
    size_t i = 2;
    while (i + 4 <= in.size()) {
        unsigned id = in[i] | in[i + 1] << 8 | in[i + 2] << 16 | unsigned(in[i + 3]) << 24;
        i += 4;
        if ((id & zq::TypeMask) == zq::BoolType)
            continue;
        if ((id & zq::TypeMask) != zq::U32Type)
            break;
        keys.push_back(id & ~zq::ShortBit);
        i += (id & zq::ShortBit) ? 1 : 4;
    }
    return keys;
}
