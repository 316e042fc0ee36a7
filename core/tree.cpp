// The link check reports through the runtime's assertion routine, in every
// build.
#include <stddef.h>
#include <stdlib.h>

#include "core/tree.h"

#include "core/fatal.h"
#include "core/heap.h"
#include "core/platform.h"

// ZQ_POOL_DIRECT: built with the address sanitizer.
#include "core/pool.h"

#ifdef ZQ_POOL_DIRECT
#include <sanitizer/asan_interface.h>
#define ZQ_TREE_HIDE(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ZQ_TREE_SHOW(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ZQ_TREE_HIDE(p, n) ((void)(p), (void)(n))
#define ZQ_TREE_SHOW(p, n) ((void)(p), (void)(n))
#endif

namespace {

typedef tree_node_base Node;

[[noreturn]] void linkAssertFailed() { platformAssertFail("y && z", "tree", 156, "tree_base::insert_node"); }

const uintptr_t kRed = 1;
const uintptr_t kLowBits = 3;

inline Node* parentOf(Node const* n) { return n->parent(); }

// Re-points n at a new parent, keeping both low bits of its parent word.
inline void setParent(Node* n, Node* p)
{
    n->parentWord = reinterpret_cast<uintptr_t>(p) | (n->parentWord & kLowBits);
}

inline bool isRed(Node const* n) { return n && (n->parentWord & kRed); }
inline bool isBlack(Node const* n) { return !isRed(n); }
inline void setRed(Node* n) { n->parentWord |= kRed; }
inline void setBlack(Node* n) { n->parentWord &= ~kRed; }
inline void copyColour(Node* to, Node const* from)
{
    to->parentWord = (to->parentWord & ~kRed) | (from->parentWord & kRed);
}

inline Node* minimum(Node* n)
{
    while (n->left)
        n = n->left;
    return n;
}

inline Node* maximum(Node* n)
{
    while (n->right)
        n = n->right;
    return n;
}

inline Node* getRoot(Node* header) { return parentOf(header); }
inline void setRoot(Node* header, Node* root) { setParent(header, root); }

// The child on one side, as a place to write: the balancing below is
// written once for a side and serves its mirror image too.
inline Node*& childOn(Node* n, bool left) { return left ? n->left : n->right; }

// Turns x down towards `left`: its child on the other side takes its place.
void rotate(Node* x, bool left, Node* header)
{
    Node* y = childOn(x, !left);
    Node* inner = childOn(y, left);
    childOn(x, !left) = inner;
    if (inner)
        setParent(inner, x);
    Node* xp = parentOf(x);
    setParent(y, xp);
    if (x == getRoot(header))
        setRoot(header, y);
    else if (x == xp->left)
        xp->left = y;
    else
        xp->right = y;
    childOn(y, left) = x;
    setParent(x, y);
}

void rebalanceAfterInsert(Node* x, Node* header)
{
    while (x != getRoot(header) && isRed(parentOf(x))) {
        Node* xp = parentOf(x);
        Node* xpp = parentOf(xp);
        // Mirrored when the parent is a right child.
        bool left = xp == xpp->left;
        Node* uncle = childOn(xpp, !left);
        if (isRed(uncle)) {
            setBlack(xp);
            setBlack(uncle);
            setRed(xpp);
            x = xpp;
        } else {
            if (x == childOn(xp, !left)) {
                x = xp;
                rotate(x, left, header);
                xp = parentOf(x);
            }
            setBlack(xp);
            setRed(xpp);
            rotate(xpp, !left, header);
            break;
        }
    }
    setBlack(getRoot(header));
}

// Unlinks z and restores the red-black rules; z's payload is untouched.
void unlinkAndRebalance(Node* z, Node* header)
{
    Node* y = z;
    Node* x = nullptr;
    Node* xParent = nullptr;

    if (!y->left) {
        x = y->right;
    } else if (!y->right) {
        x = y->left;
    } else {
        y = minimum(y->right);
        x = y->right;
    }

    bool removedBlack;
    if (y != z) {
        // Two children: the successor y moves into z's place, taking its colour.
        setParent(z->left, y);
        y->left = z->left;
        if (y != z->right) {
            xParent = parentOf(y);
            if (x)
                setParent(x, xParent);
            xParent->left = x;
            y->right = z->right;
            setParent(z->right, y);
        } else {
            xParent = y;
        }
        Node* zp = parentOf(z);
        if (getRoot(header) == z)
            setRoot(header, y);
        else if (zp->left == z)
            zp->left = y;
        else
            zp->right = y;
        setParent(y, zp);
        removedBlack = isBlack(y);
        copyColour(y, z);
    } else {
        xParent = parentOf(y);
        if (x)
            setParent(x, xParent);
        if (getRoot(header) == z)
            setRoot(header, x);
        else if (xParent->left == z)
            xParent->left = x;
        else
            xParent->right = x;
        if (header->left == z)
            header->left = z->right ? minimum(x) : xParent;
        if (header->right == z)
            header->right = z->left ? maximum(x) : xParent;
        removedBlack = isBlack(z);
    }

    if (!removedBlack)
        return;
    while (x != getRoot(header) && isBlack(x)) {
        // Mirrored when x is a right child.
        bool left = x == xParent->left;
        Node* w = childOn(xParent, !left);
        if (isRed(w)) {
            setBlack(w);
            setRed(xParent);
            rotate(xParent, left, header);
            w = childOn(xParent, !left);
        }
        if (isBlack(w->left) && isBlack(w->right)) {
            setRed(w);
            x = xParent;
            xParent = parentOf(xParent);
        } else {
            if (isBlack(childOn(w, !left))) {
                setBlack(childOn(w, left));
                setRed(w);
                rotate(w, !left, header);
                w = childOn(xParent, !left);
            }
            copyColour(w, xParent);
            setBlack(xParent);
            if (Node* far = childOn(w, !left))
                setBlack(far);
            rotate(xParent, left, header);
            break;
        }
    }
    if (x)
        setBlack(x);
}

Node* predecessor(Node* n)
{
    tree_iterator it(n);
    it.decrement();
    return it.node;
}

Node* successor(Node* n)
{
    tree_iterator it(n);
    it.increment();
    return it.node;
}

// The two ways of comparing keys: through the tree's function, or inline for
// the unsigned keys of tree_less_unsigned. The search bodies below are
// written once and instantiated for both.
struct CallLess {
    tree_base const& tree;
    bool operator()(void const* a, void const* b) const { return tree.less(a, b); }
};

struct UnsignedLess {
    bool operator()(void const* a, void const* b) const
    {
        return *static_cast<unsigned const*>(a) < *static_cast<unsigned const*>(b);
    }
};

// The child on one side, chosen by address: the descents below then compile
// to conditional moves. With random keys a branch per level mispredicts half
// the time, and the next level's cache miss cannot start before it resolves.
inline Node* child(Node* x, bool left)
{
    uintptr_t side = reinterpret_cast<uintptr_t>(&x->left) +
        uintptr_t(!left) * (offsetof(Node, right) - offsetof(Node, left));
    return *reinterpret_cast<Node* const*>(side);
}

template <class Less> Node* lowerBound(tree_base const& t, Less less, void const* k)
{
    Node* result = t.end();
    Node* x = t.root();
    while (x) {
        bool before = less(t.key(x), k);
        result = before ? result : x;
        x = child(x, !before);
    }
    return result;
}

template <class Less> Node* upperBound(tree_base const& t, Less less, void const* k)
{
    Node* result = t.end();
    Node* x = t.root();
    while (x) {
        bool after = less(k, t.key(x));
        result = after ? x : result;
        x = child(x, after);
    }
    return result;
}

// Where a new key goes: under *parent, to the left when *left. For unique
// trees, null when an equal key exists (then *parent holds that node).
template <class Less>
bool insertPosition(tree_base const& t, Less less, void const* k, bool unique, Node** parent, bool* left)
{
    Node* y = t.end();
    Node* x = t.root();
    bool wentLeft = true;
    while (x) {
        y = x;
        wentLeft = less(k, t.key(x));
        x = child(x, wentLeft);
    }
    *parent = y;
    *left = wentLeft;
    if (!unique)
        return true;
    Node* j = y;
    if (wentLeft) {
        if (j == t.leftmost())
            return true;
        j = predecessor(j);
    }
    if (less(t.key(j), k))
        return true;
    *parent = j;
    return false;
}

}  // namespace

