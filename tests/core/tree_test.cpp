#include "core/tree.h"

#include "core/pool.h"
#include "core/string.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Walks a tree and checks every structural rule; returns the first broken one
// as text (empty when sound).
class InvariantWalker {
public:
    explicit InvariantWalker(tree_base const& t) : tree(t) {}

    std::string check()
    {
        tree_node_base* header = tree.end();
        if (!header->isRed())
            return "header is not red";
        tree_node_base* root = tree.root();
        if (!root) {
            if (tree.size() != 0)
                return "empty tree with a count";
            if (tree.leftmost() != header || tree.rightmost() != header)
                return "empty tree with extreme nodes";
            return "";
        }
        if (root->parent() != header)
            return "root's parent is not the header";
        if (root->isRed())
            return "red root";
        nodes = 0;
        int blackHeight = 0;
        std::string err = walk(root, blackHeight);
        if (!err.empty())
            return err;
        if (nodes != tree.size())
            return "count differs from the number of nodes";
        tree_node_base* n = root;
        while (n->left)
            n = n->left;
        if (tree.leftmost() != n)
            return "wrong leftmost";
        n = root;
        while (n->right)
            n = n->right;
        if (tree.rightmost() != n)
            return "wrong rightmost";
        return "";
    }

private:
    std::string walk(tree_node_base* n, int& blackHeight)
    {
        ++nodes;
        int lh = 0, rh = 0;
        if (n->left) {
            if (n->left->parent() != n)
                return "left child's parent is wrong";
            if (tree.less(tree.key(n), tree.key(n->left)))
                return "left child ordered after its parent";
            if (n->isRed() && n->left->isRed())
                return "red node with a red child";
            std::string e = walk(n->left, lh);
            if (!e.empty())
                return e;
        }
        if (n->right) {
            if (n->right->parent() != n)
                return "right child's parent is wrong";
            if (tree.less(tree.key(n->right), tree.key(n)))
                return "right child ordered before its parent";
            if (n->isRed() && n->right->isRed())
                return "red node with a red child";
            std::string e = walk(n->right, rh);
            if (!e.empty())
                return e;
        }
        if (lh != rh)
            return "unequal black heights";
        blackHeight = lh + (n->isRed() ? 0 : 1);
        return "";
    }

    tree_base const& tree;
    unsigned nodes = 0;
};

std::string invariants(tree_base const& t) { return InvariantWalker(t).check(); }

template <class C> std::vector<typename C::value_type> contents(C const& c)
{
    return std::vector<typename C::value_type>(c.begin(), c.end());
}

// A payload that counts its copies and destructions.
struct Tracked {
    static int alive;
    static int copies;
    unsigned key;
    int tag;
    Tracked(unsigned k, int t) : key(k), tag(t) { ++alive; }
    Tracked(Tracked const& o) : key(o.key), tag(o.tag)
    {
        ++alive;
        ++copies;
    }
    ~Tracked() { --alive; }
    bool operator<(Tracked const& o) const { return key < o.key; }
};
int Tracked::alive = 0;
int Tracked::copies = 0;

}  // namespace

// The same order as the default, but through a called comparison: the tree
// searches unsigned keys of the default order inline and everything else
// through the function, and both paths need the random run.
struct CalledLess {
    bool operator()(unsigned a, unsigned b) const { return a < b; }
};

