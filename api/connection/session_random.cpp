// The random source of both session layers. Apart from the rest of the
// session code because windows.h defines macros that clash with error names.
#include <windows.h>
#include <wincrypt.h>

#include "api/connection/session.h"

namespace {
bool (*randomSource)(unsigned char*, unsigned) = nullptr;
}  // namespace

bool systemRandom(unsigned char* out, unsigned length)
{
    if (randomSource)
        return randomSource(out, length);
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
        return false;
    BOOL ok = CryptGenRandom(provider, length, out);
    CryptReleaseContext(provider, 0);
    return ok != FALSE;
}

void setRandomSource(bool (*source)(unsigned char* out, unsigned length))
{
    randomSource = source;
}