bool tree_less_unsigned(void const*, void const* a, void const* b) { return UnsignedLess()(a, b); }

namespace {

// One comparison, inlined for unsigned keys.
inline bool lessOf(tree_base const& t, void const* a, void const* b)
{
    return t.compareFunction() == &tree_less_unsigned ? UnsignedLess()(a, b) : t.less(a, b);
}

}  // namespace

void tree_iterator::increment()
{
    if (node->right) {
        node = minimum(node->right);
        return;
    }
    Node* y = parentOf(node);
    while (node == y->right) {
        node = y;
        y = parentOf(y);
    }
    // Stepping past the rightmost node climbs to the header, whose parent is
    // the root: the test keeps the end where it is.
    if (node->right != y)
        node = y;
}

void tree_iterator::decrement()
{
    Node* p = parentOf(node);
    // Only the header is red with itself as grandparent (or, in an empty
    // tree, red without a parent): its predecessor is the rightmost node.
    if (isRed(node) && (!p || parentOf(p) == node)) {
        node = node->right;
    } else if (node->left) {
        node = maximum(node->left);
    } else {
        while (node == p->left) {
            node = p;
            p = parentOf(p);
        }
        node = p;
    }
}

void* tree_detail::allocateNode(unsigned size)
{
    void* p = heapAllocate(size);
    // The node functions have no failure path: like the vectors, stop.
    if (!p)
        fatalAbort("tree::make_node out of memory");
    return p;
}

