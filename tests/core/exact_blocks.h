// Whether heap block sizes are exact in this build.
#pragma once

// The address sanitizer reports the size that was asked for, so block sizes
// and capacities are exact there; glibc's heap and the program's own small
// blocks on Windows (core/heap.h) round blocks up and only lower bounds hold.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kExactBlocks = true;
#else
constexpr bool kExactBlocks = false;
#endif