template <class Tree> void randomInsertErase()
{
    // Payload: key and an insertion serial, so equal keys show their order.
    Tree tree;
    std::multimap<unsigned, unsigned> oracle;
    std::mt19937 rng(12345);
    unsigned serial = 0;
    const int kOps = 100000;
    for (int op = 0; op < kOps; ++op) {
        unsigned key = rng() % 2000;  // many duplicates
        unsigned choice = rng() % 10;
        if (choice < 6 || oracle.empty()) {
            tree.insert(key, serial);
            oracle.insert({key, serial});
            ++serial;
        } else if (choice < 8) {
            // Erase by key removes only one of the equal keys: the first.
            auto it = oracle.find(key);
            unsigned expected = it == oracle.end() ? 0 : 1;
            ASSERT_EQ(tree.erase(key), expected);
            if (it != oracle.end()) {
                auto first = oracle.lower_bound(key);
                oracle.erase(first);
            }
        } else {
            // Erase the lower bound through its iterator.
            auto o = oracle.lower_bound(key);
            auto t = tree.lower_bound(key);
            ASSERT_EQ(o == oracle.end(), t == tree.end());
            if (o != oracle.end()) {
                ASSERT_EQ(t->first, o->first);
                ASSERT_EQ(t->second, o->second);
                tree.erase(t);
                oracle.erase(o);
            }
        }
        if (op % 5000 == 0)
            ASSERT_EQ(invariants(tree.base()), "") << "after op " << op;
    }
    ASSERT_EQ(invariants(tree.base()), "");
    ASSERT_EQ(tree.size(), oracle.size());
    auto o = oracle.begin();
    for (auto t = tree.begin(); t != tree.end(); ++t, ++o) {
        ASSERT_EQ(t->first, o->first);
        ASSERT_EQ(t->second, o->second);
    }
    // Backwards from the end as well.
    auto rt = tree.end();
    for (auto ro = oracle.rbegin(); ro != oracle.rend(); ++ro) {
        --rt;
        ASSERT_EQ(rt->second, ro->second);
    }
    EXPECT_EQ(rt, tree.begin());
    for (unsigned k = 0; k < 2000; k += 97)
        EXPECT_EQ(tree.count(k), oracle.count(k)) << k;
}

TEST(Tree, RandomInsertEraseKeepsInvariantsAndMultimapOrder)
{
    randomInsertErase<multimap<unsigned, unsigned>>();
}

TEST(Tree, RandomInsertEraseThroughACalledComparison)
{
    typedef multimap<unsigned, unsigned, CalledLess> Called;
    ASSERT_NE(Called().base().compareFunction(), &tree_less_unsigned);
    ASSERT_EQ((multimap<unsigned, unsigned>().base().compareFunction()), &tree_less_unsigned);
    randomInsertErase<Called>();
}

TEST(Tree, RandomUniqueMapMatchesStdMap)
{
    map<unsigned, unsigned> tree;
    std::map<unsigned, unsigned> oracle;
    std::mt19937 rng(99);
    for (int op = 0; op < 100000; ++op) {
        unsigned key = rng() % 5000;
        switch (rng() % 4) {
        case 0: {
            auto r = tree.insert(key, unsigned(op));
            auto o = oracle.insert({key, unsigned(op)});
            ASSERT_EQ(r.second, o.second);
            ASSERT_EQ(r.first->second, o.first->second);
            break;
        }
        case 1:
            tree[key] += 1;
            oracle[key] += 1;
            break;
        case 2:
            ASSERT_EQ(tree.erase(key), oracle.erase(key));
            break;
        default: {
            auto o = oracle.upper_bound(key);
            auto t = tree.upper_bound(key);
            ASSERT_EQ(o == oracle.end(), t == tree.end());
            if (o != oracle.end())
                ASSERT_EQ(t->first, o->first);
        }
        }
        if (op % 5000 == 0)
            ASSERT_EQ(invariants(tree.base()), "") << "after op " << op;
    }
    ASSERT_EQ(invariants(tree.base()), "");
    ASSERT_EQ(tree.size(), oracle.size());
    auto o = oracle.begin();
    for (auto const& e : tree) {
        ASSERT_EQ(e.first, o->first);
        ASSERT_EQ(e.second, o->second);
        ++o;
    }
}