void tree_detail::freeNode(void* node) { heapRelease(node); }

namespace {

// Chunks start small, so that the many small maps stay small, and double up
// to this many nodes.
constexpr unsigned kFirstChunkNodes = 16;
constexpr unsigned kLargestChunkNodes = 4096;
// Every node and the chunk header keep the heap's alignment.
constexpr unsigned kNodeGrain = 16;

}  // namespace

tree_detail::node_pool::node_pool(unsigned size)
    : nodeSize((size + kNodeGrain - 1) / kNodeGrain * kNodeGrain), chunkNodes(kFirstChunkNodes)
{
}

void* tree_detail::node_pool::take()
{
    if (void* p = freeList) {
        ZQ_TREE_SHOW(p, sizeof(void*));
        freeList = *static_cast<void**>(p);
        ZQ_TREE_SHOW(p, nodeSize);
        return p;
    }
    if (freshLeft == 0) {
        char* block = static_cast<char*>(allocateNode(kNodeGrain + chunkNodes * nodeSize));
        Chunk* chunk = reinterpret_cast<Chunk*>(block);
        chunk->next = chunks;
        chunk->bytes = kNodeGrain + chunkNodes * nodeSize;
        chunks = chunk;
        fresh = block + kNodeGrain;
        freshLeft = chunkNodes;
        ZQ_TREE_HIDE(fresh, chunkNodes * nodeSize);
        if (chunkNodes < kLargestChunkNodes)
            chunkNodes *= 2;
    }
    void* p = fresh;
    fresh += nodeSize;
    --freshLeft;
    ZQ_TREE_SHOW(p, nodeSize);
    return p;
}

void tree_detail::node_pool::give(void* node)
{
    *static_cast<void**>(node) = freeList;
    freeList = node;
    ZQ_TREE_HIDE(node, nodeSize);
}

void tree_detail::node_pool::release()
{
    while (Chunk* c = chunks) {
        chunks = c->next;
        // The heap's own bookkeeping must not find its block poisoned.
        ZQ_TREE_SHOW(c, c->bytes);
        freeNode(c);
    }
    freeList = nullptr;
    fresh = nullptr;
    freshLeft = 0;
    chunkNodes = kFirstChunkNodes;
}

