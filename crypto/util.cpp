#include "crypto/util.h"

#include <cstdio>
#include <cstdlib>

void secureWipe(void* p, size_t n) {
  volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
  while (n--) *b++ = 0;
}

bool constantTimeEqual(const void* a, const void* b, size_t n) {
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  unsigned char diff = 0;
  for (size_t i = 0; i < n; ++i) diff |= (unsigned char)(x[i] ^ y[i]);
  return diff == 0;
}

void cryptoCheckFailed(const char* expr, const char* unit, int line) {
  fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, unit, line);
  fflush(stderr);
  abort();
}
