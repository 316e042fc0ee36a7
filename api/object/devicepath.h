// The handler path of a holder, action, query or setup manager: the
// container's own copy, so a caller's array may go away, and bounded, so an
// unterminated or absurd path from a description cannot run off.
#pragma once

#include "core/string.h"
#include "core/vector.h"

class DevicePath {
public:
    // Copies up to kMaxPathHops hops of path (ended by 0xFFFFFFFF).
    explicit DevicePath(unsigned const* path);
    // The copy, ended by 0xFFFFFFFF.
    unsigned const* get() const { return hops.begin(); }
    // The provider type key: the hops and suffix as 16-bit values.
    string typeKey(unsigned suffix) const;

private:
    vector<unsigned> hops;
};

// Type key suffixes that tell the kinds of container on one path apart.
constexpr unsigned kHolderKeySuffix = 0xFFFF;
constexpr unsigned kActionKeySuffix = 0xFFFE;
constexpr unsigned kQueryKeySuffix = 0xFFFD;
constexpr unsigned kSetupKeySuffix = 0xFFFB;
