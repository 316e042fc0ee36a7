// The member packer kinds. Each factory returns a new packer (count 0) for
// the member and field ids given; the caller takes the first reference.
// Factories that need a member of one value type check its size and stop the
// program on a mismatch: that is a fault of the program, never of a device.
#pragma once

#include <stdint.h>

#include "api/packer/packer.h"

// Numbers and flags.
IMemberPacker* createBoolPacker(member const& m, uint32_t id);
IMemberPacker* createBoolPackerWithDefault(member const& m, uint32_t id);
IMemberPacker* createNotBoolPacker(member const& m, uint32_t id);
IMemberPacker* createFlagPacker(member const& m, uint32_t id);
IMemberPacker* createBoolAsU32Packer(member const& m, uint32_t id);
IMemberPacker* createBitPacker(member const& m, uint32_t id, uint32_t mask);
IMemberPacker* createNotBitPacker(member const& m, uint32_t id, uint32_t mask);
IMemberPacker* createEqualsPacker(member const& m, uint32_t id, uint32_t value);
IMemberPacker* createBoolSetPacker(member const& m, uint32_t id1, uint32_t id2);
IMemberPacker* createU32Packer(member const& m, uint32_t id);
IMemberPacker* createU32PackerWithDefault(member const& m, uint32_t id, uint32_t def);
IMemberPacker* createU32AsBoolPacker(member const& m, uint32_t id);
// A factor of 0 is refused (logged, null returned): packing divides by it.
IMemberPacker* createScaledU32Packer(member const& m, uint32_t id, uint32_t factor);
IMemberPacker* createU32AsArrayPacker(member const& m, uint32_t id);
IMemberPacker* createU32AsArrayPackerWithDefault(member const& m, uint32_t id, uint32_t def);
IMemberPacker* createU64Packer(member const& m, uint32_t id);
IMemberPacker* createU64PackerWithDefault(member const& m, uint32_t id, uint64_t def);
IMemberPacker* createU64AsArrayPacker(member const& m, uint32_t id);
IMemberPacker* createNumberPairPacker(member const& m, uint32_t first, uint32_t second, uint32_t enable);
IMemberPacker* createNumberPairPackerWithDefault(member const& m, uint32_t first, uint32_t second);
IMemberPacker* createNumberPairAsArrayPacker(member const& m, uint32_t id);
IMemberPacker* createNumberPairBitPacker(member const& m, uint32_t id, uint32_t bit);

// Addresses, texts, bytes and lists.
IMemberPacker* createAddr6Packer(member const& m, uint32_t id);
IMemberPacker* createAddr6AndU32Packer(member const& m, uint32_t id, uint32_t numberId);
// AddressSuffix in a nested message at id, or with kNoField in msg itself.
IMemberPacker* createAddressPacker(member const& m, uint32_t id);
IMemberPacker* createStringPacker(member const& m, uint32_t id);
IMemberPacker* createStringPackerWithDefault(member const& m, uint32_t id);
IMemberPacker* createRawPacker(member const& m, uint32_t id);
IMemberPacker* createRawPackerWithDefault(member const& m, uint32_t id);
IMemberPacker* createRawPairPacker(member const& m, uint32_t id, uint32_t second);
// m is a presence byte; the inner packer (counted) handles the value.
IMemberPacker* createOptionalPacker(member const& m, IMemberPacker* inner);
// emptyIsAbsent: an empty list stands for an absent field.
IMemberPacker* createU32ArrayPacker(member const& m, uint32_t id, uint32_t enable, bool emptyIsAbsent);
IMemberPacker* createStringArrayPacker(member const& m, uint32_t id, uint32_t enable, bool emptyIsAbsent);
IMemberPacker* createBoolArrayPacker(member const& m, uint32_t id);
IMemberPacker* createU64ArrayPacker(member const& m, uint32_t id);
IMemberPacker* createRawArrayPacker(member const& m, uint32_t id);
IMemberPacker* createMessageArrayPacker(member const& m, uint32_t id);
IMemberPacker* createAddr6ArrayPacker(member const& m, uint32_t id);
IMemberPacker* createU32ArrayPairPacker(member const& m, uint32_t id, uint32_t second, uint32_t enable);
IMemberPacker* createRawArrayPairPacker(member const& m, uint32_t id, uint32_t second, uint32_t enable);
IMemberPacker* createInterleavedU32ArrayPacker(member const& m, uint32_t id);
IMemberPacker* createAddr6AndU32ArrayPacker(member const& m, uint32_t id, uint32_t numberId, uint32_t enable);
