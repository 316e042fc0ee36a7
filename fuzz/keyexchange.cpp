// The client side of the login exchange on arbitrary device challenges and
// final answers: a hostile device picks both. Challenges of every length,
// points off the curve and low-order points must be refused or answered
// without reading past the bytes given; a refused challenge changes nothing,
// and an accepted one leaves a proof the exchange itself accepts.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "crypto/keyexchange.h"
#include "fuzz/check.h"

namespace {

// Any fixed private scalar; the system's random source is not under test.
const unsigned char kRandom[32] = {0x5d, 0x21, 0x7e, 0x09, 0xc3, 0x44, 0x81, 0x6a, 0x1f, 0xe2, 0x37, 0x90,
    0x0b, 0x6c, 0xd5, 0x48, 0x72, 0x13, 0xaa, 0x5e, 0x06, 0xf1, 0x9c, 0x2d, 0x83, 0x4b, 0x60, 0x17, 0xee,
    0x39, 0xb4, 0x05};

KeyExchange& exchange(bool plusName)
{
    // Made once each: the public key costs a scalar multiplication.
    static KeyExchange plain("admin", "secret", kRandom);
    static KeyExchange plus("admin+ct", "secret", kRandom);
    KeyExchange& kx = plusName ? plus : plain;
    kx.salted = false;
    kx.expectedResponse.clear();
    kx.masterSecret.clear();
    return kx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 2 || size > 4096)
        return 0;
    const unsigned char mode = data[0];
    const unsigned char lengthByte = data[1];
    data += 2;
    size -= 2;

    size_t length;
    switch (mode & 3) {
    case 0:
        length = 33;
        break;
    case 1:
        length = 49;
        break;
    case 2:
        length = lengthByte;
        break;
    default:
        length = size;
        break;
    }
    if (length > size)
        return 0;

    KeyExchange& kx = exchange(mode & 4);
    // Exact-size copies so that any read past either shows.
    vector<unsigned char> challenge(data, data + length);
    vector<unsigned char> answer(data + length, data + size);

    vector<unsigned char> reply = keyExchangeStep(kx, challenge.data(), challenge.size());
    if (reply.empty()) {
        check(kx.expectedResponse.empty() && kx.masterSecret.empty() && !kx.salted);
        check(!kx.checkResponse(answer));
        return 0;
    }

    check(length == 33 || length == 49);
    check(kx.salted == (length == 49));
    check(reply.size() == (kx.salted ? 32u : 24u));
    check(kx.expectedResponse.size() == (kx.salted ? 32u : 42u));
    check(!kx.masterSecret.empty());
    vector<unsigned char> keys = sessionKeyMaterial(kx.masterSecret, true);
    check(keys.size() == 36);

    (void)kx.checkResponse(answer);
    // The device's true proof is accepted, on its own and, in the older
    // form, inside whatever text the device wraps it in.
    vector<unsigned char> proof((unsigned char const*)kx.expectedResponse.c_str(),
        (unsigned char const*)kx.expectedResponse.c_str() + kx.expectedResponse.size());
    check(kx.checkResponse(proof));
    if (!kx.salted) {
        vector<unsigned char> wrapped(answer);
        wrapped.append(proof.data(), proof.size());
        wrapped.append(answer.data(), answer.size());
        check(kx.checkResponse(wrapped));
    }
    return 0;
}
