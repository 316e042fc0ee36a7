/*
 * Streams the log line piece by piece; only detail goes through writeLogText, while text and tail
 * are written as given. The fatal variant logs first, then stops.
 */
#include "gen/describe.h"

#include "core/fatal.h"
#include "core/stream.h"
#include "core/string.h"

void logDescriptionError(char const* text, char const* detail, char const* tail)
{
    logStream << text;
    if (detail)
        writeLogText(logStream, string(detail));
    if (tail)
        logStream << tail;
    logStream << "\n";
    // Out before the stop: on Windows nothing flushes after it.
    logStream.flush();
}

void descriptionError(char const* text, char const* detail, char const* tail)
{
    logDescriptionError(text, detail, tail);
    fatalStop();
}
