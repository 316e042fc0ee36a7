// Number convertors: 32- and 64-bit numbers with limits, bases and suffixes,
// fixed-point decimals, ranges, number lists and range lists, and the
// display-only byte, rate and grouped-number convertors.
#pragma once

#include <stdint.h>

#include "core/string.h"
#include "core/vector.h"

class IConvertor;
class IEnum;

// Value of rangeListConvertor: range i is first[i] to last[i], or first[i]
// alone when last has no entry i.
struct RangeList {
    vector<uint32_t> first;
    vector<uint32_t> last;
};

// int32; special INT_MAX stands for min.
IConvertor* integerConvertor(int min, int max, int defaultValue, int special);
// u32 written and read in base (16 lower-case; any base reads its own text).
IConvertor* numberConvertor(
    unsigned base, uint32_t min, uint32_t max, uint32_t defaultValue, uint32_t special);
// u32 with k and M suffixes.
IConvertor* unsignedConvertor(uint32_t min, uint32_t max);
// u64 with k, M and G suffixes; bounds given as low and high words.
IConvertor* unsigned64Convertor(uint32_t minLow, uint32_t minHigh, uint32_t maxLow, uint32_t maxHigh);
// u64 in plain decimal.
IConvertor* number64Convertor(uint32_t minLow, uint32_t minHigh, uint32_t maxLow, uint32_t maxHigh,
    uint32_t specialLow, uint32_t specialHigh);
// int32 counting 1/divisor units.
IConvertor* fixedPointConvertor(uint32_t divisor, int min, int max, bool trimZeros);
IConvertor* groupedNumberConvertor();
// NumberPair "a-b"; max 0 means no upper bound.
IConvertor* rangeConvertor(unsigned base, uint32_t min, uint32_t max, bool suffixed);
// Two int32 "a..b".
IConvertor* integerRangeConvertor(int min, int max);
// vector<uint32_t> "a,b,c".
IConvertor* numberListConvertor(unsigned base, uint32_t min, uint32_t max);
IConvertor* countedNumberListConvertor(
    uint32_t minCount, uint32_t maxCount, unsigned base, uint32_t min, uint32_t max);
// vector<int32_t>.
IConvertor* countedIntegerListConvertor(
    uint32_t minCount, uint32_t maxCount, unsigned base, int min, int max);
// RangeList "a-b,c,name"; names may be null (counted).
IConvertor* rangeListConvertor(
    unsigned base, uint32_t min, uint32_t max, uint32_t defaultFirst, uint32_t defaultLast, IEnum* names);

// Display only.
IConvertor* bytesConvertor();           // u32 bytes
IConvertor* kibibytesConvertor();       // u32 KiB
IConvertor* bytes64Convertor();         // u64 bytes
IConvertor* bitRateConvertor();         // u32 bits per second
IConvertor* bitRate64Convertor();       // u64 bits per second
IConvertor* groupedBitRateConvertor();  // int64