tree_base::tree_base(tree_compare compare, unsigned keyOffset, void const* context)
    : nodeCount(0), compare(compare), keyOffset(keyOffset), context(context)
{
    header.parentWord = kRed;
    header.left = &header;
    header.right = &header;
}

void tree_base::resetHeader()
{
    header.parentWord &= kLowBits;
    header.left = &header;
    header.right = &header;
    nodeCount = 0;
}

tree_node_base* tree_base::insert_node(bool forceLeft, tree_node_base* y, tree_node_base* z)
{
    if (!y || !z)
        linkAssertFailed();

    return link(forceLeft || y == &header || less(key(z), key(y)), y, z);
}

tree_node_base* tree_base::link(bool left, tree_node_base* y, tree_node_base* z)
{
    if (left) {
        y->left = z;
        if (y == &header) {
            setRoot(&header, z);
            header.right = z;
        } else if (y == header.left) {
            header.left = z;
        }
    } else {
        y->right = z;
        if (y == header.right)
            header.right = z;
    }
    z->parentWord = reinterpret_cast<uintptr_t>(y) | (z->parentWord & 2) | kRed;
    z->left = nullptr;
    z->right = nullptr;
    rebalanceAfterInsert(z, &header);
    ++nodeCount;
    return z;
}

tree_insert_result tree_base::insert_unique(void* value, tree_node_maker maker)
{
    // Keys that come in ascending order (ids as a device streams its table)
    // go behind the last node without a descent.
    if (nodeCount > 0 && lessOf(*this, key(header.right), value))
        return {link(false, header.right, maker(value)), true};
    Node* y;
    bool left;
    bool fresh = compare == &tree_less_unsigned
        ? insertPosition(*this, UnsignedLess(), value, true, &y, &left)
        : insertPosition(*this, CallLess {*this}, value, true, &y, &left);
    if (!fresh)
        return {y, false};
    return {link(left, y, maker(value)), true};
}

tree_node_base* tree_base::insert_unique(tree_node_base* p, void* value, tree_node_maker maker)
{
    if (p == header.left) {
        if (nodeCount > 0 && less(value, key(p)))
            return link(true, p, maker(value));
    } else if (p == &header) {
        if (less(key(header.right), value))
            return link(false, header.right, maker(value));
    } else {
        Node* before = predecessor(p);
        if (less(key(before), value) && less(value, key(p))) {
            if (!before->right)
                return link(false, before, maker(value));
            return link(true, p, maker(value));
        }
    }
    return insert_unique(value, maker).node;
}

tree_node_base* tree_base::insert_equal(void* value, tree_node_maker maker)
{
    Node* y;
    bool left;
    if (compare == &tree_less_unsigned)
        insertPosition(*this, UnsignedLess(), value, false, &y, &left);
    else
        insertPosition(*this, CallLess {*this}, value, false, &y, &left);
    return link(left, y, maker(value));
}

tree_node_base* tree_base::insert_equal(tree_node_base* p, void* value, tree_node_maker maker)
{
    if (p == header.left) {
        if (nodeCount > 0 && !less(key(p), value))
            return link(true, p, maker(value));
    } else if (p == &header) {
        if (!less(value, key(header.right)))
            return link(false, header.right, maker(value));
    } else {
        Node* before = predecessor(p);
        if (!less(value, key(before)) && !less(key(p), value)) {
            if (!before->right)
                return link(false, before, maker(value));
            return link(true, p, maker(value));
        }
    }
    return insert_equal(value, maker);
}

void tree_base::erase(tree_node_base* node, tree_node_destroyer destroy)
{
    unlinkAndRebalance(node, &header);
    destroy(node);
    --nodeCount;
}

void tree_base::erase(tree_node_base* first, tree_node_base* last, tree_node_destroyer destroy)
{
    if (first == header.left && last == &header) {
        clear(destroy);
        return;
    }
    while (first != last) {
        Node* n = first;
        first = successor(first);
        erase(n, destroy);
    }
}

