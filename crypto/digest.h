#pragma once
// Block hashes (SHA-1, SHA-256, MD4), HMAC over any of them, HKDF, and MD5.
// Digests are plain single-owner objects: on the stack or owned by one holder.

#include <cstddef>

#include "core/string.h"
#include "core/vector.h"

class Digest {
public:
    // Bytes of the bit-length field in the final padding.
    virtual unsigned lengthFieldSize() const { return 8; }
    virtual ~Digest() {}
    virtual void update(const void* data, unsigned length) = 0;
    virtual unsigned blockSize() const = 0;
    virtual unsigned digestSize() const = 0;
    // Writes digestSize() bytes and resets the object for a new message.
    virtual void final(unsigned char* out) = 0;

    void update(const string& s) { update(s.c_str(), s.size()); }
    void update(const vector<unsigned char>& v) { update(v.begin(), v.size()); }

    // The running state between whole blocks, so that an HMAC can key its
    // inner and outer hash once and start every message from them. A digest
    // that cannot answer returns false and is keyed per message.
    struct State {
        unsigned long long count;
        unsigned words[8];
    };
    virtual bool saveState(State&) const { return false; }
    virtual void loadState(const State&) {}

    // For code that runs the SHA instructions over whole blocks beside other
    // work: the five running SHA-1 words to advance, or null unless this is
    // SHA-1 (or an HMAC over it) on a processor with those instructions,
    // started and at a block boundary. blocksHashed then counts the blocks
    // run over them.
    virtual unsigned* sha1Words() { return nullptr; }
    virtual void blocksHashed(size_t) {}
};

class HashFunction : public Digest {
public:
    ~HashFunction() override { wipe(); }
    void update(const void* data, unsigned length) override { append(data, length); }
    using Digest::update;
    unsigned blockSize() const override { return 64; }
    virtual void init() = 0;
    virtual void transform() = 0;
    // Whole blocks from the caller's bytes; by default through the buffer.
    virtual void compressBlocks(const unsigned char* data, size_t blocks) { eachBlock(data, blocks); }
    bool saveState(State& s) const override { return save(s); }
    void loadState(const State& s) override { load(s); }
    void blocksHashed(size_t blocks) override { count += blocks * blockSize(); }

protected:
    explicit HashFunction(bool bigEndianLength) : bigEndianLength(bigEndianLength) {}
    // Shared final padding; the caller then writes out the state words.
    void pad();
    void append(const void* data, unsigned length);
    void wipe();
    void eachBlock(const unsigned char* data, size_t blocks);
    bool save(State& s) const;
    void load(const State& s);

    unsigned long long count = 0;  // bytes since the last reset; 0 = fresh
    unsigned char buffer[128];
    unsigned state[8];
    bool bigEndianLength;
};

// SHA-1 objects use the processor's SHA instructions when it has them (the
// default) or the portable code; tests cover both paths.
void setShaHardwareAllowed(bool allowed);

class Sha1 : public HashFunction {
public:
    Sha1() : HashFunction(true) {}
    unsigned digestSize() const override { return 20; }
    void final(unsigned char* out) override { finish(out); }
    void init() override { reset(); }
    void transform() override { compress(); }
    void compressBlocks(const unsigned char* data, size_t n) override { blocks(data, n); }
    unsigned* sha1Words() override { return hardwareWords(); }

private:
    void finish(unsigned char* out);
    void reset();
    void compress();
    void blocks(const unsigned char* data, size_t n);
    unsigned* hardwareWords();
};

class Sha256 : public HashFunction {
public:
    Sha256() : HashFunction(true) {}
    unsigned digestSize() const override { return 32; }
    void final(unsigned char* out) override { finish(out); }
    void init() override { reset(); }
    void transform() override { compress(); }

private:
    void finish(unsigned char* out);
    void reset();
    void compress();
};

class Md4 : public HashFunction {
public:
    Md4() : HashFunction(false) {}
    unsigned digestSize() const override { return 16; }
    void final(unsigned char* out) override { finish(out); }
    void init() override { reset(); }
    void transform() override { compress(); }

private:
    void finish(unsigned char* out);
    void reset();
    void compress();
};

class Hmac : public Digest {
public:
    // The hash is used, not owned, and must outlive the Hmac.
    Hmac(Digest& hash, const void* key, unsigned keyLength) : hash(hash) { setKey(key, keyLength); }
    Hmac(Digest& hash, const char* key) : hash(hash) { setKey(key, textLength(key)); }
    Hmac(Digest& hash, const string& key) : hash(hash) { setKey(key.c_str(), key.size()); }
    ~Hmac() override { wipe(); }
    void update(const void* data, unsigned length) override { feed(data, length); }
    unsigned blockSize() const override { return hash.blockSize(); }
    unsigned digestSize() const override { return hash.digestSize(); }
    void final(unsigned char* out) override { finish(out); }
    using Digest::update;
    // The inner hash's words: the message's bytes go there.
    unsigned* sha1Words() override { return innerWords(); }
    void blocksHashed(size_t blocks) override { hash.blocksHashed(blocks); }

private:
    unsigned* innerWords();
    static unsigned textLength(const char* text);
    void feed(const void* data, unsigned length);
    void finish(unsigned char* out);
    void wipe();
    void start();
    void feedPad(unsigned char byte);
    void setKey(const void* key, unsigned keyLength);

    Digest& hash;
    bool started = false;
    unsigned char key[128];
    unsigned keyLength = 0;
    // The hash after the inner and the outer padded key, when it can say.
    bool keyed = false;
    State inner, outer;
};

// Holds the SHA-1 of an HmacSha1; a base so it is built before the Hmac.
struct Sha1Holder {
    Sha1 sha1;
};

// HMAC with its own SHA-1 inside the same object.
class HmacSha1 : private Sha1Holder, public Hmac {
public:
    HmacSha1(const void* key, unsigned keyLength) : Hmac(sha1, key, keyLength) {}
};

string digestToString(Digest& digest);
string md4Digest(const string& s);

// RFC 5869 extract and expand; length must not exceed 255 x digestSize.
vector<unsigned char> hkdf(Digest& hash, const vector<unsigned char>& salt, const vector<unsigned char>& info,
    const vector<unsigned char>& ikm, unsigned length);

class Md5 {
public:
    Md5() { init(); }
    ~Md5();
    void init();
    void update(const void* data, int length);
    string final();

private:
    void transform(const unsigned char* block);

    unsigned bits[2];  // low, high
    unsigned a, b, c, d;
    unsigned char buffer[64];
};
