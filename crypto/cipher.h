#pragma once
// Block ciphers (AES in three key sizes, DES) and the RC4 stream cipher.
// Plain single-owner objects; each wipes its key schedule when destroyed.

#include <cstddef>

class BlockCipher;

// CBC block by block through encryptBlock and decryptBlock.
void cbcEncryptEach(const BlockCipher& cipher, unsigned char* chain, const unsigned char* in, size_t blocks,
    unsigned char* out);
void cbcDecryptEach(const BlockCipher& cipher, unsigned char* chain, const unsigned char* in, size_t blocks,
    unsigned char* out);

class BlockCipher {
public:
    virtual ~BlockCipher() {}
    virtual unsigned blockLength() const = 0;
    virtual void encryptBlock(const unsigned char* in, unsigned char* out) const = 0;
    virtual void decryptBlock(const unsigned char* in, unsigned char* out) const = 0;
    // CBC over whole blocks; chain then holds the last ciphertext block. The
    // output may be the input itself but must not overlap it otherwise.
    virtual void cbcEncryptBlocks(
        unsigned char* chain, const unsigned char* in, size_t blocks, unsigned char* out) const
    {
        cbcEncryptEach(*this, chain, in, blocks, out);
    }
    virtual void cbcDecryptBlocks(
        unsigned char* chain, const unsigned char* in, size_t blocks, unsigned char* out) const
    {
        cbcDecryptEach(*this, chain, in, blocks, out);
    }
    // For code that runs AES beside other work: the encryption round keys as
    // the AES instructions take them (rounds + 1 of 16 bytes) and the round
    // count, or null unless this is AES on a processor with them.
    virtual const unsigned char* aesRoundKeys(int&) const { return nullptr; }
};

// FIPS 197. The classes differ only in the round count.
class Aes : public BlockCipher {
public:
    ~Aes() override { wipe(); }
    unsigned blockLength() const override { return 16; }
    void encryptBlock(const unsigned char* in, unsigned char* out) const override { encryptOne(in, out); }
    void decryptBlock(const unsigned char* in, unsigned char* out) const override { decryptOne(in, out); }
    // With AES instructions: encryption keeps the round keys in registers, and
    // decryption, which has no chain between blocks, runs eight at a time.
    void cbcEncryptBlocks(
        unsigned char* chain, const unsigned char* in, size_t blocks, unsigned char* out) const override
    {
        cbcEncryptAes(chain, in, blocks, out);
    }
    void cbcDecryptBlocks(
        unsigned char* chain, const unsigned char* in, size_t blocks, unsigned char* out) const override
    {
        cbcDecryptAes(chain, in, blocks, out);
    }
    const unsigned char* aesRoundKeys(int& count) const override
    {
        count = rounds;
        return hardware ? hwEnc : nullptr;
    }

protected:
    Aes(const unsigned char* key, int keyWords, int rounds) : rounds(rounds) { expandKey(key, keyWords); }

private:
    void expandKey(const unsigned char* key, int keyWords);
    void encryptOne(const unsigned char* in, unsigned char* out) const;
    void decryptOne(const unsigned char* in, unsigned char* out) const;
    void cbcEncryptAes(
        unsigned char* chain, const unsigned char* in, size_t blocks, unsigned char* out) const;
    void cbcDecryptAes(
        unsigned char* chain, const unsigned char* in, size_t blocks, unsigned char* out) const;
    void wipe();

    int rounds;
    unsigned encKey[60];    // FIPS 197 w[], one word per column
    unsigned decKey[60];    // equivalent inverse cipher schedule
    bool hardware = false;  // AES instructions are used
    alignas(16) unsigned char hwEnc[15 * 16];
    alignas(16) unsigned char hwDec[15 * 16];
};

// AES objects made afterwards use the processor's AES instructions when it
// has them (the default) or the table code; tests cover both paths.
void setAesHardwareAllowed(bool allowed);

class Aes128 : public Aes {
public:
    explicit Aes128(const unsigned char* key) : Aes(key, 4, 10) {}
};
class Aes192 : public Aes {
public:
    explicit Aes192(const unsigned char* key) : Aes(key, 6, 12) {}
};
class Aes256 : public Aes {
public:
    explicit Aes256(const unsigned char* key) : Aes(key, 8, 14) {}
};

// FIPS 46-3; the 8 parity bits of the key are ignored.
class Des : public BlockCipher {
public:
    explicit Des(const unsigned char* key) { schedule(key); }
    ~Des() override { wipe(); }
    unsigned blockLength() const override { return 8; }
    void encryptBlock(const unsigned char* in, unsigned char* out) const override { crypt(in, out, false); }
    void decryptBlock(const unsigned char* in, unsigned char* out) const override { crypt(in, out, true); }

private:
    void wipe();
    void schedule(const unsigned char* key);
    void crypt(const unsigned char* in, unsigned char* out, bool decrypt) const;
    // Round keys: 48 bits each, as two 24-bit halves.
    unsigned roundKey[16][2];
};

class Rc4 {
public:
    Rc4() {}
    ~Rc4();
    void setKey(const unsigned char* key, int keyLength);
    unsigned char next();
    void crypt(const unsigned char* in, unsigned char* out, int length);
    void skip(int count);

private:
    unsigned char S[256] = {};
    int i = 1;
    int j = 0;
};
