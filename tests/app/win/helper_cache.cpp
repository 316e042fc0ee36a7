// The description cache folders for the Python tests. Arguments:
//   <application data folder> clean <all 0|1> <yyyy-mm-dd>  runs cleanCache as on that day
//   <application data folder> folder <version> <crc> <device> prints deviceCacheFolder
//   <application data folder> hold <version> <crc> <device>   the same, then holds the
//       folder, as a running session does, until a line or the end of standard input
// A device "-" asks for this process's session folder.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/cache.h"
#include "app/win/datafolder.h"
#include "app/main/win/seams.h"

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
    installProgramSeams();
    if (argc != 5 && argc != 6)
        return 2;
    appData = argv[1];
    programServices().appDataLookup = lookup;
    applyProgramServices();
    string command = argv[2];
    if (command == "clean") {
        unsigned year = 0, month = 0, day = 0;
        if (sscanf(argv[4], "%u-%u-%u", &year, &month, &day) != 3)
            return 3;
        cleanCache(atoi(argv[3]) != 0, packDosDate(year, month, day));
        return 0;
    }
    if ((command == "folder" || command == "hold") && argc == 6) {
        string device = strcmp(argv[5], "-") == 0 ? string() : string(argv[5]);
        printf("%s\n", deviceCacheFolder(argv[3], uint32_t(strtoul(argv[4], nullptr, 10)), device).c_str());
        fflush(stdout);
        if (command == "hold") {
            char line[16];
            fgets(line, sizeof line, stdin);
        }
        return 0;
    }
    return 4;
}
