// CryptoAPI random bytes: login bytes, frame IVs and the legacy channel's
// secret exponent.
#include <windows.h>
#include <wincrypt.h>

#include "api/connection/win/platform.h"

bool cryptoApiRandom(unsigned char* out, unsigned length)
{
    // Every frame takes an IV; acquiring a provider per call cost more than
    // the rest of the frame's work, so one is kept for the process.
    static HCRYPTPROV provider = 0;
    if (!provider &&
        !CryptAcquireContextW(
            &provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
        provider = 0;
        return false;
    }
    return CryptGenRandom(provider, length, out) != FALSE;
}
