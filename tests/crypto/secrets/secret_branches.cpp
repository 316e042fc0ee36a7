// Run under valgrind's memcheck with every secret input marked undefined:
// memcheck then reports each branch taken, and each address formed, from a
// secret. The operations that see values following from the password or the
// private scalar must report none. Results become public (defined) where the
// login makes them so.
//
// The one branch the code takes on a secret on purpose (a hash-to-curve
// search that found nothing in all its fixed rounds, about 2^-128) is marked
// with declassify, which this build turns into the matching memcheck call.
#include <valgrind/memcheck.h>

#include <cstdio>

#include "core/string.h"
#include "crypto/ec.h"
#include "crypto/fixedbigint.h"
#include "crypto/keyexchange.h"

namespace {

template <typename T> void secret(T* p, size_t n) { VALGRIND_MAKE_MEM_UNDEFINED(p, n * sizeof(T)); }
template <typename T> void published(T* p, size_t n) { VALGRIND_MAKE_MEM_DEFINED(p, n * sizeof(T)); }

void secretPoint(EcPoint& p)
{
    for (ModNum* r : {&p.x, &p.y, &p.z})
        secret(r->value.data(), r->value.size());
}

// Fixed words that look like any others.
void fill(uint32_t w[8], uint32_t seed)
{
    for (int i = 0; i < 8; ++i) {
        seed = seed * 1103515245u + 12345u;
        w[i] = seed ^ (seed >> 16);
    }
}

}  // namespace

int main()
{
    EllipticCurve curve;
    const EcPoint base = basePoint(curve);

    // The ladder with a secret scalar, then the u of its secret result.
    uint32_t k[8];
    fill(k, 1);
    secret(k, 8);
    EcPoint shared = scalarMultiply(curve, k, base);
    BigNum u = uOf(curve, shared);
    published(u.data(), u.size());

    // s = (a + h x) mod n with a and x secret, h public.
    uint32_t a[8], h[8], x[8], s[8];
    fill(a, 2);
    fill(h, 3);
    fill(x, 4);
    secret(a, 8);
    secret(x, 8);
    scalarMulAdd(s, h, x, a);

    // B = D - C with C secret: a different point, C itself and -C.
    uint32_t two[8] = {2}, three[8] = {3};
    const EcPoint d = scalarMultiply(curve, two, base);
    for (const uint32_t* c : {three, two}) {
        for (int negate = 0; negate < 2; ++negate) {
            EcPoint point = scalarMultiply(curve, c, base);
            if (negate)
                point = negatePoint(curve, point);
            secretPoint(point);
            EcPoint b = subtractPoint(curve, d, point);
            // The shared point of the salted login, and its u.
            EcPoint z = scalarMultiply(curve, s, b);
            BigNum zu = uOf(curve, z);
            published(zu.data(), zu.size());
        }
    }

    // The salted login from the password and the private scalar to the
    // reply: the password key, the verifier, its point on the curve, the
    // shared point and the proofs. The device's key and the salt are
    // public, and so is everything the exchange sends.
    for (const char* password : {"correct horse", "", "a much longer password than most people choose"}) {
        unsigned char random[32];
        for (int i = 0; i < 32; ++i)
            random[i] = (unsigned char)(7 * i + 1);
        string pass(password);
        secret(random, 32);
        secret(pass.data(), pass.size());
        KeyExchange kx(string("admin+ct"), pass, random);
        published(kx.publicKey.data(), kx.publicKey.size());
        uint32_t b[8];
        fill(b, 5);
        vector<unsigned char> challenge = encodePoint(curve, scalarMultiply(curve, b, base));
        for (unsigned char i = 0; i < 16; ++i)
            challenge.push_back((unsigned char)(i * 17));
        vector<unsigned char> reply = keyExchangeStep(kx, challenge);
        published(reply.data(), reply.size());
        if (reply.size() != 32 || !kx.salted) {
            puts("the salted step gave no reply");
            return 1;
        }
    }
    // The legacy channel's Diffie-Hellman: the 248 random bytes are secret
    // from where they are made, so the exponent's import is watched too;
    // both powers with that exponent, each exported as 248 bytes. The first
    // is sent; the second, the shared secret, is split into the two RC4
    // keys, which index the cipher's state as RC4 does and so are where the
    // watch ends.
    unsigned char modulusBytes[248], secretBytes[248];
    for (int i = 0; i < 248; ++i) {
        modulusBytes[i] = (unsigned char)(0xC9 ^ (i * 37));
        secretBytes[i] = (unsigned char)(0x5B ^ (i * 101));
    }
    modulusBytes[0] |= 0x80;
    modulusBytes[247] |= 1;
    secret(secretBytes, 248);
    FixedBigInt modulus, exponent, generator, mine, agreed;
    FixedBigInt::fromBytes(modulus, modulusBytes, 248);
    FixedBigInt::fromSecretBytes(exponent, secretBytes, 248);
    generator.limb[0] = 5;
    generator.used = 1;
    if (FixedBigInt::modPow(generator, exponent, modulus, mine) != 0)
        return 1;
    unsigned char sent[248], keys[248];
    if (!FixedBigInt::toFixedBytes(mine, sent, 248))
        return 1;
    published(sent, 248);
    FixedBigInt::fromBytes(mine, sent, 248);
    if (FixedBigInt::modPow(mine, exponent, modulus, agreed) != 0)
        return 1;
    if (!FixedBigInt::toFixedBytes(agreed, keys, 248))
        return 1;
    agreed.wipe();
    published(keys, 124);
    published(keys + 124, 124);

    puts("done");
    return 0;
}
