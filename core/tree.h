// The ordered tree: one red-black tree, written once without knowledge of key
// or value types, under every ordered map and set of the program.
//
// tree_base keeps a comparison function, the key's offset inside a node and a
// context for the comparison; map<>, set<> and their equal-key variants add
// the functions that make, clone and destroy their nodes. Nodes are allocated
// one by one and never move, so an iterator stays valid until its node is
// erased.
#pragma once

#include <iterator>
#include <new>
#include <stdint.h>
#include <type_traits>

// Link words of a node (and of the tree's header). The parent word holds the
// parent's address with the colour in bit 0 (1 = red); bit 1 is not used by
// the tree and is carried along unchanged. The payload (key, then value)
// follows the three words at the tree's key offset.
struct tree_node_base {
    uintptr_t parentWord;
    tree_node_base* left;
    tree_node_base* right;

    tree_node_base* parent() const { return reinterpret_cast<tree_node_base*>(parentWord & ~uintptr_t(3)); }
    bool isRed() const { return parentWord & 1; }
};

// One node pointer; the end position is the tree's header.
struct tree_iterator {
    tree_node_base* node;

    tree_iterator() : node(nullptr) {}
    explicit tree_iterator(tree_node_base* n) : node(n) {}
    void increment();
    void decrement();
    bool operator==(tree_iterator const& o) const { return node == o.node; }
    bool operator!=(tree_iterator const& o) const { return node != o.node; }
};

// Node functions a tree instance supplies. The maker receives the value handed
// to the insertion (whose key sits at its start) and constructs a whole node
// with zeroed link words.
typedef tree_node_base* (*tree_node_maker)(void* value);
typedef tree_node_base* (*tree_node_cloner)(tree_node_base const* node);
typedef void (*tree_node_destroyer)(tree_node_base* node);
// True when key a is ordered before key b.
typedef bool (*tree_compare)(void const* context, void const* a, void const* b);

// Unsigned 32-bit keys in numeric order: most trees of the program. The tree
// recognises this function and inlines the comparison in its searches.
bool tree_less_unsigned(void const* context, void const* a, void const* b);

struct tree_insert_result {
    tree_node_base* node;
    bool inserted;
};

class tree_base {
public:
    tree_base(tree_compare compare, unsigned keyOffset, void const* context);
    tree_base(tree_base const&) = delete;
    tree_base& operator=(tree_base const&) = delete;

    unsigned size() const { return nodeCount; }
    bool empty() const { return nodeCount == 0; }
    tree_node_base* end() const { return const_cast<tree_node_base*>(&header); }
    tree_node_base* leftmost() const { return header.left; }
    tree_node_base* rightmost() const { return header.right; }
    tree_node_base* root() const { return header.parent(); }
    void const* key(tree_node_base const* node) const
    {
        return reinterpret_cast<char const*>(node) + keyOffset;
    }
    void const* getContext() const { return context; }
    bool less(void const* a, void const* b) const { return compare(context, a, b); }
    tree_compare compareFunction() const { return compare; }

    // value: what the maker builds from; its first bytes are the key.
    tree_insert_result insert_unique(void* value, tree_node_maker maker);
    tree_node_base* insert_unique(tree_node_base* position, void* value, tree_node_maker maker);
    tree_node_base* insert_equal(void* value, tree_node_maker maker);
    tree_node_base* insert_equal(tree_node_base* position, void* value, tree_node_maker maker);
    // Links node z under y (left when forced, when y is the header or when
    // z's key is before y's) and rebalances.
    tree_node_base* insert_node(bool forceLeft, tree_node_base* y, tree_node_base* z);

    void erase(tree_node_base* node, tree_node_destroyer destroy);
    void erase(tree_node_base* first, tree_node_base* last, tree_node_destroyer destroy);
    // Erases one node with an equal key: 1 when one was found, else 0.
    unsigned erase(void const* key, tree_node_destroyer destroy);
    void clear(tree_node_destroyer destroy);

    tree_node_base* lower_bound(void const* key) const;
    tree_node_base* upper_bound(void const* key) const;
    tree_node_base* find(void const* key) const;
    unsigned count(void const* key) const;

