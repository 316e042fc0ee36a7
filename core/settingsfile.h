// Settings messages: ordered maps from a short text key to a byte string,
// which hold all persistent state. Three byte forms: the file record form,
// the packed form (a whole message inside one value or buffer) and a text
// dump.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "core/base.h"
#include "core/geometry.h"
#include "core/string.h"
#include "core/vector.h"

class ostream;

// Largest key, and largest key plus value a record of the file form can
// describe (its length field is 16 bits and counts the key-length byte).
const unsigned settingsMaxKey = 255;
const unsigned settingsMaxEntry = 65534;

class IMessage : public virtual IBase {
public:
    // Files the value only when the key is absent. Entries too large for the
    // file form are refused with a log line, here and in set().
    virtual void add(string const& key, string const& value) = 0;
    // The stored value, or null.
    virtual string* get(string const& key) = 0;
    virtual void remove(string const& key) = 0;
    // Replaces the value of a present key, else files it.
    virtual void set(string const& key, string const& value) = 0;
    // Packed form into buffer: the bytes written, or -1 when it does not fit.
    virtual int pack(char* buffer, unsigned size) = 0;
    // Reads the packed form with set(); false for empty or truncated data
    // (the records before the fault stay set).
    virtual bool unpack(unsigned char const* data, unsigned size) = 0;
    // File record form: the bytes written, 0 on a write failure.
    virtual int write(FILE* file) = 0;
    // Reads one message in file record form with add(); the bytes consumed
    // (0 at the end of the file). A record whose key length is not below its
    // length is skipped and counted, without a log line: the caller tells of
    // them all at once (logSkippedRecords).
    virtual int read(FILE* file) = 0;
    // The records read() has skipped so far.
    virtual uint64_t skippedRecords() = 0;
    virtual void dump(ostream& stream) = 0;
};

IMessage* createMessage();

// One line for all the bad records a read of a file skipped, none for 0: a
// file from elsewhere may hold millions of them.
void logSkippedRecords(uint64_t count);

string packData(string const& value);
bool unpackData(string* value, string& out);
// 4 bytes, little-endian.
string packData(unsigned value);
// Each element as 4 bytes, little-endian (the u32 array form).
string packArray32(vector<unsigned> const& values);
// A trailing partial element is ignored; false only for a missing value.
bool unpackArray32(string const* value, vector<unsigned>& out);
// 4 bytes only: a value of any other length is refused.
bool unpackData(string const* value, unsigned& out);
string packArray16(vector<unsigned> const& values);
bool unpackArray16(string* value, vector<unsigned>& out);
string packArray8(vector<unsigned> const& values);
bool unpackArray8(string* value, vector<unsigned>& out);
// Left, top, right, bottom as signed 16-bit little-endian values.
string packRect(Rect const& r);
// True only for a value of exactly 8 bytes; otherwise r is untouched.
bool unpackRect(string* value, Rect& r);
