/*
 * Builds slots whose values are shown as text, either from a description node or through the
 * builder functions at the end. Reading a node fills the slot's options and gives it a packer,
 * which moves the value between message and record. The convertor and filter are made later from
 * those options, so options must be set before they are asked for. A link also needs realize
 * first, since its list of objects is made there. The kind table maps each description name to the
 * constructor that reads the node.
 */
#include "gen/slots/text.h"

#include <new>

#include "api/login/login.h"
#include "api/packer/kind.h"
#include "api/packer/members.h"
#include "core/convert/array.h"
#include "core/convert/enumconv.h"
#include "core/convert/filter.h"
#include "core/convert/text.h"
#include "core/fatal.h"
#include "gen/reader.h"
#include "gen/slots/kindkeys.h"
#include "gen/slots/kinds.h"
#include "gen/type/enums.h"
#include "gen/type/keys.h"
#include "gen/type/type.h"

namespace {

// Its value is the message as a whole, so it is built with kNoField. Only reading does anything:
// pack and erase are empty, which keeps a record's raw copy from overwriting fields that other
// slots pack.
class WholeMessagePacker : public MemberPacker {
public:
    using MemberPacker::MemberPacker;
    void unpack(zq::message const& msg, void* record) override
    {
        if (Raw* v = value<Raw>(record))
            msg.flattenToVector(*v);
    }
    void pack(zq::message&, void const*) override {}
    // True for every message, since the value does not depend on one field being there.
    bool has(zq::message const&) override { return true; }
    void erase(zq::message&) override {}
    void setValue(void* record, void const* from) override { copyIn<Raw>(record, from); }
    void getValue(void const* record, void* to) override { copyOut<Raw>(record, to); }
};

// A raw value read from the whole message (its flat form); it writes
// nothing back: the device's own fields are packed by their own slots.
IMemberPacker* wholeMessagePacker(member const& m)
{
    // The packer treats the member's storage as a Raw, so a member of another size must be stopped
    // here.
    checkMemberSize(m, sizeof(Raw));
    return new WholeMessagePacker(m, kNoField);
}

}  // namespace

// SString

SString::SString() {}

SString::SString(JSNode const* node) { setup(node); }

// Runs inside the constructor, so a variant reads its own keys on top of what this has set. An
// "id" that is not an 's' field binds nothing, and the slot then falls to the unbound packer
// below.
void SString::setup(JSNode const* node)
{
    readTextKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        uint32_t field;
        // Keys apply in the order they stand: "big" after "cols" may widen it.
        if (jsKeyIs(k, "big")) {
            // With "cols" 4 before it "big" gives 10, and with 12 before it the 12 stays. With
            // "big" first, a later "cols" 4 wins.
            if (keyFlag(c) && cols <= 9)
                cols = 10;
        } else if (jsKeyIs(k, "cols")) {
            // The width is held in one byte, so it has to stay within 255.
            cols = uint8_t(c->intValue(0));
        } else if (jsKeyIs(k, "def")) {
            if (char const* text = c->stringValue())
                def = text;
        } else if (jsKeyIs(k, "defuser")) {
            defUser = keyFlag(c);
        } else if (jsKeyIs(k, "fullcategory")) {
            fullCategory = keyFlag(c);
        } else if (jsKeyIs(k, "id")) {
            if (readFieldId(c, 's', field))
                id(field);
        } else if (jsKeyIs(k, "iplist")) {
            ipList = keyFlag(c);
        } else if (jsKeyIs(k, "max")) {
            // Without a limit this holds -1, which createConvertor casts back to 0xFFFFFFFF, the
            // largest length.
            maxLength = int32_t(c->intValue(0xFFFFFFFF));
        } else if (jsKeyIs(k, "min")) {
            minLength = int32_t(c->intValue(0));
        } else if (jsKeyIs(k, "strict")) {
            strict = keyFlag(c);
        } else if (jsKeyIs(k, "verybig")) {
            if (keyFlag(c))
                cols = 20;
        }
    });
    // Tested after all the keys, so that "id" may stand anywhere in the node.
    if (!packer)
        setPacker(unboundPacker(valueMember(mbr_type_string())));
}

