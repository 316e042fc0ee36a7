// Whether a record view reads every field of its record as the message reader
// does: the oracle of the record view's tests and fuzzer.
#pragma once

#include <string.h>

#include "api/packer/recordview.h"
#include "core/message.h"

// Equality here is of encoded bytes, so two messages with the same fields laid out differently
// count as unequal.
inline bool sameBytes(zq::flat_message const& a, zq::flat_message const& b)
{
    // Sizes are compared first so that memcmp stays within both buffers. The empty test keeps a
    // possibly null data() away from memcmp, which must not get a null pointer even for zero
    // bytes.
    return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size()) == 0);
}

// Compares the field of key and, for good measure, the same number under
// every other type.
inline bool viewAgreesOnKey(RecordView const& v, zq::message const& m, unsigned key)
{
    // Keep this list and the switch in step: the switch has no default, so a type listed here
    // without a case would pass uncompared.
    unsigned const types[] = {zq::BoolType, zq::U32Type, zq::U64Type, zq::Addr6Type, zq::StringType,
        zq::MessageType, zq::RawType, zq::BoolArrayType, zq::U32ArrayType, zq::U64ArrayType,
        zq::Addr6ArrayType, zq::StringArrayType, zq::MessageArrayType, zq::RawArrayType};
    for (unsigned type : types) {
        unsigned k = zq::fieldKey(key, type);
        switch (type) {
        case zq::BoolType:
            // Presence and value are compared separately, because a value equal to the default
            // hides a missing field: a stored true and no field at all both read as true here.
            if (v.hasBool(k) != m.hasBool(k) || v.getBool(k, true) != m.getBool(k, true))
                return false;
            break;
        case zq::U32Type:
            // The default is nonzero so that a missing field reads differently from a stored 0: 77
            // against 0.
            if (v.hasU32(k) != m.hasU32(k) || v.getU32(k, 77) != m.getU32(k, 77))
                return false;
            break;
        case zq::U64Type:
            if (v.hasScalar(k) != m.hasScalar(k) || v.getU64(k, 5) != m.getU64(k, 5))
                return false;
            break;
        case zq::Addr6Type:
            if (v.hasScalar(k) != m.hasScalar(k) || !(v.getAddr6(k) == m.getAddr6(k)))
                return false;
            break;
        case zq::StringType:
            if (v.hasScalar(k) != m.hasScalar(k) || !(v.getString(k, "d") == m.getString(k, "d")))
                return false;
            break;
        case zq::MessageType:
            if (v.hasScalar(k) != m.hasScalar(k) || !sameBytes(v.getMessageRef(k), m.getMessage(k)))
                return false;
            break;
        case zq::RawType:
            if (v.hasScalar(k) != m.hasScalar(k) || !(v.getRaw(k) == m.getRaw(k)))
                return false;
            break;
        case zq::BoolArrayType:
            if (v.hasArray(k) != m.hasArray(k) || !(v.getBoolArrayRef(k) == m.getBoolArray(k)))
                return false;
            break;
        case zq::U32ArrayType: {
            // The message's copy is the reference for three readings of the view: the whole array,
            // its count and its single elements.
            vector<unsigned> a = m.getU32Array(k);
            if (v.hasArray(k) != m.hasArray(k) || !(v.getU32ArrayRef(k) == a) ||
                v.countU32Array(k) != a.size())
                return false;
            // The bound is <= on purpose, to step one past the end. With three elements, i runs
            // from 0 to 3 and the last read must give the default 9; with an empty or absent
            // array, i = 0 alone checks that.
            for (unsigned i = 0; i <= a.size(); ++i)
                if (v.getU32Element(k, i, 9) != (i < a.size() ? a[i] : 9u))
                    return false;
            break;
        }
        case zq::U64ArrayType:
            if (v.hasArray(k) != m.hasArray(k) || !(v.getU64ArrayRef(k) == m.getU64Array(k)))
                return false;
            break;
        case zq::Addr6ArrayType:
            if (v.hasArray(k) != m.hasArray(k) || !(v.getAddr6ArrayRef(k) == m.getAddr6Array(k)))
                return false;
            break;
        case zq::StringArrayType:
            if (v.hasArray(k) != m.hasArray(k) || !(v.getStringArrayRef(k) == m.getStringArray(k)))
                return false;
            break;
        case zq::MessageArrayType: {
            vector<zq::flat_message> a = v.getMessageArrayRef(k);
            vector<zq::flat_message> b = m.getMessageArray(k);
            // Equal sizes must be settled before the loop below, which indexes b by the length of
            // a.
            if (v.hasArray(k) != m.hasArray(k) || a.size() != b.size())
                return false;
            for (unsigned i = 0; i < a.size(); ++i)
                if (!sameBytes(a[i], b[i]))
                    return false;
            break;
        }
        case zq::RawArrayType:
            if (v.hasArray(k) != m.hasArray(k) || !(v.getRawArrayRef(k) == m.getRawArray(k)))
                return false;
            break;
        }
    }
    return true;
}

// Every key the record holds, and one it does not.
inline bool viewAgrees(RecordView const& v, zq::message const& m)
{
    // A view with three fields costs 3 x 14 comparisons here and 14 more for the last key, 56 in
    // all; the first disagreement ends the run.
    for (unsigned i = 0; i < v.fieldCount(); ++i)
        if (!viewAgreesOnKey(v, m, v.keyAt(i)))
            return false;
    // An empty record skips the loop, so this call is then the whole check, comparing what both
    // readers return for a key that was not listed.
    return viewAgreesOnKey(v, m, 0x00FD7777);
}
