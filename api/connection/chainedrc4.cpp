#include "api/connection/chainedrc4.h"

#include <string.h>

#include "crypto/util.h"

ChainedRc4::~ChainedRc4()
{
    secureWipe(S, sizeof S);
    i = j = k = 0;
}

void ChainedRc4::setKey(const unsigned char* key, unsigned keyLength, unsigned dropCount)
{
    for (unsigned x = 0; x < 256; ++x)
        S[x] = (unsigned char)x;
    j = 0;
    k = 0;
    for (unsigned x = 0; x < 256; ++x) {
        // An empty key mixes in nothing rather than dividing by zero.
        j = (unsigned char)(j + S[x] + (keyLength ? key[x % keyLength] : 0));
        unsigned char t = S[x];
        S[x] = S[j];
        S[j] = t;
    }
    i = 0;
    for (unsigned n = 0; n < dropCount; ++n) {
        i = (unsigned char)(i + 1);
        j = (unsigned char)(j + S[i]);
        unsigned char t = S[i];
        S[i] = S[j];
        S[j] = t;
    }
}

void ChainedRc4::process(unsigned char* data, unsigned length, bool encrypting, unsigned char* check)
{
    for (unsigned n = 0; n < length; ++n) {
        i = (unsigned char)(i + 1);
        j = (unsigned char)(j + S[i] + k);
        unsigned char t = S[i];
        S[i] = S[j];
        S[j] = t;
        unsigned char in = data[n];
        unsigned char out = in ^ S[(unsigned char)(S[i] + S[j])];
        data[n] = out;
        k = encrypting ? in : out;
    }
    j = (unsigned char)(j + k);
    for (unsigned x = 0; x < 256; ++x) {
        j = (unsigned char)(j + S[x]);
        unsigned char t = S[x];
        S[x] = S[j];
        S[j] = t;
    }
    for (unsigned n = 0; n < kCheckLength; ++n) {
        i = (unsigned char)(i + 1);
        j = (unsigned char)(j + S[i]);
        unsigned char t = S[i];
        S[i] = S[j];
        S[j] = t;
        check[n] = S[(unsigned char)(S[i] + S[j])];
    }
}

void ChainedRc4::encrypt(unsigned char* data, unsigned length, unsigned char* check)
{
    process(data, length, true, check);
}

bool ChainedRc4::decrypt(unsigned char* data, unsigned length, const unsigned char* check)
{
    unsigned char mine[kCheckLength];
    process(data, length, false, mine);
    bool ok = constantTimeEqual(mine, check, kCheckLength);
    secureWipe(mine, sizeof mine);
    return ok;
}

void ChainedRc4::saveState(unsigned char* out) const
{
    memcpy(out, S, 256);
    out[256] = i;
    out[257] = j;
    out[258] = k;
}

void ChainedRc4::loadState(const unsigned char* in)
{
    memcpy(S, in, 256);
    i = in[256];
    j = in[257];
    k = in[258];
}
