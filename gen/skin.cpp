/*
 * Turns a label text into a tree of nodes and answers look-ups by key against it. A load parses
 * the text, installs a fresh root in skinRoot, then fills that root and writes it to the log.
 * Look-ups start at the root or at a scope entered below it, and one that fails gives a shared
 * empty node, so callers can chain calls without testing for null. Loading, dumping and freeing
 * each keep their pending nodes in a vector, so nesting in the text costs no call stack.
 */
#include "gen/skin.h"

#include <cstring>

#include "core/stream.h"
#include "core/vector.h"
#include "gen/reader.h"

Skin::Skin() : ro(0), separator(0), hidden(0), show(0), commands(nullptr), scope(nullptr) {}

Skin::~Skin()
{
    // Labels nest as deep as the text says: free them from a work list, not
    // by recursion.
    vector<Skin*> doomed;
    for (auto& c : children)
        doomed.push_back(c.second);
    children.clear();
    if (commands)
        doomed.push_back(commands);
    while (!doomed.empty()) {
        Skin* s = doomed.back();
        doomed.pop_back();
        for (auto& c : s->children)
            doomed.push_back(c.second);
        s->children.clear();
        if (s->commands)
            doomed.push_back(s->commands);
        // Both links must be cleared before the delete: the destructor that runs for s would
        // otherwise queue the same nodes again and free them twice.
        s->commands = nullptr;
        delete s;
    }
}

Skin* emptySkin()
{
    // Built on the first call, so the initialiser of skinRoot below can already use it.
    static Skin empty;
    return &empty;
}

Skin* skinRoot = emptySkin();

Skin* Skin::makeChild(const char* key)
{
    string k(key);
    // A reference into the map, so storing the new node files it at once. A key seen before gives
    // its existing node, which is how repeated keys merge.
    Skin*& slot = children[k];
    if (!slot)
        slot = new Skin;
    return slot;
}

Skin* Skin::child(const string& key)
{
    // Each scope may have a scope of its own. After enter("ip") on the root, child("address") on
    // the root finds the address node below ip.
    Skin* at = this;
    while (at->scope)
        at = at->scope;
    Skin* const* found = at->children.get(key);
    return found ? *found : emptySkin();
}

Skin* Skin::child(const char* key) { return child(string(key)); }

void Skin::enter(const char* key)
{
    // Searches this node's own children, not those of the current scope: a second enter() on the
    // same node replaces the first instead of nesting. A missing key clears the scope.
    Skin* const* found = children.get(string(key));
    scope = found ? *found : nullptr;
}

Skin* Skin::commandsOrEmpty() { return commands ? commands : emptySkin(); }

namespace {

enum class Read { Labels, Commands };

// One container still to be read into skin. The node is borrowed from the parsed text, which must
// outlive the queue.
struct Pending {
    Skin* skin;
    const JSNode* node;
    Read what;
    uint32_t depth;
};

// Only numbers count: show:1 sets the mark, show:'1' does not.
bool nonZero(const JSNode* v) { return v->kind == JSNode::Number && v->number != 0; }

}  // namespace

void Skin::load(const JSNode* top)
{
    // Breadth first from a queue: the loads that reach one node run in text
    // order, so a later key given twice overrides and merges as it should.
    vector<Pending> queue;
    queue.push_back({this, top, Read::Labels, 0});
    for (size_t at = 0; at < queue.size(); ++at) {
        // A copy, because the pushes below can move the queue's storage.
        Pending job = queue[at];
        if (!job.node->isContainer())
            continue;
        for (const JSNode* m = job.node->firstChild(); m; m = m->next) {
            // Array elements have no key: nothing to file them under.
            if (!m->key)
                continue;
            const char* key = m->key;
            const uint32_t code = jsKeyCode(key);
            Skin* target = job.skin;
            if (job.what == Read::Commands) {
                if (code == jsKeyCode("title")) {
                    if (jsKeyIs(key, "title") && m->kind == JSNode::String)
                        target->title = m->text;
                    continue;
                }
                // Made by the first key other than title, so '&':{title:'IP Settings'} alone
                // leaves commands null.
                if (!target->commands)
                    target->commands = new Skin;
                target = target->commands;
            } else {
                switch (code) {
                case jsKeyCode("name"):
                    if (jsKeyIs(key, "name") && m->kind == JSNode::String)
                        target->name = m->text;
                    continue;
                case jsKeyCode("note"):
                    if (jsKeyIs(key, "note") && m->kind == JSNode::String)
                        target->note = m->text;
                    continue;
                case jsKeyCode("show"):
                    // A zero does not clear a mark that an earlier key set; separator and ro work
                    // the same way.
                    if (jsKeyIs(key, "show") && nonZero(m))
                        target->show = 1;
                    continue;
                case jsKeyCode("separator"):
                    if (jsKeyIs(key, "separator") && nonZero(m))
                        target->separator = 1;
                    continue;
                case jsKeyCode("tab"):
                    if (m->kind == JSNode::String)
                        target->tab = m->text;
                    continue;
                case jsKeyCode("ro"):
                    if (nonZero(m))
                        target->ro = 1;
                    continue;
                case jsKeyCode("&"):
                    // Same depth as the node itself: the "&" block adds no level of its own.
                    queue.push_back({target, m, Read::Commands, job.depth});
                    continue;
                default:
                    break;
                }
            }
            // The root has depth 0, so a node at depth 30 still gets children at 31, and those get
            // none.
            if (job.depth + 1 >= kMaxDepth)
                continue;
            Skin* c = target->makeChild(key);
            // The value of the number does not matter: route:0 and route:1 both hide route. A
            // later object for the same key adds labels but leaves it hidden.
            if (m->kind == JSNode::Number)
                c->hidden = 1;
            else if (m->isContainer())
                queue.push_back({c, m, Read::Labels, job.depth + 1});
        }
    }
}

