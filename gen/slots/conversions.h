// Links: how a field of one object fills a field of another when a context
// menu entry or an alias opens the other object's window. A link names the
// source field (or none: the source object itself), the destination field
// and the conversion between the two values.
//
// Records are objects' own addresses: a source record is the source object
// (an IObject) as a plain pointer, so that the conversions that need the
// object itself (its id, its text, its packed form) can reach it.
#pragma once

#include <stdint.h>

#include "core/base.h"
#include "core/vector.h"

struct JSNode;
class Slot;

// Immutable once read; shared between links through its count.
class Conversion : public IBase {
public:
    // Reserved: every conversion answers 0 and nothing asks.
    virtual int query() { return 0; }
    // source may be null: the source record is then the source object.
    virtual void convert(Slot* source, void* sourceRecord, Slot* destination, void* destinationRecord) = 0;
};

struct LinkEntry {
    char* src = nullptr;               // owned; null: the source object itself
    char* dst = nullptr;               // owned; null when the description gave none
    Conversion* conversion = nullptr;  // one reference
    uint8_t presave = 0;
};

// The links of one owner, freed with it.
class LinkList {
public:
    LinkList() {}
    ~LinkList();
    LinkList(LinkList const&) = delete;
    LinkList& operator=(LinkList const&) = delete;

    vector<LinkEntry> entries;
    // Some entry validates and stores its source field first.
    bool presave = false;
};

// Appends an entry; texts are copied; a null conversion is the shared one
// that converts through the two fields' texts.
void addLink(LinkList& owner, char const* src, char const* dst, Conversion* conversion, bool presave);
// Reads one link element ("src", "dst", "conv", "presave", "bool", "val",
// "id", "mid", "aid") and appends it. An unknown "conv" stops the program.
void readLink(JSNode const* node, LinkList& owner);
// The conversion of a name, as a link element would make it (count 0), or
// null for an unknown name; for the tests and code-built links.
Conversion* createConversion(
    char const* name, uint32_t value, bool asByte, uint32_t id, uint32_t mid, uint32_t aid);
// The shared text conversion (never released).
Conversion* identityConversion();