void SString::id(uint32_t field) { setPacker(createStringPacker(valueMember(mbr_type_string()), field)); }

void SString::ctor(void* record)
{
    // Placement new builds the string in raw storage, so no live string may be there already.
    // "defuser" wins over "def", and the user is asked for at each construction, not when the type
    // is read.
    new (valueIn<string>(this, record)) string(defUser ? getLogin()->getUser() : def);
}

IConvertor* SString::createConvertor()
{
    // The first match wins: "strict" counts only together with "values", and the length limits and
    // the category flag reach the convertor only when neither earlier case applies.
    if (strict && values)
        return selectionConvertor(valuesEnum());
    if (ipList)
        return sortedTextConvertor();
    return textConvertor(uint32_t(minLength), uint32_t(maxLength), fullCategory != 0);
}

IFilter* SString::createFilterFor(IEnum* choices) { return textFilter(getMbr(), choices); }
unsigned SString::charWidth() { return cols; }

// Variants

SSecret::SSecret(JSNode const* node) : WithViews(node)
{
    // Present at all means private: "private" 0 too.
    if (node && node->member("private"))
        isPrivate = 1;
}

IConvertor* SSecret::createConvertor()
{
    // Of the options read by the base, only the two length limits are used here; "values",
    // "strict" and "iplist" have no effect on this convertor.
    return secretTextConvertor(uint32_t(minLength), uint32_t(maxLength));
}

IConvertor* SVersion::createConvertor() { return versionTextConvertor(); }
// Fixed, so "cols", "big" and "verybig" do not change the width.
unsigned SVersion::charWidth() { return 10; }

SMultilineString::SMultilineString(JSNode const* node) : WithViews(node)
{
    // A missing key, or no node, leaves the initial single line.
    if (JSNode const* n = node ? node->member("lines") : nullptr)
        lines = int32_t(n->intValue(1));
}

IConvertor* SPacket::createConvertor() { return textConvertor(0, 0xFFFFFFFF, false); }

// SStringArray

SStringArray::SStringArray() {}

SStringArray::SStringArray(JSNode const* node)
{
    readTextKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        uint32_t field;
        // Capital 'S' marks a field holding a list of strings; a plain 's' field is not accepted
        // here.
        if (jsKeyIs(k, "rows"))
            rows = int32_t(c->intValue(0));
        else if (jsKeyIs(k, "cols"))
            cols = int32_t(c->intValue(0));
        else if (jsKeyIs(k, "id") && readFieldId(c, 'S', field))
            id(field);
    });
}

void SStringArray::id(uint32_t field)
{
    setPacker(createStringArrayPacker(valueMember(mbr_type_StringArray()), field, kNoField, false));
}

void SStringArray::size(int32_t columns, int32_t rowCount)
{
    cols = columns;
    rows = rowCount;
}

IConvertor* SStringArray::createConvertor()
{
    return arrayConvertor(stringArrayAccessor(), textConvertor(0, 0xFFFFFFFF, false), false);
}

IFilter* SStringArray::createFilterFor(IEnum*)
{
    // The inner filter works on one element at a time. An element is itself a string, so its
    // member lies at offset 0. The choices passed in are not used.
    return arrayFilter(getMbr(), stringArrayAccessor(), textFilter(member(0, mbr_type_string()), nullptr));
}

unsigned SStringArray::charWidth() { return unsigned(cols); }

// SHyperlink

SHyperlink::SHyperlink() {}

SHyperlink::SHyperlink(JSNode const* node)
{
    readTextKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        uint32_t field;
        if (jsKeyIs(k, "id") && readFieldId(c, 'u', field)) {
            setPacker(createU32Packer(valueMember(mbr_type_generic(4)), field));
        } else if (jsKeyIs(k, "path")) {
            // Cleared first, so a repeated key replaces the path. Ids 20 and 5 become 20, 5,
            // 0xFFFFFFFF.
            path.clear();
            for (JSNode const* e = c->firstChild(); e; e = e->next)
                path.push_back(e->intValue(0));
            path.push_back(0xFFFFFFFF);
        }
    });
}

SHyperlink::~SHyperlink() { delete objects; }

