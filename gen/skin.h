// The label tree: the device's display overrides (captions, titles, notes,
// tab names, separators, read-only and hidden marks) for services, object
// types, fields and commands, one Skin node per item key.
//
//   {ip:{name:'IP', address:{tab:'General'}, route:0,
//        '&':{title:'IP Settings', set:{name:'OK'}, remove:0}}}
//
// "name", "note", "tab", "ro", "show" and "separator" set the node's own
// values, "&" holds its window title and command captions, a number under any
// other key hides that child, an object describes it. Look-ups never fail:
// a missing key gives the shared empty node.
#pragma once

#include <cstdint>

#include "core/string.h"
#include "core/tree.h"

struct JSNode;

class Skin {
public:
    Skin();
    ~Skin();
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    // Reads one object (or array) into this node; other kinds change nothing.
    void load(const JSNode* node);
    // The child under exactly key of the innermost entered scope, or the
    // empty node.
    Skin* child(const string& key);
    Skin* child(const char* key);
    // Look-ups through this node start at its own child under key (none
    // when it has no such child) until leave().
    void enter(const char* key);
    void leave() { scope = nullptr; }

    const string& nameOr(const string& def) const { return name.empty() ? def : name; }
    const string& titleOr(const string& def) const { return title.empty() ? def : title; }
    const string& tabOr(const string& def) const { return tab.empty() ? def : tab; }
    // The command captions; the empty node when there are none.
    Skin* commandsOrEmpty();

    // Writes this node and everything below it to the log stream.
    void dump(uint32_t indent);

    string name;
    string title;
    string tab;
    string note;
    uint8_t ro;
    uint8_t separator;
    uint8_t hidden;
    uint8_t show;
    Skin* commands;               // owned
    Skin* scope;                  // a descendant, not owned
    map<string, Skin*> children;  // owned

    // Below this many levels a label text is ignored: real ones go four or
    // five deep, and the depth also bounds the indentation of the dump.
    static constexpr uint32_t kMaxDepth = 32;

private:
    // The child under key, made empty when absent.
    Skin* makeChild(const char* key);
};

// The current root, the empty node until the first load.
extern Skin* skinRoot;
// The node every failed look-up returns; never changed by a load.
Skin* emptySkin();

// Parses text and makes its tree the new root; the log gets the whole tree.
// Older trees stay alive: types and services built from them point into them.
void loadLabelTree(const char* text, uint32_t length);
// skinRoot->child(key).
Skin* skinLookup(const char* key);
