// Whether heap block sizes are exact in this build.
#pragma once

// Windows' _msize and the address sanitizer both report the size that was
// asked for, so block sizes and capacities are exact there; a plain glibc
// heap rounds blocks up and only lower bounds hold.
#if defined(_WIN32) || defined(__SANITIZE_ADDRESS__)
constexpr bool kExactBlocks = true;
#else
constexpr bool kExactBlocks = false;
#endif
