#pragma once
// What a reader is shown of a text that comes from outside (a device's file
// name, a value in a log line): each character draws as itself, except those
// that would let the text pass for another. Wherever such a text is shown
// (the log, the File List, a status line), those are written as escapes, and
// a name holding one that draws nothing or reorders the text is refused as a
// file's name (core/filename.h).
//
// The rule, one character at a time, in its place:
// - hidden: it reorders the text (the bidi marks, embeddings, overrides and
//   isolates) or draws nothing where no script needs it (Unicode's default
//   ignorable code points: the soft hyphen, the grapheme joiner, the Hangul
//   fillers, the zero-width space and joiners, the word joiner and the
//   invisible operators, the byte-order mark, the variation selectors, the
//   tags; and the blank Braille pattern, the interlinear annotation marks,
//   the Egyptian format controls).
// - plain where a script shapes its letters by it: ZWNJ after a virama, or
//   between a letter that joins on to the next and one that joins on to the
//   one before, marks between them aside (a Persian name); ZWJ after a
//   virama (an Indic name). These are RFC 5892's rules. And ZWJ between a
//   consonant and a virama of its own script (the Bengali ya-phala after
//   ra, RA ZWJ VIRAMA YA).
// - alike where a presentation needs it that a font may not show, so that
//   the text could pass for the one without it: ZWJ between two pictographs
//   (an emoji sequence), U+FE0E and U+FE0F after a pictograph or after a
//   keycap's digit, "#" or "*" that U+20E3 follows, the Mongolian variation
//   selectors and vowel separator after a Mongolian letter, the tags of an
//   emoji tag sequence (a pictograph, tags U+E0020..U+E007E, the cancel tag
//   U+E007F: a subdivision's flag); and the spaces other than U+0020
//   (U+00A0 among them), which draw as a blank does. A name may hold them;
//   they are shown as escapes.
// - plain: everything else.
// The controls (C0, DEL, C1, the line and paragraph separators), a
// backslash, and bytes that are no well-formed UTF-8 are written as escapes
// too: "\x1b", "\n", "\\", "\u0085", "\xff"; a hidden or alike character as
// "\u" and its code point in at least four hex digits ("\u202e").
#include <cstdint>

#include "core/string.h"

enum class Look : uint8_t { plain, alike, hidden };

// How the character `code`, the `length` bytes at text[at] of the n bytes of
// text, looks there.
Look lookAt(char const* text, uint32_t n, uint32_t at, uint32_t code, uint32_t length);

// One step through a text as it is shown: the bytes at text[at] (at least
// one, within the n bytes), the character they hold (kNoCharacter for a byte
// that starts no well-formed sequence), and the escape shown in their place,
// empty when they show as they are.
constexpr uint32_t kNoCharacter = 0xFFFFFFFFu;
struct ShownStep {
    uint32_t length;
    uint32_t code;
    char escape[12];
};
ShownStep shownAt(char const* text, uint32_t n, uint32_t at);

// The text as a reader is shown it, every escape written out.
string visibleText(string const& text);

// The first hidden character of the text, or kNoCharacter.
uint32_t firstHidden(string const& text);
// The bidi marks, embeddings, overrides and isolates: the hidden characters
// that change the order a text is shown in.
bool reordersText(uint32_t code);