TEST(Tree, NewTreeIsEmpty)
{
    set<unsigned> s;
    tree_base const& t = s.base();
    EXPECT_EQ(t.size(), 0u);
    EXPECT_EQ(t.find(&t), t.end());
    unsigned k = 7;
    EXPECT_EQ(t.find(&k), t.end());
    EXPECT_EQ(t.lower_bound(&k), t.end());
    EXPECT_EQ(t.leftmost(), t.end());
    EXPECT_EQ(t.rightmost(), t.end());
    EXPECT_EQ(s.erase(k), 0u);
    EXPECT_EQ(s.begin(), s.end());
    // Stepping back from the end of an empty tree stays at the end.
    tree_iterator it(t.end());
    it.decrement();
    EXPECT_EQ(it.node, t.end());
    EXPECT_EQ(invariants(t), "");
}

TEST(Tree, ThreeAscendingKeysRotateToBalancedRoot)
{
    set<unsigned> s;
    s.insert(1u);
    s.insert(2u);
    s.insert(3u);
    tree_base const& t = s.base();
    tree_node_base* root = t.root();
    auto keyOf = [&](tree_node_base* n) { return *static_cast<unsigned const*>(t.key(n)); };
    EXPECT_EQ(keyOf(root), 2u);
    EXPECT_FALSE(root->isRed());
    ASSERT_TRUE(root->left && root->right);
    EXPECT_EQ(keyOf(root->left), 1u);
    EXPECT_EQ(keyOf(root->right), 3u);
    EXPECT_TRUE(root->left->isRed());
    EXPECT_TRUE(root->right->isRed());
    EXPECT_EQ(t.leftmost(), root->left);
    EXPECT_EQ(t.rightmost(), root->right);
    // Iterator ends: back from the end is the last node, past the last is the end.
    tree_iterator it(t.end());
    it.decrement();
    EXPECT_EQ(it.node, root->right);
    it.increment();
    EXPECT_EQ(it.node, t.end());
}

namespace {

int makerCalls = 0;
int destroyerCalls = 0;
int comparisons = 0;

bool countingLess(void const*, void const* a, void const* b)
{
    ++comparisons;
    return *static_cast<unsigned const*>(a) < *static_cast<unsigned const*>(b);
}

tree_node_base* countingMaker(void* value)
{
    ++makerCalls;
    return tree_detail::copyMaker<unsigned>(value);
}

void countingDestroyer(tree_node_base* n)
{
    ++destroyerCalls;
    tree_detail::destroyer<unsigned>(n);
}

struct RawTree : ::testing::Test {
    RawTree() : tree(&countingLess, tree_detail::payloadOffset<unsigned>(), nullptr)
    {
        makerCalls = destroyerCalls = comparisons = 0;
    }
    ~RawTree() override { tree.clear(&countingDestroyer); }
    tree_node_base* add(unsigned k) { return tree.insert_unique(&k, &countingMaker).node; }
    unsigned keyOf(tree_node_base* n) const { return *static_cast<unsigned const*>(tree.key(n)); }
    std::vector<unsigned> keys() const
    {
        std::vector<unsigned> out;
        for (tree_iterator it(tree.leftmost()); it.node != tree.end(); it.increment())
            out.push_back(keyOf(it.node));
        return out;
    }
    tree_base tree;
};

}  // namespace

TEST_F(RawTree, InsertingAnExistingKeyReturnsItWithoutMaking)
{
    tree_node_base* five = add(5);
    add(3);
    add(8);
    EXPECT_EQ(makerCalls, 3);
    unsigned k = 5;
    tree_insert_result r = tree.insert_unique(&k, &countingMaker);
    EXPECT_FALSE(r.inserted);
    EXPECT_EQ(r.node, five);
    EXPECT_EQ(makerCalls, 3);
    // The hinted form too, with a wrong hint and a right one.
    EXPECT_EQ(tree.insert_unique(tree.end(), &k, &countingMaker), five);
    EXPECT_EQ(tree.insert_unique(five, &k, &countingMaker), five);
    EXPECT_EQ(makerCalls, 3);
    EXPECT_EQ(tree.size(), 3u);
}