namespace {

// A node still to be written, with what precedes it on its line. The root has neither label nor
// key. key points into the parent's map, so the tree must not change during a dump.
struct DumpLine {
    Skin* skin;
    uint32_t prefixIndent;
    const char* label;  // "key: " or "CMDS: " before the node's own line
    const string* key;
    uint32_t indent;
};

// Label files come from the device.
void logLabelText(char const* tag, string const& text)
{
    if (text.empty())
        return;
    logStream << tag;
    writeLogText(logStream, text);
    logStream << "> ";
}

void spaces(uint32_t n)
{
    static const char kBlanks[] = "                                ";
    // Writes at most 32 blanks at a time: 70 comes out as 32, 32 and 6.
    while (n) {
        uint32_t k = n < 32 ? n : 32;
        logStream << string(kBlanks, k);
        n -= k;
    }
}

}  // namespace

void Skin::dump(uint32_t indent)
{
    vector<DumpLine> stack;
    stack.push_back({this, 0, nullptr, nullptr, indent});
    while (!stack.empty()) {
        DumpLine line = stack.back();
        stack.pop_back();
        if (line.label || line.key) {
            spaces(line.prefixIndent);
            if (line.key) {
                writeLogText(logStream, *line.key);
                logStream << ": ";
            } else
                logStream << line.label;
        }
        Skin* s = line.skin;
        if (s->ro)
            logStream << "RO ";
        if (s->hidden)
            logStream << "HIDDEN ";
        logLabelText("NAME=<", s->name);
        logLabelText("TITLE=<", s->title);
        logLabelText("NOTE=<", s->note);
        logStream << endl;
        // Pushed in reverse so that the commands come first, then the
        // children in key order.
        const size_t mark = stack.size();
        for (auto& c : s->children)
            stack.push_back({c.second, line.indent + 4, nullptr, &c.first, line.indent + 4});
        for (size_t i = mark, j = stack.size(); i + 1 < j; ++i, --j) {
            DumpLine t = stack[i];
            stack[i] = stack[j - 1];
            stack[j - 1] = t;
        }
        // Pushed last, so popped first. At indent 0 the CMDS line starts at column 0, the commands
        // at column 8 and the node's own children at column 4.
        if (s->commands)
            stack.push_back({s->commands, line.indent, "CMDS: ", nullptr, line.indent + 4});
    }
}

namespace {

// Every tree ever loaded; older ones stay reachable for the objects that
// still point into them. Never destroyed: other statics may look labels up
// while the process ends.
vector<Skin*>& loadedTrees()
{
    static vector<Skin*>* trees = new vector<Skin*>;
    return *trees;
}

}  // namespace

void loadLabelTree(const char* text, uint32_t length)
{
    JSNodeReader reader;
    reader.feed(text, length);
    const JSNode* value = reader.finish();
    Skin* root = new Skin;
    loadedTrees().push_back(root);
    // Installed even when the text gives no value: look-ups then find nothing rather than the
    // labels of the text before.
    skinRoot = root;
    if (value) {
        root->load(value);
        root->dump(0);
    }
}

Skin* skinLookup(const char* key) { return skinRoot->child(key); }