    void copy_from(tree_base const& other, tree_node_cloner clone);
    void assign(tree_base const& other, tree_node_cloner clone, tree_node_destroyer destroy);
    // Exchanges contents; both trees must order the same way.
    void swap(tree_base& other);

private:
    // insert_node with the side already decided.
    tree_node_base* link(bool left, tree_node_base* y, tree_node_base* z);
    void resetHeader();
    tree_node_base* copySubtree(tree_node_base const* from, tree_node_base* parent, tree_node_cloner clone);

    unsigned nodeCount;
    tree_node_base header;
    tree_compare compare;
    unsigned keyOffset;
    void const* context;
};

// Key orders. The default is operator<; for string that is its own
// byte order (bytes 0x80-0xFF before 0x00-0x7F).
template <class K> struct tree_less {
    bool operator()(K const& a, K const& b) const { return a < b; }
};

template <class K, class V> struct map_entry {
    K first;
    V second;
};

namespace tree_detail {

// Allocation that stops the process when memory is exhausted.
void* allocateNode(unsigned size);
void freeNode(void* node);

template <class P> constexpr unsigned payloadOffset()
{
    return (sizeof(tree_node_base) + alignof(P) - 1) / alignof(P) * alignof(P);
}

template <class P> inline P* payload(tree_node_base* n)
{
    return reinterpret_cast<P*>(reinterpret_cast<char*>(n) + payloadOffset<P>());
}

template <class P> inline tree_node_base* newNode()
{
    void* mem = allocateNode(payloadOffset<P>() + sizeof(P));
    tree_node_base* n = static_cast<tree_node_base*>(mem);
    n->parentWord = 0;
    n->left = nullptr;
    n->right = nullptr;
    return n;
}

template <class P> tree_node_base* copyMaker(void* value)
{
    tree_node_base* n = newNode<P>();
    new (payload<P>(n)) P(*static_cast<P const*>(value));
    return n;
}

template <class P> tree_node_base* moveMaker(void* value)
{
    tree_node_base* n = newNode<P>();
    new (payload<P>(n)) P(static_cast<P&&>(*static_cast<P*>(value)));
    return n;
}

// Builds an entry from a key alone, the value default-constructed.
template <class K, class V> tree_node_base* keyMaker(void* key)
{
    typedef map_entry<K, V> P;
    tree_node_base* n = newNode<P>();
    new (payload<P>(n)) P {*static_cast<K const*>(key), V()};
    return n;
}

template <class P> tree_node_base* cloner(tree_node_base const* from)
{
    tree_node_base* n = newNode<P>();
    n->parentWord = from->parentWord;
    n->left = from->left;
    n->right = from->right;
    new (payload<P>(n)) P(*payload<P>(const_cast<tree_node_base*>(from)));
    return n;
}

template <class P> void destroyer(tree_node_base* n)
{
    payload<P>(n)->~P();
    freeNode(n);
}

template <class K, class Less> bool compareKeys(void const*, void const* a, void const* b)
{
    return Less()(*static_cast<K const*>(a), *static_cast<K const*>(b));
}

// The comparison of the trees with the default order; unsigned keys get the
// shared tree_less_unsigned, whose searches the tree runs without a call.
template <class K, class Less> constexpr tree_compare defaultCompare()
{
    if constexpr (std::is_integral_v<K> && std::is_unsigned_v<K> && sizeof(K) == 4 &&
        std::is_same_v<Less, tree_less<K>>)
        return &tree_less_unsigned;
    else
        return &compareKeys<K, Less>;
}

// Iterator over the payloads of a tree.
template <class P, class Ref, class Ptr> class iterator {
public:
    typedef std::bidirectional_iterator_tag iterator_category;
    typedef P value_type;
    typedef long difference_type;
    typedef Ptr pointer;
    typedef Ref reference;

    iterator() {}
    explicit iterator(tree_node_base* n) : it(n) {}
    template <class R2, class P2> iterator(iterator<P, R2, P2> const& o) : it(o.node()) {}

    Ref operator*() const { return *payload<P>(it.node); }
    Ptr operator->() const { return payload<P>(it.node); }
    iterator& operator++()
    {
        it.increment();
        return *this;
    }
    iterator operator++(int)
    {
        iterator t = *this;
        it.increment();
        return t;
    }
    iterator& operator--()
    {
        it.decrement();
        return *this;
    }
    iterator operator--(int)
    {
        iterator t = *this;
        it.decrement();
        return t;
    }
    template <class R2, class P2> bool operator==(iterator<P, R2, P2> const& o) const
    {
        return it.node == o.node();
    }
    template <class R2, class P2> bool operator!=(iterator<P, R2, P2> const& o) const
    {
        return it.node != o.node();
    }
    tree_node_base* node() const { return it.node; }

private:
    tree_iterator it;
};

// Shared body of map, set and their equal-key variants. P is the payload (key
// first), K its key, Unique whether equal keys are refused.
template <class P, class K, bool Unique> class ordered {
public:
    typedef P value_type;
    typedef K key_type;
    typedef tree_detail::iterator<P, P&, P*> iterator;
    typedef tree_detail::iterator<P, P const&, P const*> const_iterator;

    explicit ordered(tree_compare compare, void const* context = nullptr)
        : tree(compare, payloadOffset<P>(), context)
    {
    }
    ordered(ordered const& o) : tree(o.tree.compareFunction(), payloadOffset<P>(), o.tree.getContext())
    {
        tree.copy_from(o.tree, &cloner<P>);
    }
    ordered(ordered&& o) : tree(o.tree.compareFunction(), payloadOffset<P>(), o.tree.getContext())
    {
        tree.swap(o.tree);
    }
    ~ordered() { tree.clear(&destroyer<P>); }
    ordered& operator=(ordered const& o)
    {
        tree.assign(o.tree, &cloner<P>, &destroyer<P>);
        return *this;
    }
    ordered& operator=(ordered&& o)
    {
        if (this != &o) {
            tree.clear(&destroyer<P>);
            tree.swap(o.tree);
        }
        return *this;
    }

    unsigned size() const { return tree.size(); }
    bool empty() const { return tree.empty(); }
    iterator begin() { return iterator(tree.leftmost()); }
    iterator end() { return iterator(tree.end()); }
    const_iterator begin() const { return const_iterator(tree.leftmost()); }
    const_iterator end() const { return const_iterator(tree.end()); }

    iterator find(K const& k) { return iterator(tree.find(&k)); }
    const_iterator find(K const& k) const { return const_iterator(tree.find(&k)); }
    iterator lower_bound(K const& k) { return iterator(tree.lower_bound(&k)); }
    const_iterator lower_bound(K const& k) const { return const_iterator(tree.lower_bound(&k)); }
    iterator upper_bound(K const& k) { return iterator(tree.upper_bound(&k)); }
    const_iterator upper_bound(K const& k) const { return const_iterator(tree.upper_bound(&k)); }
    unsigned count(K const& k) const { return tree.count(&k); }
    bool contains(K const& k) const { return tree.find(&k) != tree.end(); }

    void erase(const_iterator pos) { tree.erase(pos.node(), &destroyer<P>); }
    void erase(const_iterator first, const_iterator last)
    {
        tree.erase(first.node(), last.node(), &destroyer<P>);
    }
    unsigned erase(K const& k) { return tree.erase(&k, &destroyer<P>); }
    void clear() { tree.clear(&destroyer<P>); }
    void swap(ordered& o) { tree.swap(o.tree); }

    tree_base& base() { return tree; }
    tree_base const& base() const { return tree; }

protected:
    tree_base tree;
};

}  // namespace tree_detail

