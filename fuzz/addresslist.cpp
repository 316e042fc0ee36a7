// Address-list files as found in the user's folder or picked for import: any
// bytes, plain or enciphered, .cdb or .kvx. The first byte picks the password
// and the import mode. A plain list read back from its own encoding holds as
// many records as were read.
#include <stddef.h>
#include <stdint.h>

#include "app/local/addresslistfile.h"
#include "core/stream.h"
#include "fuzz/check.h"

namespace {

// The reader logs each record it skips: a fuzzer's log is for its findings.
class Discard : public streambuf {
public:
    int overflow(int c) override { return c & 0xff; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool quiet = [] {
        static Discard sink;
        logStream.rdbuf(&sink);
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;
    string password((data[0] & 1) ? "secret" : "");
    bool importing = (data[0] & 2) != 0;
    ++data;
    --size;

    listOpensWith(data, size, password);
    vector<zq::message> records;
    if (decodeAddressList(data, size, password, importing, records) != ListState::Loaded)
        return 0;
    zq::bytes again = encodeAddressList(records, string(), nullptr);
    vector<zq::message> reread;
    check(decodeAddressList(again.data(), again.size(), string(), false, reread) == ListState::Loaded ||
        records.empty());
    check(reread.size() == records.size());

    // The exported form of every record reads back as one address.
    for (zq::message const& record : records) {
        zq::bytes out;
        exportAddress(record, true).write(out);
        KeyValueRecord kv;
        size_t pos = 0;
        check(kv.read(out.data(), out.size(), pos));
        zq::message back;
        importAddress(kv, back);
    }
    return 0;
}
