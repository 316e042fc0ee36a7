// Text slot kinds: the string and its variants (secret, password, script,
// version, multi-line text, packet dump), the list of strings, the link to
// another object, raw bytes, the object's comment and the file marker.
#pragma once

#include <stdint.h>

#include "core/string.h"
#include "core/vector.h"
#include "gen/slots/valueof.h"
#include "gen/type/slot.h"

class SString : public WithViews<SString, AOwnedValueOf<string>> {
public:
    SString();
    explicit SString(JSNode const* node);
    // The reader of "string" and the first step of every variant's.
    void setup(JSNode const* node);
    // Binds the value to a string field (code-built types).
    void id(uint32_t field);

    void ctor(void* record) override;
    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
    unsigned charWidth() override;

    string def;
    int32_t minLength = 0;
    int32_t maxLength = -1;
    uint8_t cols = 0;
    uint8_t defUser = 0;
    uint8_t strict = 0;
    uint8_t fullCategory = 0;
    uint8_t ipList = 0;
};

class SSecret : public WithViews<SSecret, SString> {
public:
    SSecret() {}
    explicit SSecret(JSNode const* node);
    IConvertor* createConvertor() override;

    uint8_t isPrivate = 0;
};

// Never a table column, and no field in a read-only form.
class SPassword : public WithViews<SPassword, SString> {
public:
    SPassword() {}
    explicit SPassword(JSNode const* node) : WithViews(node) {}
};

class SScript : public WithViews<SScript, SString> {
public:
    SScript() {}
    explicit SScript(JSNode const* node) : WithViews(node) {}
};

// Texts ordered by their version number.
class SVersion : public SString {
public:
    SVersion() {}
    explicit SVersion(JSNode const* node) : SString(node) {}
    IConvertor* createConvertor() override;
    unsigned charWidth() override;
};

class SMultilineString : public WithViews<SMultilineString, SString> {
public:
    SMultilineString() {}
    explicit SMultilineString(JSNode const* node);

    int32_t lines = 1;
};

// A packet dump: 73 columns by 20 lines of fixed-width text.
class SPacket : public WithViews<SPacket, SString> {
public:
    SPacket() {}
    explicit SPacket(JSNode const* node) : WithViews(node) {}
    IConvertor* createConvertor() override;
};

class SStringArray : public WithViews<SStringArray, AOwnedValueOf<vector<string>>> {
public:
    SStringArray();
    explicit SStringArray(JSNode const* node);
    // Binds the list to a string-array field (code-built types).
    void id(uint32_t field);
    void size(int32_t columns, int32_t rowCount);

    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
    unsigned charWidth() override;

    int32_t cols = 0;
    int32_t rows = 0;
};

// The id of another object (0xFFFFFFFF: none), chosen by its name among the
// objects at a device path.
class SHyperlink : public WithViews<SHyperlink, AValueOf<uint32_t>> {
public:
    SHyperlink();
    explicit SHyperlink(JSNode const* node);
    ~SHyperlink() override;

    void realize(SlotMaster* master) override;
    void dropCaches() override;
    void ctor(void* record) override;
    IConvertor* createConvertor() override;
    IEnum* objectsEnum();
    // The objects' device path (ids ended by 0xFFFFFFFF), for code-built links.
    void setPath(uint32_t const* ids);

    vector<uint32_t> path;     // ended by 0xFFFFFFFF; empty until read
    CEnum* objects = nullptr;  // owned; made at realize

protected:
    bool constructs() override { return true; }
};

// Raw bytes ("raw"): a byte vector packed from an "r" field, or the whole
// message without one.
class SRaw : public AOwnedValueOf<Raw> {
public:
    SRaw() {}
    explicit SRaw(JSNode const* node);
    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
};

// The object's comment: packed from STD_DESCR and found by its tag 4.
class SComment : public AOwnedValueOf<string, Slot> {
public:
    SComment();
    explicit SComment(JSNode const* node);

    string valueText(void const* record) override;
};

// Gives the table of its type file transfer (its view code, instead of a
// column); no value.
class SFile : public WithViews<SFile, Slot> {
public:
    SFile() {}
    explicit SFile(JSNode const* node) { readSlotKeys(node); }
};

// The comment's field.
constexpr uint32_t kCommentField = 0xFE0009;
// The tag by which a type finds its comment slot.
constexpr int32_t kCommentTag = 4;

// Builders for types made in code: a new slot of the kind, named by a copy
// of name when it is not null.
SString* sstring(char const* name);
SSecret* ssecret(char const* name);
SPassword* spassword(char const* name);
SScript* sscript(char const* name);
SVersion* sversion(char const* name);
SMultilineString* smultilineString(char const* name);
SPacket* spacket(char const* name);
SStringArray* sstringArray(char const* name);
SHyperlink* shyperlink(char const* name);
SComment* scomment();
SFile* sfile();
