// Collects what logStream receives while it lives, for tests of log lines.
#pragma once

#include "core/stream.h"

class LogCapture {
public:
    LogCapture() : buffer(stringbuf::out), saved(logStream.rdbuf()) { logStream.rdbuf(&buffer); }
    ~LogCapture() { logStream.rdbuf(saved); }
    LogCapture(LogCapture const&) = delete;
    LogCapture& operator=(LogCapture const&) = delete;

    string text() const { return buffer.str(); }
    bool contains(char const* line) const { return text().find(line) != 0xFFFFFFFFu; }

private:
    stringbuf buffer;
    streambuf* saved;
};