// Result of a unique insertion: the node holding the key, and whether it is new.
template <class It> struct insert_result {
    It first;
    bool second;
};

// Ordered map with one entry per key.
template <class K, class V, class Less = tree_less<K>>
class map : public tree_detail::ordered<map_entry<K, V>, K, true> {
    typedef tree_detail::ordered<map_entry<K, V>, K, true> ordered;
    typedef map_entry<K, V> P;

public:
    typedef typename ordered::iterator iterator;
    typedef typename ordered::const_iterator const_iterator;

    map() : ordered(tree_detail::defaultCompare<K, Less>()) {}
    // A map ordered by compare(context, a, b) in place of Less.
    map(tree_compare compare, void const* context) : ordered(compare, context) {}

    insert_result<iterator> insert(P const& entry)
    {
        tree_insert_result r = this->tree.insert_unique(const_cast<P*>(&entry), &tree_detail::copyMaker<P>);
        return {iterator(r.node), r.inserted};
    }
    insert_result<iterator> insert(P&& entry)
    {
        tree_insert_result r = this->tree.insert_unique(&entry, &tree_detail::moveMaker<P>);
        return {iterator(r.node), r.inserted};
    }
    insert_result<iterator> insert(K const& key, V const& value) { return insert(P {key, value}); }
    iterator insert(const_iterator hint, P const& entry)
    {
        return iterator(
            this->tree.insert_unique(hint.node(), const_cast<P*>(&entry), &tree_detail::copyMaker<P>));
    }
    // The value of key, inserted default-constructed when absent.
    V& operator[](K const& key)
    {
        tree_node_base* n = this->tree.lower_bound(&key);
        if (n == this->tree.end() || this->tree.less(&key, this->tree.key(n)))
            n = this->tree.insert_unique(n, const_cast<K*>(&key), &tree_detail::keyMaker<K, V>);
        return tree_detail::payload<P>(n)->second;
    }
    // Pointer to the value of key, or null.
    V* get(K const& key)
    {
        tree_node_base* n = this->tree.find(&key);
        return n == this->tree.end() ? nullptr : &tree_detail::payload<P>(n)->second;
    }
    V const* get(K const& key) const { return const_cast<map*>(this)->get(key); }
};

