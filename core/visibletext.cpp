#include "core/visibletext.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <iterator>

namespace {

struct CodeRange {
    uint32_t first, last;
};

struct ScriptRange {
    uint32_t first, last;
    uint8_t script;
};

// Unicode's joining types: non-joining, transparent (marks), left, right,
// dual joining, join causing.
enum Joining : uint32_t {
    kNonJoining,
    kTransparent,
    kLeftJoining,
    kRightJoining,
    kDualJoining,
    kJoinCausing
};

#include "core/unicodetables.inc"

// What a character is before its place is looked at.
enum class Kind : uint8_t { plain, alike, hidden, zwnj, zwj, emojiSelector, mongolianControl, tag };

struct KindRange {
    uint32_t first, last;
    Kind kind;
};

// From U+00A0 on, in code point order; everything between is plain.
constexpr KindRange kKinds[] = {
    {0x00A0, 0x00A0, Kind::alike},
    {0x00AD, 0x00AD, Kind::hidden},
    {0x034F, 0x034F, Kind::hidden},
    {0x061C, 0x061C, Kind::hidden},
    {0x115F, 0x1160, Kind::hidden},
    {0x1680, 0x1680, Kind::alike},
    {0x17B4, 0x17B5, Kind::hidden},
    {0x180B, 0x180F, Kind::mongolianControl},
    {0x2000, 0x200A, Kind::alike},
    {0x200B, 0x200B, Kind::hidden},
    {0x200C, 0x200C, Kind::zwnj},
    {0x200D, 0x200D, Kind::zwj},
    {0x200E, 0x200F, Kind::hidden},
    {0x202A, 0x202E, Kind::hidden},
    {0x202F, 0x202F, Kind::alike},
    {0x205F, 0x205F, Kind::alike},
    {0x2060, 0x206F, Kind::hidden},
    {0x2800, 0x2800, Kind::hidden},
    {0x3000, 0x3000, Kind::alike},
    {0x3164, 0x3164, Kind::hidden},
    {0xFE00, 0xFE0D, Kind::hidden},
    {0xFE0E, 0xFE0F, Kind::emojiSelector},
    {0xFEFF, 0xFEFF, Kind::hidden},
    {0xFFA0, 0xFFA0, Kind::hidden},
    {0xFFF0, 0xFFFB, Kind::hidden},
    {0x13430, 0x1343F, Kind::hidden},
    {0x1BCA0, 0x1BCA3, Kind::hidden},
    {0x1D173, 0x1D17A, Kind::hidden},
    {0xE0000, 0xE001F, Kind::hidden},
    {0xE0020, 0xE007F, Kind::tag},
    {0xE0080, 0xE0FFF, Kind::hidden},
};

// Marks looked past on either side of a joiner: no script piles up more on
// one letter, and a hostile text must not make each joiner walk all of it.
constexpr unsigned kMarksPassed = 32;

// Tags looked past on either side of a tag: the subdivision flags take
// six at most, and the walk stays bounded as the marks' does.
constexpr unsigned kTagsPassed = 32;

constexpr uint32_t kVariation16 = 0xFE0F;
constexpr uint32_t kKeycap = 0x20E3;
constexpr uint32_t kCancelTag = 0xE007F;

// The range of a sorted table that holds code, or null.
template <typename Range, size_t N> Range const* rangeOf(Range const (&table)[N], uint32_t code)
{
    Range const* after =
        std::upper_bound(table, table + N, code, [](uint32_t c, Range const& r) { return c < r.first; });
    return after != table && code <= after[-1].last ? after - 1 : nullptr;
}

Kind kindOf(uint32_t code)
{
    KindRange const* range = code < 0xA0 ? nullptr : rangeOf(kKinds, code);
    return range ? range->kind : Kind::plain;
}

Joining joiningOf(uint32_t code)
{
    if (code == kNoCharacter)
        return kNonJoining;
    // The last run that starts at or before code.
    uint32_t const* after = std::upper_bound(std::begin(kJoiningRuns), std::end(kJoiningRuns), code << 3 | 7);
    return after != std::begin(kJoiningRuns) ? Joining(after[-1] & 7) : kNonJoining;
}

bool isVirama(uint32_t code) { return std::binary_search(std::begin(kViramas), std::end(kViramas), code); }

// A virama of the consonant's own script follows it.
bool isConsonantBeforeVirama(uint32_t consonant, uint32_t virama)
{
    ScriptRange const* range = rangeOf(kConsonants, consonant);
    uint32_t const* at = std::lower_bound(std::begin(kViramas), std::end(kViramas), virama);
    return range && at != std::end(kViramas) && *at == virama &&
        kViramaScripts[at - std::begin(kViramas)] == range->script;
}

// The tags that spell an emoji tag sequence's subdivision or text.
bool isTagLetter(uint32_t code) { return code >= 0xE0020 && code < kCancelTag; }

bool isPictograph(uint32_t code) { return rangeOf(kPictographs, code) != nullptr; }

bool isEmojiModifier(uint32_t code) { return code >= 0x1F3FB && code <= 0x1F3FF; }

bool isMongolianLetter(uint32_t code) { return code >= 0x1820 && code <= 0x18AA; }

// The characters of a text around a place in it; a byte that is no UTF-8
// reads as kNoCharacter, the ends of the text too.
struct Around {
    char const* text;
    uint32_t n;

