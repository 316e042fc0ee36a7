// A small regular-expression engine: the pattern becomes an automaton of at
// most 64 states, one bit each, and text is matched by moving the whole set of
// live states one byte at a time with table look-ups. No allocation, no
// backtracking: matching is linear in the text.
//
// Supported: literal bytes, '\' quoting the next byte literally, '.', '^',
// '$', bracket expressions with ranges and [:class:] names, groups, '|', and
// one of '?', '*', '+' after an atom. Everything else is a literal byte
// ("a{2}" is five literal bytes, "a**" is a* and a literal '*').
#pragma once

#include <stdint.h>

class Regex {
public:
    // Compiles [begin, end). 0 on success, -1 on failure; then *error (when
    // given) receives the reason text and *errorAt (when given) the place in
    // the pattern where compilation stopped. A failed object matches nothing.
    // An empty pattern compiles and matches every text.
    int compile(
        const char* begin, const char* end, const char** error = nullptr, const char** errorAt = nullptr);

    // 1 when the pattern occurs anywhere in [begin, end), else 0.
    int match(const char* begin, const char* end) const;

    // Incremental matching over a live-state set. The steps stop early when
    // the set becomes empty or holds the final state.
    uint64_t initialSet() const;
    uint64_t step(uint64_t live, const char* begin, const char* end) const;
    uint64_t step(uint64_t live, const char* text) const;
    bool isFinal(uint64_t live) const;

private:
    uint64_t stepByte(uint64_t live, unsigned char c) const;
    uint64_t passAnchors(uint64_t live, uint64_t anchors) const;
    bool matchesEverything() const { return limit == 0 && first == 0; }

    // Compilation.
    const char* level(const char* p, const char* end);
    const char* bracket(const char* p, const char* end);
    bool advance();
    void addByte(unsigned char c) { bytes[c] |= uint64_t(1) << counter; }
    void epsilon(unsigned from, unsigned to);
    void loop(unsigned from, unsigned to);
    void redirect(unsigned from, unsigned to);
    const char* fail(const char* why, const char* at);

    unsigned counter;       // the last state made; state 0 is the start
    unsigned limit;         // lowest state held as the join state of an open level
    uint64_t first;         // live before any input
    uint64_t final;         // the one accepting state
    uint64_t startAnchors;  // states made by '^'
    uint64_t endAnchors;    // states made by '$'
    uint64_t follow[64];    // states entered after a byte taken in state s
    uint64_t bytes[256];    // states that can take byte c
    // Forward closure: the states entered together with s when s is entered
    // from before it (bypasses and alternatives that start at s). A loop back
    // to s needs them, or "(a|b)*" would forget 'b' after the first round.
    uint64_t closure[64];
    const char* error;
    const char* errorAt;
};

// Match through a possibly missing automaton: none matches every text.
int regexMatch(const Regex* re, const char* begin, const char* end);
