// The descriptor list parser on arbitrary text: the list comes from the
// device, and its names become file names in the cache folder.
#include <stdint.h>

#include "fuzz/check.h"
#include "core/stream.h"
#include "gen/service/descriptors.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    vector<DescriptorEntry> entries;
    // The entries left out are logged: bounded, and not this target's concern.
    streambuf* saved = logStream.rdbuf();
    stringbuf said(stringbuf::out);
    logStream.rdbuf(&said);
    string error = parseDescriptorList(reinterpret_cast<char const*>(data), size, entries);
    logStream.rdbuf(saved);
    check(said.str().size() < 64 * 1024);
    for (DescriptorEntry const& entry : entries) {
        check(error.empty());
        check(isSafeCacheName(entry.name) && entry.size != 0);
        // Only the main description's version names a folder.
        check(entry.name != kMainDescription || isPlainVersion(entry.version));
    }
    return 0;
}
