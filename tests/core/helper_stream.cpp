// Writes to the process's streams and returns normally, so the test can see
// what reached the handles.
#include <cstring>

#include "core/stream.h"

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "lost";
    if (!strcmp(mode, "lost")) {
        logStream << "flushed line" << endl;
        errorStream << "error line" << endl;
        logStream << "never flushed";
        errorStream << "error never flushed";
    } else if (!strcmp(mode, "long")) {
        // 300 bytes without endl: the full buffer goes out, the tail is lost.
        for (int i = 0; i < 300; ++i)
            logStream << char('a' + i % 26);
    } else if (!strcmp(mode, "pieces")) {
        for (int i = 0; i < 300; ++i)
            logStream << char('a' + i % 26);
        logStream << endl;
    }
    return 0;
}