    // The character that ends at `end`, and where it starts.
    uint32_t before(uint32_t end, uint32_t& start) const
    {
        start = end;
        if (end == 0)
            return kNoCharacter;
        unsigned char last = static_cast<unsigned char>(text[end - 1]);
        if (last < 0x80) {
            start = end - 1;
            return last;
        }
        for (uint32_t back = 2; back <= 4 && back <= end; ++back) {
            unsigned char lead = static_cast<unsigned char>(text[end - back]);
            if ((lead & 0xC0) == 0x80)
                continue;
            uint32_t code = 0;
            if (utf8Sequence(text + end - back, back, code) != back)
                return kNoCharacter;
            start = end - back;
            return code;
        }
        return kNoCharacter;
    }
    // The character that starts at `at`, and where the next starts.
    uint32_t after(uint32_t at, uint32_t& next) const
    {
        next = at;
        if (at >= n)
            return kNoCharacter;
        unsigned char first = static_cast<unsigned char>(text[at]);
        if (first < 0x80) {
            next = at + 1;
            return first;
        }
        uint32_t code = 0;
        uint32_t length = utf8Sequence(text + at, n - at, code);
        if (!length)
            return kNoCharacter;
        next = at + length;
        return code;
    }
    // The joining type of the nearest character that is no mark, before
    // `at` or from `at` on.
    Joining joiningBeside(uint32_t at, bool backward) const
    {
        for (unsigned i = 0; i <= kMarksPassed; ++i) {
            Joining j = joiningOf(backward ? before(at, at) : after(at, at));
            if (j != kTransparent)
                return j;
        }
        return kNonJoining;
    }
    // A pictograph stands before `end`, with its presentation selector or
    // skin tone after it.
    bool pictographBefore(uint32_t end) const
    {
        uint32_t code = before(end, end);
        for (unsigned i = 0; i < 2 && (code == kVariation16 || isEmojiModifier(code)); ++i)
            code = before(end, end);
        return isPictograph(code);
    }
    // The tag at `at` belongs to an emoji tag sequence: a pictograph (with
    // its selector or skin tone), one or more tags of its text, and the
    // cancel tag that ends it. Longer texts than kTagsPassed tags are not
    // read as one.
    bool inTagSequence(uint32_t at, uint32_t tag, uint32_t next) const
    {
        unsigned letters = isTagLetter(tag) ? 1 : 0;
        uint32_t start = at, previous = 0;
        for (uint32_t code = before(start, previous); isTagLetter(code) && letters <= kTagsPassed;
             code = before(start, previous)) {
            start = previous;
            ++letters;
        }
        uint32_t end = tag;
        for (uint32_t following = next; isTagLetter(end) && letters <= kTagsPassed;) {
            end = after(following, following);
            letters += isTagLetter(end) ? 1 : 0;
        }
        return end == kCancelTag && letters >= 1 && letters <= kTagsPassed && pictographBefore(start);
    }
};

// How a joiner or selector looks in its place: plain where a script shapes
// by it, alike where only a presentation needs it, hidden elsewhere.
Look lookInPlace(Kind kind, Around const& around, uint32_t at, uint32_t next)
{
    uint32_t start = 0, following = 0;
    uint32_t previous = around.before(at, start);
    bool needed = false;
    switch (kind) {
    case Kind::zwnj: {
        Joining left = around.joiningBeside(at, true), right = around.joiningBeside(next, false);
        bool keepsApart = (left == kLeftJoining || left == kDualJoining) &&
            (right == kRightJoining || right == kDualJoining);
        return isVirama(previous) || keepsApart ? Look::plain : Look::hidden;
    }
    case Kind::zwj:
        // After a virama, or between a consonant and its virama (RA ZWJ
        // VIRAMA: the Bengali ya-phala after ra, the Kannada ra without
        // its arkavattu).
        if (isVirama(previous) || isConsonantBeforeVirama(previous, around.after(next, following)))
            return Look::plain;
        needed = around.pictographBefore(at) && isPictograph(around.after(next, following));
        break;
    case Kind::emojiSelector:
        needed = isPictograph(previous) ||
            (((previous >= '0' && previous <= '9') || previous == '#' || previous == '*') &&
                around.after(next, following) == kKeycap);
        break;
    case Kind::mongolianControl:
        needed = isMongolianLetter(previous);
        break;
    case Kind::tag:
        needed = around.inTagSequence(at, around.after(at, following), next);
        break;
    default:
        break;
    }
    return needed ? Look::alike : Look::hidden;
}

}  // namespace

