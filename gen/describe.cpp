#include "gen/describe.h"

#include "core/fatal.h"
#include "core/stream.h"
#include "core/string.h"

void logDescriptionError(char const* text, char const* detail)
{
    logStream << text;
    if (detail)
        writeLogText(logStream, string(detail), 128);
    logStream << "\n";
    // Out before the stop: on Windows nothing flushes after it.
    logStream.flush();
}

void descriptionError(char const* text, char const* detail)
{
    logDescriptionError(text, detail);
    fatalStop();
}