// Ordered map keeping equal keys side by side in insertion order.
template <class K, class V, class Less = tree_less<K>>
class multimap : public tree_detail::ordered<map_entry<K, V>, K, false> {
    typedef tree_detail::ordered<map_entry<K, V>, K, false> ordered;
    typedef map_entry<K, V> P;

public:
    typedef typename ordered::iterator iterator;
    typedef typename ordered::const_iterator const_iterator;

    multimap() : ordered(tree_detail::defaultCompare<K, Less>()) {}
    multimap(tree_compare compare, void const* context) : ordered(compare, context) {}

    iterator insert(P const& entry)
    {
        return iterator(this->tree.insert_equal(const_cast<P*>(&entry), &tree_detail::copyMaker<P>));
    }
    iterator insert(P&& entry)
    {
        return iterator(this->tree.insert_equal(&entry, &tree_detail::moveMaker<P>));
    }
    iterator insert(K const& key, V const& value) { return insert(P {key, value}); }
    iterator insert(const_iterator hint, P const& entry)
    {
        return iterator(
            this->tree.insert_equal(hint.node(), const_cast<P*>(&entry), &tree_detail::copyMaker<P>));
    }
};

// Ordered set with one node per key.
template <class K, class Less = tree_less<K>> class set : public tree_detail::ordered<K, K, true> {
    typedef tree_detail::ordered<K, K, true> ordered;

public:
    typedef typename ordered::const_iterator iterator;
    typedef typename ordered::const_iterator const_iterator;

    set() : ordered(tree_detail::defaultCompare<K, Less>()) {}
    set(tree_compare compare, void const* context) : ordered(compare, context) {}

    iterator begin() const { return ordered::begin(); }
    iterator end() const { return ordered::end(); }
    insert_result<iterator> insert(K const& key)
    {
        tree_insert_result r = this->tree.insert_unique(const_cast<K*>(&key), &tree_detail::copyMaker<K>);
        return {iterator(r.node), r.inserted};
    }
    insert_result<iterator> insert(K&& key)
    {
        tree_insert_result r = this->tree.insert_unique(&key, &tree_detail::moveMaker<K>);
        return {iterator(r.node), r.inserted};
    }
    iterator insert(const_iterator hint, K const& key)
    {
        return iterator(
            this->tree.insert_unique(hint.node(), const_cast<K*>(&key), &tree_detail::copyMaker<K>));
    }
};

// Ordered set keeping equal keys in insertion order (the sorted text lists
// ordered by a convertor's less given as the context).
template <class K, class Less = tree_less<K>> class multiset : public tree_detail::ordered<K, K, false> {
    typedef tree_detail::ordered<K, K, false> ordered;

public:
    typedef typename ordered::const_iterator iterator;
    typedef typename ordered::const_iterator const_iterator;

    multiset() : ordered(tree_detail::defaultCompare<K, Less>()) {}
    multiset(tree_compare compare, void const* context) : ordered(compare, context) {}

    iterator begin() const { return ordered::begin(); }
    iterator end() const { return ordered::end(); }
    iterator insert(K const& key)
    {
        return iterator(this->tree.insert_equal(const_cast<K*>(&key), &tree_detail::copyMaker<K>));
    }
    iterator insert(K&& key) { return iterator(this->tree.insert_equal(&key, &tree_detail::moveMaker<K>)); }
    iterator insert(const_iterator hint, K const& key)
    {
        return iterator(
            this->tree.insert_equal(hint.node(), const_cast<K*>(&key), &tree_detail::copyMaker<K>));
    }
};

