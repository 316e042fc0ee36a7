// Collects what logStream (or another stream) receives while it lives, for
// tests of log lines.
#pragma once

#include "core/stream.h"

class LogCapture {
public:
    explicit LogCapture(ostream& stream = logStream)
        : buffer(stringbuf::out), stream(stream), saved(stream.rdbuf())
    {
        stream.rdbuf(&buffer);
    }
    ~LogCapture() { stream.rdbuf(saved); }
    LogCapture(LogCapture const&) = delete;
    LogCapture& operator=(LogCapture const&) = delete;

    string text() const { return buffer.str(); }
    bool contains(char const* line) const { return text().find(line) != 0xFFFFFFFFu; }

private:
    stringbuf buffer;
    ostream& stream;
    streambuf* saved;
};
