// The address lists the Windows benchmarks load: `rows` records of the
// shapes a user keeps, in the list file format.
#pragma once

#include <stdio.h>

#include "app/local/addresslistfile.h"
#include "app/local/addressstore.h"
#include "core/msgnames.h"

namespace bench {

// Writes the list to path; false when it could not be written.
inline bool writeAddressList(string const& path, unsigned rows)
{
    vector<zq::message> records;
    for (unsigned i = 0; i < rows; ++i) {
        char host[32];
        snprintf(host, sizeof host, "10.%u.%u.%u", i >> 16, (i >> 8) & 255, i & 255);
        zq::message m;
        m.set(addr::Address, string(host));
        m.set(addr::User, string("admin"));
        m.set(addr::Password, string("secret-password"));
        m.set(addr::KeepPassword, true);
        m.set(addr::Note, string("rack 4, row 2"));
        m.set(addr::Group, string(i % 7 ? "lab" : "core"));
        m.set(addr::SecureMode, true);
        records.push_back(m);
    }
    return replaceFile(path, encodeAddressList(records, string(), nullptr));
}

}  // namespace bench