TEST_F(RawTree, ClearCallsTheDestroyerOncePerNode)
{
    tree.clear(&countingDestroyer);
    EXPECT_EQ(destroyerCalls, 0);
    for (unsigned k = 0; k < 100; ++k)
        add(k * 7 % 100);
    tree.clear(&countingDestroyer);
    EXPECT_EQ(destroyerCalls, 100);
    EXPECT_EQ(invariants(tree), "");
    // The cleared tree takes insertions again.
    add(1);
    EXPECT_EQ(keys(), std::vector<unsigned> {1});
}

TEST_F(RawTree, ErasingANodeWithTwoChildrenKeepsTheSuccessorNode)
{
    for (unsigned k = 1; k <= 7; ++k)
        add(k);
    tree_node_base* root = tree.root();
    ASSERT_TRUE(root->left && root->right);
    unsigned rootKey = keyOf(root);
    tree_iterator succ(root);
    succ.increment();
    tree_node_base* successor = succ.node;
    unsigned successorKey = keyOf(successor);
    tree.erase(root, &countingDestroyer);
    EXPECT_EQ(destroyerCalls, 1);
    EXPECT_EQ(keyOf(successor), successorKey);
    unsigned k = successorKey;
    EXPECT_EQ(tree.find(&k), successor);
    k = rootKey;
    EXPECT_EQ(tree.find(&k), tree.end());
    EXPECT_EQ(invariants(tree), "");
}

TEST_F(RawTree, RightHintsCostConstantComparisons)
{
    // Appending in order with the end as hint.
    for (unsigned k = 0; k < 1000; ++k) {
        comparisons = 0;
        tree.insert_unique(tree.end(), &k, &countingMaker);
        ASSERT_LE(comparisons, 3) << k;
    }
    // Filling gaps with the following node as hint.
    for (unsigned k = 0; k < 1000; ++k) {
        unsigned key = 2000 + 2 * k;
        tree.insert_unique(tree.end(), &key, &countingMaker);
    }
    for (unsigned k = 0; k < 999; ++k) {
        unsigned key = 2001 + 2 * k;
        unsigned next = key + 1;
        tree_node_base* hint = tree.find(&next);
        comparisons = 0;
        tree_node_base* n = tree.insert_unique(hint, &key, &countingMaker);
        ASSERT_LE(comparisons, 3) << key;
        ASSERT_EQ(keyOf(n), key);
    }
    EXPECT_EQ(tree.size(), 2999u);
    EXPECT_EQ(invariants(tree), "");
}

TEST_F(RawTree, WrongHintsStillInsertInOrder)
{
    std::mt19937 rng(7);
    std::map<unsigned, int> oracle;
    for (int i = 0; i < 3000; ++i) {
        unsigned k = rng() % 1000;
        // Hint: any node, the end or the leftmost.
        tree_node_base* hint = tree.end();
        if (tree.size() && i % 3 == 1) {
            unsigned other = rng() % 1000;
            hint = tree.lower_bound(&other);
        } else if (i % 3 == 2) {
            hint = tree.leftmost();
        }
        tree_node_base* n = tree.insert_unique(hint, &k, &countingMaker);
        ASSERT_EQ(keyOf(n), k);
        oracle[k] = 0;
    }
    EXPECT_EQ(invariants(tree), "");
    std::vector<unsigned> expected;
    for (auto& e : oracle)
        expected.push_back(e.first);
    EXPECT_EQ(keys(), expected);
    EXPECT_EQ(makerCalls, int(oracle.size()));
}

TEST_F(RawTree, RangeEraseAndFullRangeErase)
{
    for (unsigned k = 0; k < 50; ++k)
        add(k);
    unsigned lo = 10, hi = 20;
    tree.erase(tree.lower_bound(&lo), tree.lower_bound(&hi), &countingDestroyer);
    EXPECT_EQ(destroyerCalls, 10);
    EXPECT_EQ(tree.size(), 40u);
    EXPECT_EQ(invariants(tree), "");
    tree.erase(tree.leftmost(), tree.end(), &countingDestroyer);
    EXPECT_EQ(destroyerCalls, 50);
    EXPECT_EQ(tree.size(), 0u);
    EXPECT_EQ(invariants(tree), "");
}