namespace tree_detail {

// Nodes of one size carved from chunks the pool owns: one heap block per
// chunk rather than one per node. A node given back is reused by the next
// take; the chunks go back to the heap only at release, when the tree holds
// no node. Under AddressSanitizer a node not taken is poisoned, so a stale
// node is still caught.
class node_pool {
public:
    explicit node_pool(unsigned nodeSize);
    ~node_pool() { release(); }
    node_pool(node_pool const&) = delete;
    node_pool& operator=(node_pool const&) = delete;

    void* take();
    void give(void* node);
    // Frees every chunk: each node taken must have been given back or be
    // no longer used.
    void release();

private:
    struct Chunk {
        Chunk* next;
        unsigned bytes;
    };
    unsigned nodeSize;
    void* freeList = nullptr;
    Chunk* chunks = nullptr;
    char* fresh = nullptr;  // the newest chunk's nodes never taken
    unsigned freshLeft = 0;
    unsigned chunkNodes;
};

}  // namespace tree_detail

// Ordered map with one entry per key whose nodes come from a pool of its
// own: for a map that holds many entries (a device table's objects), one
// heap block per chunk of entries in place of one per entry. Not copyable.
template <class K, class V> class pooled_map {
    typedef map_entry<K, V> P;

public:
    typedef tree_detail::iterator<P, P&, P*> iterator;
    typedef tree_detail::iterator<P, P const&, P const*> const_iterator;

    pooled_map()
        : tree(tree_detail::defaultCompare<K, tree_less<K>>(), tree_detail::payloadOffset<P>(), nullptr),
          pool(tree_detail::payloadOffset<P>() + sizeof(P))
    {
    }
    ~pooled_map() { clear(); }
    pooled_map(pooled_map const&) = delete;
    pooled_map& operator=(pooled_map const&) = delete;

    unsigned size() const { return tree.size(); }
    bool empty() const { return tree.empty(); }
    iterator begin() { return iterator(tree.leftmost()); }
    iterator end() { return iterator(tree.end()); }
    const_iterator begin() const { return const_iterator(tree.leftmost()); }
    const_iterator end() const { return const_iterator(tree.end()); }
    iterator find(K const& k) { return iterator(tree.find(&k)); }
    iterator lower_bound(K const& k) { return iterator(tree.lower_bound(&k)); }
    iterator upper_bound(K const& k) { return iterator(tree.upper_bound(&k)); }
    bool contains(K const& k) const { return tree.find(&k) != tree.end(); }
    V* get(K const& key)
    {
        tree_node_base* n = tree.find(&key);
        return n == tree.end() ? nullptr : &tree_detail::payload<P>(n)->second;
    }
    V const* get(K const& key) const { return const_cast<pooled_map*>(this)->get(key); }

    insert_result<iterator> insert(K const& key, V const& value)
    {
        Making made {key, &value, &pool};
        tree_insert_result r = tree.insert_unique(&made, &maker);
        return {iterator(r.node), r.inserted};
    }
    void erase(const_iterator pos)
    {
        tree_node_base* n = pos.node();
        tree.erase(n, &destroy);
        pool.give(n);
    }
    unsigned erase(K const& k)
    {
        tree_node_base* n = tree.find(&k);
        if (n == tree.end())
            return 0;
        erase(const_iterator(n));
        return 1;
    }
    void clear()
    {
        tree.clear(&destroy);
        pool.release();
    }
    tree_base const& base() const { return tree; }

private:
    // What an insertion hands the tree: the key first, where the tree's
    // comparisons read it, then what the maker needs.
    struct Making {
        K key;
        V const* value;
        tree_detail::node_pool* pool;
    };
    static_assert(std::is_standard_layout_v<Making>);

    static tree_node_base* maker(void* value)
    {
        Making* m = static_cast<Making*>(value);
        tree_node_base* n = static_cast<tree_node_base*>(m->pool->take());
        n->parentWord = 0;
        n->left = nullptr;
        n->right = nullptr;
        new (tree_detail::payload<P>(n)) P {m->key, *m->value};
        return n;
    }
    static void destroy(tree_node_base* n) { tree_detail::payload<P>(n)->~P(); }

    tree_base tree;
    tree_detail::node_pool pool;
};
