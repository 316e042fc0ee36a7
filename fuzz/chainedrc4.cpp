// The legacy channel's cipher on arbitrary messages, check bytes and saved
// states: the device sends the first two, and a saved state is read back from
// the proxy's parameters. Whatever the bytes, the cipher stays inside its
// buffers; a message encrypted from a state decrypts from the same state, and
// a state saved and loaded gives the same stream.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "api/connection/chainedrc4.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    const unsigned S = ChainedRc4::kStateLength, C = ChainedRc4::kCheckLength;
    if (size < 1 || size > 0x10000)
        return 0;
    const unsigned char mode = data[0];
    data += 1;
    size -= 1;

    ChainedRc4 a, b;
    if ((mode & 1) && size >= S) {
        // An arbitrary state, as a tampered parameter store would hold.
        a.loadState(data);
        b.loadState(data);
        unsigned char saved[S];
        a.saveState(saved);
        check(memcmp(saved, data, S) == 0);
        data += S;
        size -= S;
    } else {
        // A key the input picks (never empty: the key length is fixed by
        // the exchange) and a drop count of up to 1023 steps.
        unsigned keyLength = 1 + (size ? data[0] % 32 : 0);
        unsigned char key[32] = {};
        memcpy(key, data + (size ? 1 : 0), size > keyLength ? keyLength : (size ? size - 1 : 0));
        unsigned drop = (mode >> 1) * 8;
        a.setKey(key, keyLength, drop);
        b.setKey(key, keyLength, drop);
    }

    // The rest: check bytes, then the message.
    unsigned char checkBytes[C] = {};
    memcpy(checkBytes, data, size < C ? size : C);
    const unsigned char* body = data + (size < C ? size : C);
    const unsigned length = unsigned(size < C ? 0 : size - C);

    // Decrypt of a message from the device, in an exact-size buffer.
    unsigned char* received = new unsigned char[length ? length : 1];
    memcpy(received, body, length);
    (void)a.decrypt(received, length, checkBytes);
    delete[] received;

    // b stayed behind: encrypt with it, then bring a copy of a's state to the
    // same point and check that both sides of a channel agree.
    ChainedRc4 sender, receiver;
    unsigned char state[S];
    b.saveState(state);
    sender.loadState(state);
    receiver.loadState(state);
    unsigned char* buffer = new unsigned char[length ? length : 1];
    memcpy(buffer, body, length);
    unsigned char sent[C];
    sender.encrypt(buffer, length, sent);
    check(receiver.decrypt(buffer, length, sent));
    check(length == 0 || memcmp(buffer, body, length) == 0);
    delete[] buffer;

    // Both ends move on in step.
    unsigned char s1[S], s2[S];
    sender.saveState(s1);
    receiver.saveState(s2);
    check(memcmp(s1, s2, S) == 0);
    return 0;
}
