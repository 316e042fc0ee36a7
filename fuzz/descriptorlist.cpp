// The descriptor list parser on arbitrary text: the list comes from the
// device, and its names become file names in the cache folder.
#include <stdint.h>

#include "fuzz/check.h"
#include "gen/service/descriptors.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    vector<DescriptorEntry> entries;
    string error = parseDescriptorList(reinterpret_cast<char const*>(data), size, entries);
    for (DescriptorEntry const& entry : entries) {
        check(error.empty());
        check(isSafeCacheName(entry.name) && entry.size != 0);
        check(entry.version.empty() || isPlainVersion(entry.version));
    }
    return 0;
}
