#pragma once
// Unsigned integers of any size: 32-bit words, least significant first,
// normalized (no zero word on top, at least one word; zero is [0]) by every
// function given normalized operands. Every function also reads an operand
// with zero words on top as the number it is: a value that follows from a
// secret keeps all its words, since trimming them would branch on it (bnToHex
// shows them).
// Tuned for 256-bit operands.

#include <cstddef>

#include "core/string.h"
#include "core/vector.h"

typedef vector<unsigned int> BigNum;

BigNum bnFromWord(unsigned w);
// Big-endian bytes; an empty range gives zero.
BigNum bnFromBytes(const unsigned char* bytes, size_t length);
BigNum bnFromBytes(const vector<unsigned char>& bytes);
// Big-endian without leading zero bytes; zero gives an empty vector.
vector<unsigned char> bnToBytes(const BigNum& a);
// Exactly n bytes with zeros in front; empty when the value needs more. A
// value whose words fit n bytes is written without a branch on it.
vector<unsigned char> bnToBytesPadded(const BigNum& a, unsigned n);
// Words from the top, "%.8x" each, joined by ".".
string bnToHex(const BigNum& a);

unsigned bnBitLength(const BigNum& a);
unsigned bnTrailingZeros(const BigNum& a);
bool bnIsZero(const BigNum& a);
bool bnLess(const BigNum& a, const BigNum& b);
int bnCompare(const BigNum& a, const BigNum& b);
void bnNormalize(BigNum& a);

void bnAdd(BigNum& a, const BigNum& b);
// Requires a >= b.
void bnSub(BigNum& a, const BigNum& b);
void bnAddWord(BigNum& a, unsigned w);
void bnAddWordAt(BigNum& a, unsigned position, unsigned w);
void bnMulWord(BigNum& a, unsigned w);
void bnShiftLeft(BigNum& a, unsigned bits);
void bnShiftRight(BigNum& a, unsigned bits);
void bnShiftLeftWords(BigNum& a, unsigned words);
void bnShiftRightWords(BigNum& a, unsigned words);
void bnHalve(BigNum& a);
BigNum bnShifted(const BigNum& a, unsigned bits);
void bnLowBits(BigNum& a, unsigned bits);

// out may be the same as an operand.
void bnMul(BigNum& out, const BigNum& a, const BigNum& b);
void bnSquare(BigNum& out, const BigNum& a);
// a = q x b + r, r < b. A zero divisor gives q = 0 and r = a.
void bnDivMod(const BigNum& a, const BigNum& b, BigNum* quotient, BigNum* remainder);
// Reduces a modulo m where 2^(32 x words(m)) = c (mod m).
void bnFoldReduce(BigNum& a, const BigNum& m, unsigned c);
BigNum bnGcd(const BigNum& a, const BigNum& b);
BigNum bnLcm(const BigNum& a, const BigNum& b);
// a^-1 mod m for an odd m; zero when a is 0 or has no inverse.
BigNum bnModInverse(const BigNum& a, const BigNum& m);

// Overwrites the words with zeros (for secrets) before the value is dropped.
void bnWipe(BigNum& a);