TEST_F(RawTree, SpareBitOfTheParentWordSurvivesRebalancing)
{
    std::vector<tree_node_base*> marked;
    for (unsigned k = 0; k < 200; ++k) {
        unsigned key = (k * 37) % 200;
        tree_node_base* made = tree_detail::copyMaker<unsigned>(&key);
        if (key % 3 == 0) {
            made->parentWord |= 2;
            marked.push_back(made);
        }
        unsigned probe = key;
        tree_node_base* y = tree.end();
        for (tree_node_base* x = tree.root(); x;) {
            y = x;
            x = tree.less(&probe, tree.key(x)) ? x->left : x->right;
        }
        tree.insert_node(false, y, made);
    }
    for (unsigned key = 1; key < 200; key += 4)
        tree.erase(&key, &countingDestroyer);
    EXPECT_EQ(invariants(tree), "");
    for (tree_iterator it(tree.leftmost()); it.node != tree.end(); it.increment()) {
        bool isMarked = keyOf(it.node) % 3 == 0;
        EXPECT_EQ((it.node->parentWord & 2) != 0, isMarked) << keyOf(it.node);
    }
    // The copy keeps the bit too.
    tree_base copy(&countingLess, tree_detail::payloadOffset<unsigned>(), nullptr);
    copy.copy_from(tree, &tree_detail::cloner<unsigned>);
    for (tree_iterator it(copy.leftmost()); it.node != copy.end(); it.increment())
        EXPECT_EQ((it.node->parentWord & 2) != 0, keyOf(it.node) % 3 == 0);
    copy.clear(&tree_detail::destroyer<unsigned>);
}

TEST(Tree, EqualKeysKeepInsertionOrder)
{
    multimap<std::string, int> m;
    m.insert("A", 1);
    m.insert("B", 0);
    m.insert("A", 2);
    std::vector<int> order;
    for (auto const& e : m)
        order.push_back(e.second);
    EXPECT_EQ(order, (std::vector<int> {1, 2, 0}));
    EXPECT_EQ(m.count("A"), 2u);
    EXPECT_EQ(m.erase("A"), 1u);
    EXPECT_EQ(m.count("A"), 1u);
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(invariants(m.base()), "");
}

