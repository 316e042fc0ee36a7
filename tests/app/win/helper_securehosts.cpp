// Records secure logins and takes the description cache's key as the
// program does, for test_login_device.py: several of these at once must
// lose no line of the record and agree on one key.
// Usage: helper_securehosts <application data folder> <first port> <count>
//   notes the unsalted login of 127.0.0.1:<port> for count ports from the
//   first, in the user data folder under that application data folder;
// helper_securehosts <application data folder> tag
//   prints "TAG <credentialTag of admin and pw at 127.0.0.1:8291 under the
//   key>", or "NO KEY".
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include "app/connect/win/loginsystem.h"
#include "app/main/win/seams.h"
#include "app/sessionstart/address.h"

namespace {

string appData;

bool lookup(string& folder)
{
    folder = appData;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
        return 2;
    installProgramSeams();
    appData = argv[1];
    programServices().appDataLookup = lookup;
    applyProgramServices();
    if (argc == 3) {
        unsigned char key[kCacheKeyLength];
        if (!readUserCacheKey(key)) {
            printf("NO KEY\n");
            return 1;
        }
        printf("TAG %s\n", credentialTag(key, "127.0.0.1:8291", "admin", "pw").c_str());
        return 0;
    }
    unsigned first = unsigned(strtoul(argv[2], nullptr, 10));
    unsigned count = unsigned(strtoul(argv[3], nullptr, 10));
    for (unsigned i = 0; i < count; ++i) {
        char peer[32];
        snprintf(peer, sizeof peer, "127.0.0.1:%u", first + i);
        noteInRecord(peer, LoginProof::unsalted);
    }
    return 0;
}
