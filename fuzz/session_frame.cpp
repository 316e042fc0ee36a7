// A session frame from the device: length, IV and ciphertext, opened with the
// session's cipher and read as a message. A hostile device controls every
// byte; a forged frame must be refused without touching memory outside it.
// The same bytes as plaintext must also survive sealing and opening, and a
// sealed frame with one byte changed must be refused.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "core/message.h"
#include "crypto/cbc.h"
#include "crypto/cipher.h"
#include "crypto/digest.h"
#include "fuzz/check.h"

namespace {

// The session's key material: AES-128 key, then the HMAC-SHA1 key.
const unsigned char kMaterial[36] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b,
    0x0c, 0x0d, 0x0e, 0x0f, 0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
    0xa8, 0xa9, 0xaa, 0xab, 0xac, 0xad, 0xae, 0xaf, 0xb0, 0xb1, 0xb2, 0xb3};

// The session's own cipher, and others of other block and MAC sizes so that
// the padding arithmetic meets every shape.
std::unique_ptr<CbcCipher> makeCipher(unsigned kind)
{
    std::unique_ptr<BlockCipher> block;
    switch (kind % 3) {
    case 0: block.reset(new Aes128(kMaterial)); break;
    case 1: block.reset(new Aes256(kMaterial)); break;
    default: block.reset(new Des(kMaterial)); break;
    }
    std::unique_ptr<Digest> mac(new HmacSha1(kMaterial + 16, 20));
    return std::unique_ptr<CbcCipher>(new CbcCipher(block, mac));
}

// What the session does with an opened frame.
void deliver(unsigned char const* plain, unsigned length)
{
    zq::message m;
    if (m.unflatten(plain, length))
        (void)m.flatSize();
}

const unsigned kHeader = 18;  // 16-bit length and 16-byte IV

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 0x11000)
        return 0;
    const unsigned n = unsigned(size);

    // 1. The input as a frame from the device, with the session's cipher.
    if (n >= kHeader) {
        unsigned claimed = unsigned(data[0]) << 8 | data[1];
        unsigned have = n - kHeader;
        unsigned length = claimed < have ? claimed : have;
        std::unique_ptr<CbcCipher> c = makeCipher(0);
        c->setIv(data + 2, 16);
        // An exact-size buffer so that any write past the ciphertext shows.
        std::unique_ptr<unsigned char[]> plain(new unsigned char[length ? length : 1]);
        int got = c->decrypt(data + kHeader, length, plain.get());
        check(got >= -1 && got <= int(length));
        if (got >= 0)
            deliver(plain.get(), unsigned(got));
    }

    // 2. The input as plaintext: sealed then opened it comes back whole, and
    // it is read as the frame's message would be.
    if (n >= 1) {
        unsigned kind = data[0];
        unsigned char iv[16] = {};
        memcpy(iv, data + 1, n - 1 < 16 ? n - 1 : 16);
        unsigned char const* plain = data + 1;
        unsigned plainLength = n - 1;

        std::unique_ptr<CbcCipher> sender = makeCipher(kind);
        std::unique_ptr<CbcCipher> receiver = makeCipher(kind);
        unsigned cipherLength = sender->cipherLength(plainLength);
        check(cipherLength > plainLength);
        std::unique_ptr<unsigned char[]> sealed(new unsigned char[cipherLength]);
        sender->setIv(iv, 16);
        sender->encrypt(plain, plainLength, sealed.get());

        std::unique_ptr<unsigned char[]> opened(new unsigned char[cipherLength]);
        receiver->setIv(iv, 16);
        int got = receiver->decrypt(sealed.get(), cipherLength, opened.get());
        check(got == int(plainLength));
        check(plainLength == 0 || memcmp(opened.get(), plain, plainLength) == 0);
        deliver(opened.get(), unsigned(got));

        // One changed byte, at a place and with a value the input picks.
        if (n >= 3) {
            unsigned at = (unsigned(data[1]) << 8 | data[2]) % cipherLength;
            unsigned char flip = (unsigned char)(data[n - 1] | 1);
            sealed[at] ^= flip;
            std::unique_ptr<CbcCipher> again = makeCipher(kind);
            again->setIv(iv, 16);
            check(again->decrypt(sealed.get(), cipherLength, opened.get()) == -1);
        }
    }
    return 0;
}
