#pragma once
// CBC and CFB chaining, and the session's authenticated message cipher:
// plaintext, its MAC and padding, encrypted in CBC mode.

#include <memory>

#include "crypto/cipher.h"
#include "crypto/digest.h"

void xorBytes(const unsigned char* a, const unsigned char* b, unsigned char* out, unsigned n);

// Whole blocks only; a shorter remainder is ignored. The chaining value is
// left holding the last chain block so that a following call continues.
void cbcEncrypt(const BlockCipher& cipher, unsigned char* chain, const unsigned char* in, unsigned length,
    unsigned char* out);
// Input and output must not overlap.
void cbcDecrypt(const BlockCipher& cipher, unsigned char* chain, const unsigned char* in, unsigned length,
    unsigned char* out);
// 128-bit cipher feedback; stops the process for a cipher whose block is
// not 16 bytes.
void cfbEncrypt(const BlockCipher& cipher, unsigned char* chain, const unsigned char* in, unsigned length,
    unsigned char* out);
void cfbDecrypt(const BlockCipher& cipher, unsigned char* chain, const unsigned char* in, unsigned length,
    unsigned char* out);

class CbcCipher {
public:
    // Takes both objects and leaves the holders empty.
    CbcCipher(std::unique_ptr<BlockCipher>& cipher, std::unique_ptr<Digest>& mac)
        : cipher(std::move(cipher)), mac(std::move(mac))
    {
    }
    // Destroys the MAC and then the cipher.
    virtual ~CbcCipher() { wipe(); }
    virtual unsigned cipherLength(unsigned plainLength) const { return lengthFor(plainLength); }
    virtual void setIv(const unsigned char* iv, unsigned length) { loadIv(iv, length); }
    // Writes cipherLength(length) bytes; out may be plain itself.
    virtual void encrypt(const unsigned char* plain, unsigned length, unsigned char* out)
    {
        seal(plain, length, out);
    }
    // Writes length bytes (out may be cipherText itself); returns the
    // plaintext length, or -1 for a bad length, a MAC mismatch or bad
    // padding alike.
    virtual int decrypt(const unsigned char* cipherText, unsigned length, unsigned char* out)
    {
        return open(cipherText, length, out);
    }

    CbcCipher(const CbcCipher&) = delete;
    CbcCipher& operator=(const CbcCipher&) = delete;

private:
    unsigned lengthFor(unsigned plainLength) const;
    void loadIv(const unsigned char* iv, unsigned length);
    void seal(const unsigned char* plain, unsigned length, unsigned char* out);
    int open(const unsigned char* cipherText, unsigned length, unsigned char* out);
    void wipe();

    std::unique_ptr<BlockCipher> cipher;
    std::unique_ptr<Digest> mac;
    unsigned char chain[16] = {};
};
