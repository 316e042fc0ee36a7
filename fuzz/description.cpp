// The description reader on arbitrary bytes: descriptions come from the
// device. The text is read whole and in chunks cut where the first byte says;
// both must agree on failure and on the tree, and the label tree must load
// whatever tree comes out.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/stream.h"
#include "fuzz/check.h"
#include "gen/reader.h"
#include "gen/skin.h"
#include "tests/gen/tree_text.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t step = 1 + data[0] % 64;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const uint32_t length = uint32_t(size - 1);

    JSNodeReader whole;
    whole.memoryLimit = 16 << 20;
    const bool wholeFailed = whole.feed(text, length) < 0;
    const JSNode* a = wholeFailed ? nullptr : whole.finish();

    JSNodeReader chunked;
    chunked.memoryLimit = 16 << 20;
    bool chunkFailed = false;
    for (uint32_t at = 0; at < length && !chunked.root(); at += uint32_t(step)) {
        uint32_t n = length - at < step ? length - at : uint32_t(step);
        if (chunked.feed(text + at, n) < 0) {
            chunkFailed = true;
            break;
        }
    }
    const JSNode* b = chunkFailed ? nullptr : chunked.finish();
    check(!a == !b);
    check(wholeFailed == chunkFailed || whole.failed() == chunked.failed());
    if (a)
        check(sameTree(a, b));

    if (a) {
        streambuf* saved = logStream.rdbuf();
        stringbuf sink(stringbuf::out);
        logStream.rdbuf(&sink);
        Skin skin;
        skin.load(a);
        skin.dump(0);
        logStream.rdbuf(saved);
    }
    return 0;
}
