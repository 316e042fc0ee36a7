// One object record of a get-all reply, about ten fields: the shape the
// message and session benchmarks move in bulk.
#pragma once
#include <stdio.h>

#include "core/message.h"

inline zq::message objectRecord(unsigned i)
{
    zq::message m;
    char name[32];
    snprintf(name, sizeof name, "ether%u", i);
    m.set(zq::STD_ID, i);
    m.set(zq::STD_DYNAMIC, (i & 1) != 0);
    m.set(zq::STD_DISABLED, false);
    m.set(zq::u32_id(1), 1500u);
    m.set(zq::u32_id(2), i * 7919u);
    m.set(zq::u32_id(3), 3u);
    m.set(zq::string_id(4), string(name));
    m.set(zq::string_id(5), string("interface comment"));
    m.set(zq::raw_id(6), zq::bytes {0x00, 0x0c, 0x42, 0x12, 0x34, static_cast<unsigned char>(i)});
    m.set(zq::u64_id(7), 123456789012ull * i);
    m.set(zq::u32_array_id(8), vector<unsigned> {i, i + 1});
    return m;
}
