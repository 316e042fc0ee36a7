#include "crypto/cipher.h"
#include "crypto/util.h"

Rc4::~Rc4()
{
    secureWipe(S, sizeof S);
    i = j = 0;
}

void Rc4::setKey(const unsigned char* key, int keyLength)
{
    for (int k = 0; k < 256; ++k)
        S[k] = (unsigned char)k;
    int jj = 0;
    for (int k = 0; k < 256; ++k) {
        jj = (jj + S[k] + (keyLength > 0 ? key[k % keyLength] : 0)) & 255;
        unsigned char t = S[k];
        S[k] = S[jj];
        S[jj] = t;
    }
    i = 1;
    j = 0;
}

unsigned char Rc4::next()
{
    unsigned char a = S[i];
    j = (j + a) & 255;
    unsigned char b = S[j];
    S[i] = b;
    S[j] = a;
    i = (i + 1) & 255;
    return S[(a + b) & 255];
}

void Rc4::crypt(const unsigned char* in, unsigned char* out, int length)
{
    for (int k = 0; k < length; ++k)
        out[k] = in[k] ^ next();
}

void Rc4::skip(int count)
{
    while (count-- > 0)
        next();
}