unsigned tree_base::erase(void const* k, tree_node_destroyer destroy)
{
    Node* n = find(k);
    if (n == &header)
        return 0;
    erase(n, destroy);
    return 1;
}

namespace {

// Right subtrees by recursion, left chains by a loop: the depth stays that of
// the tree.
void destroySubtree(Node* x, tree_node_destroyer destroy)
{
    while (x) {
        destroySubtree(x->right, destroy);
        Node* left = x->left;
        destroy(x);
        x = left;
    }
}

}  // namespace

void tree_base::clear(tree_node_destroyer destroy)
{
    if (nodeCount == 0)
        return;
    destroySubtree(root(), destroy);
    resetHeader();
}

tree_node_base* tree_base::lower_bound(void const* k) const
{
    if (compare == &tree_less_unsigned)
        return lowerBound(*this, UnsignedLess(), k);
    return lowerBound(*this, CallLess {*this}, k);
}

tree_node_base* tree_base::upper_bound(void const* k) const
{
    if (compare == &tree_less_unsigned)
        return upperBound(*this, UnsignedLess(), k);
    return upperBound(*this, CallLess {*this}, k);
}

tree_node_base* tree_base::find(void const* k) const
{
    // Past the last key, or the last key itself, without a descent: the
    // newest of ascending keys is the one most often looked for. Among equal
    // keys the first one is found.
    if (nodeCount > 0 && !lessOf(*this, k, key(header.right))) {
        if (lessOf(*this, key(header.right), k))
            return end();
        if (header.right == header.left || lessOf(*this, key(predecessor(header.right)), k))
            return header.right;
    }
    Node* j = lower_bound(k);
    if (j == end() || less(k, key(j)))
        return end();
    return j;
}

unsigned tree_base::count(void const* k) const
{
    tree_iterator it(lower_bound(k));
    Node* last = upper_bound(k);
    unsigned n = 0;
    while (it.node != last) {
        it.increment();
        ++n;
    }
    return n;
}

tree_node_base* tree_base::copySubtree(
    tree_node_base const* from, tree_node_base* parent, tree_node_cloner clone)
{
    Node* top = clone(from);
    top->parentWord = reinterpret_cast<uintptr_t>(parent) | (from->parentWord & kLowBits);
    top->left = nullptr;
    top->right = nullptr;
    if (from->right)
        top->right = copySubtree(from->right, top, clone);
    Node* p = top;
    for (Node const* x = from->left; x; x = x->left) {
        Node* y = clone(x);
        y->parentWord = reinterpret_cast<uintptr_t>(p) | (x->parentWord & kLowBits);
        y->left = nullptr;
        y->right = nullptr;
        p->left = y;
        if (x->right)
            y->right = copySubtree(x->right, y, clone);
        p = y;
    }
    return top;
}

void tree_base::copy_from(tree_base const& other, tree_node_cloner clone)
{
    Node* otherRoot = other.root();
    if (!otherRoot)
        return;
    Node* r = copySubtree(otherRoot, &header, clone);
    setRoot(&header, r);
    header.left = minimum(r);
    header.right = maximum(r);
    nodeCount = other.nodeCount;
}

void tree_base::assign(tree_base const& other, tree_node_cloner clone, tree_node_destroyer destroy)
{
    if (&other == this)
        return;
    clear(destroy);
    if (other.nodeCount == 0)
        resetHeader();
    else
        copy_from(other, clone);
}

void tree_base::swap(tree_base& other)
{
    unsigned c = nodeCount;
    nodeCount = other.nodeCount;
    other.nodeCount = c;
    Node h = header;
    header = other.header;
    other.header = h;

    // Whatever pointed at a header must point at the one it now belongs to.
    auto repoint = [](tree_base& t, Node* foreign) {
        Node* r = t.root();
        if (r)
            setParent(r, &t.header);
        if (t.header.left == foreign)
            t.header.left = &t.header;
        if (t.header.right == foreign)
            t.header.right = &t.header;
    };
    repoint(*this, &other.header);
    repoint(other, &header);
}