TEST(Tree, HintedEqualInsertionsLandNextToTheHint)
{
    multiset<Tracked> s;
    for (int i = 0; i < 5; ++i)
        s.insert(Tracked(unsigned(i) * 10, 0));
    // Equal key hinted at its own node goes right before it.
    auto at20 = s.find(Tracked(20, 0));
    s.insert(at20, Tracked(20, 1));
    // At the end and at the start.
    s.insert(s.end(), Tracked(40, 2));
    s.insert(s.begin(), Tracked(0, 3));
    // A wrong hint falls back to the plain insertion (after equal keys).
    s.insert(s.begin(), Tracked(30, 4));
    std::vector<std::pair<unsigned, int>> got;
    for (auto const& t : s)
        got.push_back({t.key, t.tag});
    std::vector<std::pair<unsigned, int>> expected = {
        {0, 3}, {0, 0}, {10, 0}, {20, 1}, {20, 0}, {30, 0}, {30, 4}, {40, 0}, {40, 2}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(invariants(s.base()), "");
}

TEST(Tree, CopyHasTheSameShapeAndColours)
{
    map<unsigned, std::string> a;
    std::mt19937 rng(3);
    for (int i = 0; i < 500; ++i)
        a[rng() % 1000] = std::to_string(i);
    map<unsigned, std::string> b = a;
    EXPECT_EQ(invariants(b.base()), "");
    ASSERT_EQ(b.size(), a.size());
    // Walk both in step, comparing the colour and which children exist.
    tree_iterator ia(a.base().leftmost()), ib(b.base().leftmost());
    for (; ia.node != a.base().end(); ia.increment(), ib.increment()) {
        ASSERT_NE(ia.node, ib.node);
        EXPECT_EQ(ia.node->isRed(), ib.node->isRed());
        EXPECT_EQ(!ia.node->left, !ib.node->left);
        EXPECT_EQ(!ia.node->right, !ib.node->right);
        EXPECT_EQ(*static_cast<unsigned const*>(a.base().key(ia.node)),
            *static_cast<unsigned const*>(b.base().key(ib.node)));
    }
    EXPECT_EQ(ib.node, b.base().end());
    // The copy is independent.
    b[5000] = "x";
    EXPECT_EQ(a.count(5000), 0u);
    // Assigning a tree to itself changes nothing; assigning empty empties.
    a = *&a;
    EXPECT_EQ(a.size(), b.size() - 1);
    a = map<unsigned, std::string>();
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(invariants(a.base()), "");
}

TEST(Tree, SwapRepointsHeaders)
{
    map<unsigned, int> a, b, empty;
    for (unsigned k = 0; k < 10; ++k)
        a[k] = int(k);
    b[100] = 1;
    a.swap(b);
    EXPECT_EQ(invariants(a.base()), "");
    EXPECT_EQ(invariants(b.base()), "");
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(b.size(), 10u);
    EXPECT_EQ(a.begin()->first, 100u);
    // With an empty tree, both ways.
    b.swap(empty);
    EXPECT_EQ(invariants(b.base()), "");
    EXPECT_EQ(invariants(empty.base()), "");
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(b.begin(), b.end());
    EXPECT_EQ(empty.size(), 10u);
    unsigned n = 0;
    for (auto const& e : empty)
        EXPECT_EQ(e.first, n++);
    b[1] = 1;
    EXPECT_EQ(b.size(), 1u);
}

TEST(Tree, PayloadsAreDestroyedExactlyOnce)
{
    Tracked::alive = 0;
    {
        set<Tracked> s;
        for (unsigned k = 0; k < 100; ++k)
            s.insert(Tracked(k % 50, int(k)));
        EXPECT_EQ(Tracked::alive, 50);
        set<Tracked> t = s;
        EXPECT_EQ(Tracked::alive, 100);
        s.erase(Tracked(3, 0));
        EXPECT_EQ(Tracked::alive, 99);
        t = s;
        EXPECT_EQ(Tracked::alive, 98);
    }
    EXPECT_EQ(Tracked::alive, 0);
}

namespace {

// Orders by the absolute difference from the context's value.
bool nearerTo(void const* context, void const* a, void const* b)
{
    int centre = *static_cast<int const*>(context);
    int da = *static_cast<int const*>(a) - centre;
    int db = *static_cast<int const*>(b) - centre;
    return (da < 0 ? -da : da) < (db < 0 ? -db : db);
}

}  // namespace

TEST(Tree, ContextComparisonKeepsEqualKeysInOrder)
{
    int centre = 10;
    multiset<int> s(&nearerTo, &centre);
    for (int v : {13, 7, 10, 12, 8, 9})
        s.insert(v);
    std::vector<int> got(s.begin(), s.end());
    EXPECT_EQ(got, (std::vector<int> {10, 9, 12, 8, 13, 7}));
    EXPECT_EQ(s.count(7), 2u);
}

TEST(Tree, MapOperationsFindOrInsert)
{
    map<std::string, int> m;
    m["b"] = 2;
    m["a"] = 1;
    m["b"] += 10;
    EXPECT_EQ(m.size(), 2u);
    ASSERT_NE(m.get("b"), nullptr);
    EXPECT_EQ(*m.get("b"), 12);
    EXPECT_EQ(m.get("c"), nullptr);
    EXPECT_TRUE(m.contains("a"));
    auto r = m.insert("a", 5);
    EXPECT_FALSE(r.second);
    EXPECT_EQ(r.first->second, 1);
    m.erase(m.find("a"));
    EXPECT_FALSE(m.contains("a"));
    EXPECT_EQ(m.begin()->first, "b");
}

TEST(Tree, StringKeysUseTheStringByteOrder)
{
    // Bytes 0x80-0xFF order before 0x00-0x7F.
    set<string> s;
    s.insert(string("apple"));
    s.insert(string("\xE9t\xE9"));
    s.insert(string("Zebra"));
    s.insert(string(""));
    std::vector<std::string> got;
    for (string const& k : s)
        got.push_back(std::string(k.c_str(), k.size()));
    EXPECT_EQ(got, (std::vector<std::string> {"", "\xE9t\xE9", "Zebra", "apple"}));

    map<string, int> m;
    m[string("b")] = 1;
    string key("a");
    m[static_cast<string&&>(key)] = 2;
    EXPECT_EQ(m.begin()->first, string("a"));
    EXPECT_EQ(m.size(), 2u);
}

TEST(Tree, PooledMapMatchesAPlainMapUnderRandomAddAndRemove)
{
    // Values that own heap memory and count themselves, so that a node
    // reused before its payload died, or a payload never destroyed, shows
    // (and under AddressSanitizer, a node used after it went back).
    struct Value {
        string text;
        Tracked tracked;
    };
    Tracked::alive = 0;
    std::mt19937 random(7);
    std::map<unsigned, std::string> want;
    {
        pooled_map<unsigned, Value> got;
        for (unsigned round = 0; round < 3; ++round) {
            for (unsigned step = 0; step < 20000; ++step) {
                unsigned key = random() % 3000;
                std::string text = std::to_string(key * 7 + step);
                switch (random() % 4) {
                case 0: {
                    // Removal through an iterator, as a map's owner removes.
                    auto at = got.find(key);
                    EXPECT_EQ(at != got.end(), want.count(key) == 1);
                    if (at != got.end())
                        got.erase(at);
                    want.erase(key);
                    break;
                }
                case 1:
                    EXPECT_EQ(got.erase(key), unsigned(want.erase(key)));
                    break;
                default: {
                    auto placed = got.insert(key, Value {string(text.c_str()), Tracked(int(key), 0)});
                    bool fresh = want.emplace(key, text).second;
                    EXPECT_EQ(placed.second, fresh);
                    if (!fresh)
                        placed.first->second.text = string(text.c_str());
                    want[key] = text;
                }
                }
            }
            ASSERT_EQ(invariants(got.base()), "");
            ASSERT_EQ(got.size(), want.size());
            EXPECT_EQ(Tracked::alive, int(want.size()));
            auto w = want.begin();
            for (auto const& e : got) {
                EXPECT_EQ(e.first, w->first);
                EXPECT_EQ(std::string(e.second.text.c_str()), w->second);
                Value const* v = got.get(e.first);
                ASSERT_NE(v, nullptr);
                EXPECT_EQ(v, &e.second);
                ++w;
            }
            if (round == 1) {
                // The pool starts over and fills again.
                got.clear();
                want.clear();
                EXPECT_EQ(Tracked::alive, 0);
                EXPECT_TRUE(got.empty());
            }
        }
        EXPECT_EQ(got.upper_bound(want.rbegin()->first), got.end());
    }
    EXPECT_EQ(Tracked::alive, 0);
}

#ifdef ZQ_POOL_DIRECT
TEST(Tree, PooledMapEntryReadAfterEraseIsCaught)
{
    // The pool keeps the node's memory; the sanitizer must still see the
    // entry as gone.
    pooled_map<unsigned, unsigned> m;
    for (unsigned k = 0; k < 40; ++k)
        m.insert(k, k);
    unsigned volatile* stale = m.get(17);
    m.erase(17u);
    EXPECT_DEATH((void)*stale, "use-after-poison");
}
#endif
