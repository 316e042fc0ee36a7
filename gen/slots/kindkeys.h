// What the slot kinds share among themselves, beside what they share with the
// types (gen/type/keys.h).
#pragma once

#include <stdint.h>

class IMemberPacker;
class Slot;
struct JSNode;
struct member;

// A "scale" or divisor: 1 when not a number; 0 is a description error that
// stops the program ("scale of 0 in <name>"), so nothing divides by it.
uint32_t readScale(JSNode const* value, Slot const* slot);  // gen/slots/numbers.cpp
// A "radix" the digits can write (2 to 36); anything else reads as 10.
uint32_t readRadix(JSNode const* value);  // gen/slots/numbers.cpp

// A value bound to no field: kept in the record, never read from or
// written to a message.
IMemberPacker* unboundPacker(member const& m);  // gen/slots/packers.cpp