// Copies the ids, so the caller's array need not outlive the call. The array must end with
// 0xFFFFFFFF, the loop's only stop.
void SHyperlink::setPath(uint32_t const* ids)
{
    path.clear();
    for (; *ids != 0xFFFFFFFF; ++ids)
        path.push_back(*ids);
    path.push_back(0xFFFFFFFF);
}

constexpr AssertPoint kLinkWithoutPath {"gen/slots", 1305};

void SHyperlink::realize(SlotMaster* master)
{
    AValueOf::realize(master);
    // A link names objects somewhere: without a path it names nothing.
    if (path.empty())
        assertFailed(kLinkWithoutPath);
    // Realizing again replaces the earlier list instead of leaking it.
    delete objects;
    objects = cenum(path.begin());
}

void SHyperlink::dropCaches()
{
    ATextSlot::dropCaches();
    if (objects)
        objects->dropCache();
}

void SHyperlink::ctor(void* record) { *valueIn<uint32_t>(this, record) = 0xFFFFFFFF; }
// Null until realize has run, so a convertor made before that would be given no objects to name.
IEnum* SHyperlink::objectsEnum() { return objects ? objects->getEnum() : nullptr; }
IConvertor* SHyperlink::createConvertor() { return hyperlinkConvertor(objectsEnum()); }

// SRaw

SRaw::SRaw(JSNode const* node)
{
    readTextKeys(node);
    member value = valueMember(mbr_type_Raw());
    eachKey(node, [&](char const* k, JSNode const* c) {
        uint32_t field;
        if (jsKeyIs(k, "id") && readFieldId(c, 'r', field))
            setPacker(createRawPacker(value, field));
    });
    // Also reached when "id" is present but is not an 'r' field: the slot then shows the whole
    // message.
    if (!packer)
        setPacker(wholeMessagePacker(value));
}

IConvertor* SRaw::createConvertor() { return hexConvertor(); }
IFilter* SRaw::createFilterFor(IEnum* choices) { return rawFilter(getMbr(), getConvertor(), choices); }

// SComment

SComment::SComment()
{
    // Field and tag are fixed here, so the node constructor delegates to this one and reads just
    // the common slot keys.
    setPacker(createStringPacker(valueMember(mbr_type_string()), kCommentField));
    tag = kCommentTag;
}

SComment::SComment(JSNode const* node) : SComment() { readSlotKeys(node); }

// Returns a copy of the stored text with no convertor in between; the record must already hold a
// constructed string.
string SComment::valueText(void const* record) { return *valueIn<string>(this, record); }

// The family's kinds

namespace {

// The rows stand in ascending order of name; keep it so when adding one.
constexpr KindMaker kTexts[] = {
    {"comment", makeKind<SComment>},
    {"file", makeKind<SFile>},
    {"hyperlink", makeKind<SHyperlink>},
    {"multilinestring", makeKind<SMultilineString>},
    {"packet", makeKind<SPacket>},
    {"password", makeKind<SPassword>},
    {"raw", makeKind<SRaw>},
    {"script", makeKind<SScript>},
    {"secret", makeKind<SSecret>},
    {"string", makeKind<SString>},
    {"stringarray", makeKind<SStringArray>},
    {"version", makeKind<SVersion>},
};

}  // namespace

// A const at namespace scope is local to its file by default; extern makes it visible to others.
extern KindFamily const kTextKinds = kindFamily(kTexts);

// Builders

SString* sstring(char const* name) { return named(new SString, name); }
SSecret* ssecret(char const* name) { return named(new SSecret, name); }
SPassword* spassword(char const* name) { return named(new SPassword, name); }
SScript* sscript(char const* name) { return named(new SScript, name); }
SVersion* sversion(char const* name) { return named(new SVersion, name); }
SMultilineString* smultilineString(char const* name) { return named(new SMultilineString, name); }
SPacket* spacket(char const* name) { return named(new SPacket, name); }
SStringArray* sstringArray(char const* name) { return named(new SStringArray, name); }
SHyperlink* shyperlink(char const* name) { return named(new SHyperlink, name); }
SComment* scomment() { return new SComment; }
SFile* sfile() { return new SFile; }
