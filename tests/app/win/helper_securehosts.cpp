// Records secure logins and takes the description cache's key as the
// program does, for test_login_device.py: several of these at once must
// lose no line of the record and agree on one key.
// Usage: helper_securehosts <application data folder> <first port> <count>
//   notes the unsalted login of 127.0.<n / 256>.<n % 256>:8291 for count
//   numbers n from the first (one address each: an address keeps only so
//   many ports), in the user data folder under that application data
//   folder, and ends when the record holds them; with a fifth argument
//   "exit", ends at once, whatever still waits for the record's lock;
// helper_securehosts <application data folder> hold <name>
//   holds "<name>.lock" of the user data folder as a process that is stuck
//   would: prints "HELD" and keeps it until its standard input ends;
// helper_securehosts <application data folder> tag
//   prints "TAG <credentialTag of admin and pw at 127.0.0.1:8291 under the
//   key>", or "NO KEY".
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/connect/win/loginsystem.h"
#include "app/main/win/seams.h"
#include "app/win/datafolder.h"
#include "app/sessionstart/address.h"
#include "tests/support/win/pump.h"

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
    if (argc < 3 || argc > 5)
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
    if (strcmp(argv[2], "hold") == 0) {
        string lock = getUserDataFolder() + "\\" + argv[3] + ".lock";
        HANDLE held = CreateFileW(
            widen(lock).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held == INVALID_HANDLE_VALUE)
            return 1;
        printf("HELD\n");
        fflush(stdout);
        while (getchar() != EOF) {}
        CloseHandle(held);
        return 0;
    }
    unsigned first = unsigned(strtoul(argv[2], nullptr, 10));
    unsigned count = unsigned(strtoul(argv[3], nullptr, 10));
    for (unsigned i = 0; i < count; ++i) {
        char peer[32];
        unsigned n = first + i;
        snprintf(peer, sizeof peer, "127.0.%u.%u:8291", n >> 8 & 255, n & 255);
        noteInRecord(peer, LoginProof::unsalted);
    }
    if (argc == 5 && strcmp(argv[4], "exit") == 0)
        return secureHostsWaiting() ? 3 : 0;
    // Proofs that found the lock held wait for it on timers, as the
    // program's message loop runs them.
    return pumpUntil([] { return !secureHostsWaiting(); }, 60000) ? 0 : 1;
}
