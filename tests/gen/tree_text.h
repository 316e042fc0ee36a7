// A JSNode tree as one canonical text, for comparing trees built different
// ways: n<value> s"<bytes>" {key:value,...} [value,...]. Written with an
// explicit stack so that trees of any depth can be compared. Also checks the
// padding every key and text must carry.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "gen/reader.h"

// True when the zero-padded text has one to four zeros after it and its
// length with them is a multiple of four.
inline bool paddedWell(const char* text)
{
    size_t n = strlen(text);
    size_t pad = 4 - n % 4;
    for (size_t i = 0; i < pad; ++i)
        if (text[n + i] != 0)
            return false;
    return true;
}

inline std::string treeText(const JSNode* top, bool* padding = nullptr)
{
    std::string out;
    if (padding)
        *padding = true;
    struct Item {
        const JSNode* node;
        bool close;
    };
    std::vector<Item> stack {{top, false}};
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        const JSNode* n = it.node;
        if (it.close) {
            out += n->kind == JSNode::Object ? "}" : "]";
            if (!stack.empty() && !stack.back().close)
                out += ",";
            continue;
        }
        if (!n) {
            out += "null";
            continue;
        }
        if (n->key) {
            out += std::string(n->key) + ":";
            if (padding && !paddedWell(n->key))
                *padding = false;
        }
        switch (n->kind) {
        case JSNode::Number:
            out += "n" + std::to_string(n->number);
            break;
        case JSNode::String:
            out += "s\"" + std::string(n->text) + "\"";
            if (padding && !paddedWell(n->text))
                *padding = false;
            break;
        default: {
            out += n->kind == JSNode::Object ? "{" : "[";
            stack.push_back({n, true});
            std::vector<const JSNode*> kids;
            for (const JSNode* c = n->firstChild(); c; c = c->next)
                kids.push_back(c);
            for (size_t i = kids.size(); i-- > 0;)
                stack.push_back({kids[i], false});
            continue;
        }
        }
        if (!stack.empty() && !stack.back().close)
            out += ",";
    }
    return out;
}

// Same shape, keys, kinds and values, compared without building texts.
inline bool sameTree(const JSNode* a, const JSNode* b)
{
    std::vector<std::pair<const JSNode*, const JSNode*>> work {{a, b}};
    while (!work.empty()) {
        auto [x, y] = work.back();
        work.pop_back();
        if (!x || !y) {
            if (x != y)
                return false;
            continue;
        }
        if (x->kind != y->kind || !x->key != !y->key || (x->key && strcmp(x->key, y->key) != 0))
            return false;
        if (x->kind == JSNode::Number && x->number != y->number)
            return false;
        if (x->kind == JSNode::String && strcmp(x->text, y->text) != 0)
            return false;
        if (x->isContainer())
            work.push_back({x->first, y->first});
        work.push_back({x->next, y->next});
    }
    return true;
}
