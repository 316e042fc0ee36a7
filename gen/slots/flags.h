// Boolean and flag kinds: a plain boolean ("bool"), a negatable choice
// ("tristate"), a form-only mode switch ("toggle"), the standard state flags
// of device objects ("enable", "invalid", "dynamic", "active", "preset") and
// letter flags ("flag", "numflag"). The state kinds give each table row its
// status letters and colour and offer filter categories in tables.
#pragma once

#include <stdint.h>

#include "core/base.h"
#include "core/geometry.h"
#include "core/string.h"
#include "core/vector.h"
#include "gen/slots/valueof.h"
#include "gen/type/slot.h"

// A row flag: a letter (0: none) in a colour, with a name and a band; the
// installed screen's flags, or a plain record of them without one.
// Count 0.
IFlag* rowFlag(char letter, char const* name, Color color, int band);

// The flags every state kind shares, made once per process.
enum class StandardFlag { Enabled, Disabled, Invalid, Valid, Dynamic, Active, Inactive, Default };
IFlag* standardFlag(StandardFlag which);

// Standard fields of the state kinds.
constexpr uint32_t kStdDynamicField = 0xFE0007;
constexpr uint32_t kStdInactiveField = 0xFE0008;
constexpr uint32_t kStdDisabledField = 0xFE000A;
constexpr uint32_t kStdDefaultField = 0xFE000D;

// Row colours of the state kinds.
inline Color const kDisabledColor = Color(128, 128, 128);
inline Color const kInvalidColor = Color(255, 0, 0);
inline Color const kDefaultColor = Color(64, 64, 192);
inline Color const kUnsetFlagColor = Color(180, 180, 180);

class SBool : public WithViews<SBool, ADefaultedValueOf<uint8_t>> {
public:
    SBool() {}
    explicit SBool(JSNode const* node);
    // Binders of code-built types; each returns the slot.
    SBool* id(uint32_t boolField);
    SBool* idU32(uint32_t field);
    SBool* idBit(uint32_t field, uint32_t mask, bool inverted = false);
    SBool* idNot(uint32_t boolField);
    SBool* idFlag(uint32_t boolField);

    IFilter* createFilterFor(IEnum* values) override;
    IConvertor* createConvertor() override;
};

// A u32 choice of the "values" enumeration and a "not" byte after it.
class STristate : public WithViews<STristate, AValueOf<uint64_t>> {
public:
    STristate() {}
    explicit STristate(JSNode const* node) { readTextKeys(node); }

    IFilter* createFilterFor(IEnum* values) override;
    IConvertor* createConvertor() override;
};

// Mode buttons on the form's toolbar; the view's value is the mode index.
class SToggle : public WithViews<SToggle, Slot> {
public:
    SToggle() {}
    explicit SToggle(JSNode const* node);
    ~SToggle() override;
    // Takes ownership of text.
    SToggle* addMode(char* text);

    uint32_t id = 0;
    vector<char*> modes;  // owned
};

// The one-byte state kinds.
class AStateSlot : public WithViews<AStateSlot, AValueOf<uint8_t, Slot>> {
public:
    void realize(SlotMaster* master) override;
    void ctor(void* record) override;

    uint8_t state(void const* record) const { return static_cast<uint8_t const*>(record)[offset]; }
    // What realize does besides storing and packing.
    virtual void joinType(SlotMaster* master) {}
    // The filter category in tables, or null for none.
    virtual char const* categoryName() { return nullptr; }

    uint8_t initial = 0;
    bool writable = false;  // packed writable and not optional
    bool optional = false;
    uint32_t standardField = 0;
    bool notPacked = false;  // the standard field holds the negation

protected:
    // New records start at initial.
    bool constructs() override { return true; }
};

class SEnable : public AStateSlot {
public:
    SEnable();
    explicit SEnable(JSNode const* node);
    SEnable* id(uint32_t boolField);
    void realize(SlotMaster* master) override;
    void joinType(SlotMaster* master) override;
    char const* categoryName() override { return "Enabled"; }
    unsigned addRowFlags(vector<IFlag*>& flags, void const* record) override;
    Color rowColor(Color color, void const* record) override;
};

class SInvalid : public AStateSlot {
public:
    SInvalid();
    explicit SInvalid(JSNode const* node);
    void joinType(SlotMaster* master) override;
    char const* categoryName() override { return "Invalid"; }
    unsigned addRowFlags(vector<IFlag*>& flags, void const* record) override;
    Color rowColor(Color color, void const* record) override;
};

class SDynamic : public AStateSlot {
public:
    SDynamic();
    explicit SDynamic(JSNode const* node);
    void joinType(SlotMaster* master) override;
    char const* categoryName() override { return "Dynamic"; }
    unsigned addRowFlags(vector<IFlag*>& flags, void const* record) override;
};

class SActive : public WithViews<SActive, AStateSlot> {
public:
    SActive();
    explicit SActive(JSNode const* node);
    unsigned addRowFlags(vector<IFlag*>& flags, void const* record) override;
};

class SPreset : public AStateSlot {
public:
    SPreset();
    explicit SPreset(JSNode const* node);
    void joinType(SlotMaster* master) override;
    char const* categoryName() override { return "Default"; }
    unsigned addRowFlags(vector<IFlag*>& flags, void const* record) override;
    Color rowColor(Color color, void const* record) override;
};

// A letter shown while the byte differs from the default.
class SFlag : public WithViews<SFlag, AStateSlot> {
public:
    SFlag();
    explicit SFlag(JSNode const* node);
    SFlag* id(uint32_t boolField, bool inverted = false);
    SFlag* idEquals(uint32_t field, uint32_t value);
    void realize(SlotMaster* master) override;
    unsigned addRowFlags(vector<IFlag*>& flags, void const* record) override;

    string hint = string(" ");
    uint32_t band = 0;
    uint8_t nofilter = 0;
    Reference<IFlag> setFlag;
    Reference<IFlag> unsetFlag;
};

// A u32 whose values each have a letter flag.
class SNumFlag : public WithViews<SNumFlag, ADefaultedValueOf<uint32_t, AEditableSlot>> {
public:
    SNumFlag();
    explicit SNumFlag(JSNode const* node);
    SNumFlag* id(uint32_t field);
    // One (value, flag) pair as a member of "c" makes it.
    SNumFlag* addPair(uint32_t value, char const* name, char const* hint);

    void realize(SlotMaster* master) override;
    unsigned addRowFlags(vector<IFlag*>& flags, void const* record) override;

    struct Pair {
        uint32_t value;
        Reference<IFlag> flag;
    };
    vector<Pair> pairs;
    uint32_t band = 0;
    Reference<IFlag> noValueFlag;  // made for a band
};

// The band rule of the letter flags: false when the row already shows a
// letter of band (this slot then adds nothing), else a letterless flag of
// that band is removed. Band 0 takes no part.
bool claimBand(vector<IFlag*>& flags, uint32_t band);

// A name with its first letter upper-cased: the flags' category names.
string categoryOf(char const* name);

// Builders for types made in code.
SBool* sbool(char const* name);
STristate* stristate(char const* name);
SEnable* senable();
SActive* sactive();
SFlag* sflag(char const* name, char hint);
SNumFlag* snumflag();
SToggle* stoggle(char const* name);
