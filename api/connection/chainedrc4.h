#pragma once
// The legacy channel's stream cipher: RC4 whose every step also mixes in the
// previous plaintext byte, re-mixed after each message, with ten further
// keystream bytes that check the message. Platform-free.

class ChainedRc4 {
public:
    static constexpr unsigned kStateLength = 259;  // S, then i, j and k
    static constexpr unsigned kCheckLength = 10;

    ChainedRc4() {}
    ~ChainedRc4();
    ChainedRc4(const ChainedRc4&) = delete;
    ChainedRc4& operator=(const ChainedRc4&) = delete;

    // Key schedule, then dropCount silent steps. Unlike plain RC4, j keeps
    // its value from the schedule into the dropped steps.
    void setKey(const unsigned char* key, unsigned keyLength, unsigned dropCount);
    // In place. check receives the message's kCheckLength check bytes.
    void encrypt(unsigned char* data, unsigned length, unsigned char* check);
    // In place; true when the check bytes match (compared without an early
    // exit). The state moves on either way.
    bool decrypt(unsigned char* data, unsigned length, const unsigned char* check);

    void saveState(unsigned char* out) const;
    void loadState(const unsigned char* in);

private:
    void process(unsigned char* data, unsigned length, bool encrypting, unsigned char* check);

    unsigned char S[256] = {};
    unsigned char i = 0, j = 0, k = 0;
};