Look lookAt(char const* text, uint32_t n, uint32_t at, uint32_t code, uint32_t length)
{
    Kind kind = kindOf(code);
    switch (kind) {
    case Kind::plain:
        return Look::plain;
    case Kind::alike:
        return Look::alike;
    case Kind::hidden:
        return Look::hidden;
    default:
        return lookInPlace(kind, Around {text, n}, at, at + length);
    }
}

bool reordersText(uint32_t code)
{
    return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
        (code >= 0x2066 && code <= 0x2069);
}

ShownStep shownAt(char const* text, uint32_t n, uint32_t at)
{
    unsigned char c = static_cast<unsigned char>(text[at]);
    ShownStep step {1, c, ""};
    if (c == '\\' || c == '\n' || c == '\r' || c == '\t') {
        step.escape[0] = '\\';
        step.escape[1] = c == '\\' ? '\\' : c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
        step.escape[2] = 0;
    } else if (c < 0x20 || c == 0x7F) {
        snprintf(step.escape, sizeof step.escape, "\\x%02x", c);
    } else if (c >= 0x80) {
        uint32_t code = 0;
        uint32_t length = utf8Sequence(text + at, n - at, code);
        if (!length) {
            step.code = kNoCharacter;
            snprintf(step.escape, sizeof step.escape, "\\x%02x", c);
        } else {
            step.length = length;
            step.code = code;
            if (isControlCode(code) || lookAt(text, n, at, code, length) != Look::plain)
                snprintf(step.escape, sizeof step.escape, "\\u%04x", unsigned(code));
        }
    }
    return step;
}

string visibleText(string const& text)
{
    string out;
    char const* p = text.c_str();
    uint32_t n = text.size(), start = 0, i = 0;
    while (i < n) {
        ShownStep step = shownAt(p, n, i);
        if (step.escape[0]) {
            // Room by doubling: a text of nothing but escapes would
            // otherwise move the whole output at each one.
            out.reserveGrowing(out.size() + (i - start) + uint32_t(strlen(step.escape)));
            out.append(p + start, i - start);
            out += step.escape;
            start = i + step.length;
        }
        i += step.length;
    }
    out.append(p + start, n - start);
    return out;
}

uint32_t firstHidden(string const& text)
{
    char const* p = text.c_str();
    uint32_t n = text.size();
    for (uint32_t i = 0; i < n;) {
        uint32_t code = static_cast<unsigned char>(p[i]), length = 1;
        if (code >= 0x80 && (length = utf8Sequence(p + i, n - i, code)) == 0) {
            ++i;
            continue;
        }
        if (lookAt(p, n, i, code, length) == Look::hidden)
            return code;
        i += length;
    }
    return kNoCharacter;
}
