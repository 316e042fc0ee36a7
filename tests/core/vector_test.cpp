/*
 * Exercises the project's vector and list through their public calls and checks the results, the
 * block sizes behind them and the lifetime of their elements. Block sizes go through expectBlock,
 * which compares the allocator's view of the storage at begin() with the size worked out by hand.
 * Lifetimes are followed with Counted, whose objects share one counter owned by the test. The byte
 * vector is also run through a long series of edits beside std::vector, and the two must stay
 * equal after each step.
 */
#include "core/vector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/list.h"
#include "core/string.h"
#include "tests/core/exact_blocks.h"

namespace {

// Where kExactBlocks is false a larger block also passes, so a capacity that follows from an exact
// block size is tested under the same flag.
void expectBlock(const void* p, size_t bytes)
{
    if (kExactBlocks)
        EXPECT_EQ(blockSize(p), bytes);
    else
        EXPECT_GE(blockSize(p), bytes);
}

// Counts live copies: one word of state, so its bytes may move freely.
struct Counted {
    // The counter belongs to the test and must outlive each Counted that points to it.
    int* live;
    int value;
    explicit Counted(int* l, int v = 0) : live(l), value(v) { ++*live; }
    Counted(const Counted& o) : live(o.live), value(o.value) { ++*live; }
    // Assignment creates and destroys no object, so the counter stays as it is and live keeps its
    // target; both sides are expected to share one counter.
    Counted& operator=(const Counted& o)
    {
        value = o.value;
        return *this;
    }
    ~Counted() { --*live; }
};

// Its 12 bytes are no multiple of 8, which makes the rounding of a block visible apart from the
// element count.
struct Twelve {
    uint32_t a, b, c;
};

TEST(Vector, PushBackDoublesFromOneElement)
{
    vector<uint32_t> v;
    EXPECT_EQ(v.capacity(), 0u);
    EXPECT_EQ(v.begin(), nullptr);
    // Bytes after each push: one element needs 4, rounded to 8, which also holds the second. The
    // third doubles the room to 4 elements (16 bytes), the fifth to 8 elements (32 bytes).
    const size_t expected[] = {8, 8, 16, 16, 32};
    for (uint32_t i = 0; i < 5; ++i) {
        v.push_back(i);
        SCOPED_TRACE(i);
        expectBlock(v.begin(), expected[i]);
    }
    EXPECT_EQ(v.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(v[i], i);

    // An 8-byte element fills the smallest block, so rounding leaves no spare room and the
    // capacity is 1.
    vector<uint64_t> w;
    w.push_back(1);
    if (kExactBlocks)
        EXPECT_EQ(w.capacity(), 1u);
    vector<Twelve> t;
    t.push_back(Twelve {1, 2, 3});
    expectBlock(t.begin(), 16);  // rounding is to 8 bytes, not to elements
    if (kExactBlocks)
        EXPECT_EQ(t.capacity(), 1u);
}

TEST(Vector, OtherInsertionsGrowExactly)
{
    vector<uint32_t> v;
    // Three elements are 12 bytes, rounded to 16. The resize to 5 then takes 20 bytes rounded to
    // 24, where doubling would have given 32.
    v.insert(v.end(), size_t(3), 7u);
    expectBlock(v.begin(), 16);
    v.resize(5);
    expectBlock(v.begin(), 24);
    uint32_t more[] = {1, 2, 3};
    // The 24-byte block holds 6 elements and 8 are needed, so the block becomes 32 bytes. The tail
    // 7, 7, 0, 0 moves up behind the three new values; its zeros come from the resize.
    v.insert(v.begin() + 1, more, more + 3);
    expectBlock(v.begin(), 32);
    EXPECT_EQ(v, (vector<uint32_t> {7, 1, 2, 3, 7, 7, 0, 0}));
    vector<uint32_t> empty(size_t(0));
    EXPECT_EQ(empty.begin(), nullptr);
}

// A vector grown a batch at a time takes twice its size when a batch does
// not fit, and a batch that fits moves nothing.
TEST(Vector, GrowingByBatchesDoublesLikePushBack)
{
    vector<uint32_t> v(size_t(100));
    struct Step {
        size_t wanted;
        size_t block;  // bytes at least
        // From room for 100, a wish for 120 doubles to 200 elements (800 bytes), and 200 then
        // fits. For 1000, twice 200 is too little, so the wish itself decides: 4000 bytes.
        bool moves;
    } const steps[] = {{120, 800, true}, {200, 800, false}, {1000, 4000, true}, {1000, 4000, false}};
    for (Step const& s : steps) {
        SCOPED_TRACE(s.wanted);
        uint32_t const* before = v.begin();
        v.reserveGrowing(s.wanted);
        expectBlock(v.begin(), s.block);
        // For a step marked as moving, the address is left open; what is checked there is the
        // block size.
        if (!s.moves)
            EXPECT_EQ(v.begin(), before);
        // Fills the room up to the wanted size, so the next step starts from a vector of that many
        // elements.
        v.resize(s.wanted);
    }
}

TEST(Vector, ClearKeepsTheBlock)
{
    vector<uint32_t> v;
    for (uint32_t i = 0; i < 8; ++i)
        v.push_back(i);
    uint32_t* block = v.begin();
    size_t cap = v.capacity();
    v.clear();
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(v.capacity(), cap);
    // Refills up to the old capacity and no further, so no push has a reason to grow and the
    // address must still be the same.
    for (uint32_t i = 0; i < cap; ++i)
        v.push_back(i);
    EXPECT_EQ(v.begin(), block);
}

TEST(Vector, CopiesAreExact)
{
    vector<uint32_t> v {1, 2, 3};
    vector<uint32_t> copy(v);
    // Three elements take 12 bytes, rounded to 16, so the copy has room for a fourth although no
    // growth policy was applied.
    expectBlock(copy.begin(), 16);
    if (kExactBlocks)
        EXPECT_EQ(copy.capacity(), 4u);
    EXPECT_EQ(copy, v);
    vector<uint32_t> none;
    vector<uint32_t> noneCopy(none);
    EXPECT_EQ(noneCopy.begin(), nullptr);
    // The cast does what std::move does and selects the move constructor. The source must give up
    // its block, or both destructors would free it.
    vector<uint32_t> moved(static_cast<vector<uint32_t>&&>(copy));
    EXPECT_EQ(copy.begin(), nullptr);
    EXPECT_EQ(moved, v);
    // Self-assignment must not release or overwrite the elements before they are read.
    v = v;
    EXPECT_EQ(v, (vector<uint32_t> {1, 2, 3}));
    v = moved;
    EXPECT_EQ(v.size(), 3u);
}

TEST(Vector, ElementsAreCopiedAndDestroyedExactly)
{
    int live = 0;
    {
        // The inner scope makes both vectors run their destructors before the final check that the
        // counter is back at 0.
        vector<Counted> v;
        for (int i = 0; i < 5; ++i)
            v.push_back(Counted(&live, i));
        EXPECT_EQ(live, 5);
        vector<Counted> copy(v);
        EXPECT_EQ(live, 10);
        // The size is already 5, so nothing is added; the fill value is a temporary that is
        // counted and gone again by the end of the statement.
        copy.resize(5, Counted(&live));
        EXPECT_EQ(live, 10);
        copy.resize(2, Counted(&live));
        EXPECT_EQ(live, 7);
        copy.clear();
        EXPECT_EQ(live, 5);
        // Removes the values 1 and 2 from 0, 1, 2, 3, 4, so 3 moves to index 1 and 4 to index 2.
        v.erase(v.begin() + 1, v.begin() + 3);
        EXPECT_EQ(live, 3);
        EXPECT_EQ(v[1].value, 3);
        // The argument refers to the 4 at index 2, which the insertion itself shifts. The result
        // must be 4, 4, 0, 3, 4, not copies of whatever lands in that slot.
        v.insert(v.begin(), size_t(2), v[2]);  // the value lives in the vector
        EXPECT_EQ(live, 5);
        EXPECT_EQ(v[0].value, 4);
        EXPECT_EQ(v[1].value, 4);
        v = v;
        EXPECT_EQ(live, 5);
        // The source is the vector's own tail 3, 4, which has to survive until it stands at the
        // front; the other three elements are destroyed.
        v.assign(v.begin() + 3, v.end());
        EXPECT_EQ(live, 2);
        EXPECT_EQ(v[0].value, 3);
    }
    EXPECT_EQ(live, 0);
}

TEST(Vector, OwnElementsAsSources)
{
    vector<uint32_t> v {1};
    for (int i = 0; i < 6; ++i)
        v.push_back(v[0]);  // each push may move the block
    EXPECT_EQ(v.size(), 7u);
    // The source range spans the insertion point: its first element lies before the gap, the other
    // six are shifted by it.
    v.insert(v.begin() + 1, v.begin(), v.end());
    EXPECT_EQ(v.size(), 14u);
    for (uint32_t x : v)
        EXPECT_EQ(x, 1u);

    vector<string> s;
    s.push_back(string("first string long enough"));
    for (int i = 0; i < 4; ++i)
        s.push_back(s[0]);
    for (const string& x : s)
        EXPECT_TRUE(x == "first string long enough");
}

TEST(Vector, MovedStringsLeaveTheSourceEmpty)
{
    vector<string> v;
    string s("a piece of text");
    // Taken before the move: finding the same pointer in the vector afterwards proves the
    // characters changed owner without being copied.
    const char* chars = s.c_str();
    v.push_back(static_cast<string&&>(s));
    EXPECT_EQ(s.capacity(), 0u);
    EXPECT_EQ(v[0].c_str(), chars);
}

TEST(ByteVector, AllocationHelpers)
{
    vector<unsigned char> v;
    v.alloc_int(0);
    EXPECT_EQ(v.begin(), nullptr);
    EXPECT_EQ(v.end(), nullptr);
    v.push_back(1);
    expectBlock(v.begin(), 8);
    for (int i = 0; i < 8; ++i)
        v.push_back(2);
    expectBlock(v.begin(), 16);  // 8 full: room doubles to 16
    v.insert(v.end(), size_t(10), 3);
    expectBlock(v.begin(), 24);  // 19 bytes, exact

    vector<unsigned char> r;
    r.push_back(9);
    // Read from the allocator, not assumed to be 8, so the loop below starts at the first added
    // byte even where blocks are larger.
    size_t before = blockSize(r.begin());
    r.reserve(40);
    expectBlock(r.begin(), 40);
    // The room added beyond the old block reads as zeros.
    for (const unsigned char* p = r.begin() + before;
         p != static_cast<const unsigned char*>(blockEnd(r.begin())); ++p)
        ASSERT_EQ(*p, 0);
    EXPECT_EQ(r.size(), 1u);

    vector<unsigned char> a(size_t(5), 7), b;
    // Gives b a much larger block than a, to show that equality looks at length and bytes and not
    // at capacity.
    b.reserve(64);
    b.assign(size_t(5), 7);
    EXPECT_TRUE(a == b);
    b.push_back(0);
    EXPECT_FALSE(a == b);
    expectBlock(a.begin(), 8);
    // Position 3, at most 100 bytes: b holds 6, so the length is cut to 3. A start at 6, the end,
    // yields an empty vector without a block.
    vector<unsigned char> part(b, 3, 100);
    EXPECT_EQ(part, (vector<unsigned char> {7, 7, 0}));
    vector<unsigned char> beyond(b, 6, 1);
    EXPECT_EQ(beyond.begin(), nullptr);
}

TEST(ByteVector, EditsAgreeWithStdVector)
{
    vector<unsigned char> v;
    std::vector<unsigned char> ref;
    for (int step = 0; step < 2000; ++step) {
        size_t size = ref.size();
        // Positions and lengths vary but repeat on each run. pos lies in 0..size and len in
        // 0..size - pos, so each range is valid; at step 1, with one byte held, 7919 % 2 = 1
        // inserts at the end.
        size_t pos = size ? size_t(step * 7919) % (size + 1) : 0;
        size_t len = (size - pos) ? size_t(step * 31) % (size - pos + 1) : 0;
        unsigned char byte = (unsigned char)(step & 0xFF);
        switch (step % 7) {
        case 0:
            v.push_back(byte);
            ref.push_back(byte);
            break;
        case 1:
            v.insert(v.begin() + pos, size_t(3), byte);
            ref.insert(ref.begin() + pos, 3, byte);
            break;
        case 2: {  // own bytes as the source
            // std::vector does not allow its own iterators as the source of an insert, so the
            // reference works from a copy while v gets its own range.
            std::vector<unsigned char> own(ref.begin() + pos, ref.begin() + pos + len);
            v.insert(v.begin(), v.begin() + pos, v.begin() + pos + len);
            ref.insert(ref.begin(), own.begin(), own.end());
            break;
        }
        case 3:
            v.erase(v.begin() + pos, v.begin() + pos + len);
            ref.erase(ref.begin() + pos, ref.begin() + pos + len);
            break;
        case 4:
            v.resize(size + 2, byte);
            ref.resize(size + 2, byte);
            break;
        case 5:
            // Cuts the vector back now and then, which bounds its size and lets later edits run in
            // a block with much spare room.
            if (size > 200) {
                v.resize(10);
                ref.resize(10);
            }
            break;
        case 6: {  // grown, then written where the new bytes lie
            // grow returns the start of the new bytes; they are written before the comparison, so
            // nothing here depends on what they held.
            unsigned char* at = v.grow(len + 1);
            ASSERT_EQ(at, v.end() - (len + 1));
            memset(at, byte, len + 1);
            ref.insert(ref.end(), len + 1, byte);
            break;
        }
        }
        // Sizes come first, because the memcmp reads v.size() bytes from both; the empty case
        // skips it, since begin() may be null.
        ASSERT_EQ(v.size(), ref.size());
        ASSERT_TRUE(v.size() == 0 || memcmp(v.begin(), ref.data(), v.size()) == 0) << step;
    }
}

std::vector<int> items(const list<int>& l)
{
    std::vector<int> out;
    for (int x : l)
        out.push_back(x);
    return out;
}

TEST(List, ReverseAndEdit)
{
    list<int> l;
    EXPECT_EQ(l.size(), 0u);
    EXPECT_TRUE(l.empty());
    l.push_back(1);
    l.push_back(2);
    l.push_back(3);
    l.reverse();
    std::vector<int> got = items(l);
    EXPECT_EQ(got, (std::vector<int> {3, 2, 1}));
    l.reverse();
    l.erase(++l.begin());
    got = items(l);
    EXPECT_EQ(got, (std::vector<int> {1, 3}));

    list<int>::iterator it = l.begin();
    // Two elements lie before the end, so advance stops there and leaves the 3 unused steps in the
    // variable.
    size_t steps = 5;
    it.advance(steps, l.end().at);
    EXPECT_EQ(steps, 3u);
    EXPECT_TRUE(it == l.end());

    list<int> other {7, 8, 9};
    // Takes 8 and 9 out of other, which keeps 7; both sizes must follow the moved nodes.
    l.splice(l.begin(), other, ++other.begin(), other.end());
    got = items(l);
    EXPECT_EQ(got, (std::vector<int> {8, 9, 1, 3}));
    EXPECT_EQ(other.size(), 1u);
    l.splice(l.end(), l.begin(), ++l.begin());  // move the first to the end
    got = items(l);
    EXPECT_EQ(got, (std::vector<int> {9, 1, 3, 8}));
}

TEST(List, DestroysEveryValue)
{
    int live = 0;
    {
        list<Counted> l;
        for (int i = 0; i < 4; ++i)
            l.push_back(Counted(&live, i));
        list<Counted> copy(l);
        EXPECT_EQ(live, 8);
        copy.erase(copy.begin(), copy.end());
        EXPECT_EQ(live, 4);
        // Assigns to a list that was just emptied, so four new copies bring the count back to 8.
        copy = l;
        EXPECT_EQ(live, 8);
    }
    EXPECT_EQ(live, 0);
    list<string> strings;
    strings.push_back(string("kept"));
    strings.push_front(string("front"));
    EXPECT_TRUE(strings.front() == "front");
    EXPECT_TRUE(strings.back() == "kept");
}

}  // namespace

// Assigning over an earlier value, longer, as long, shorter and empty: the
// bytes and the length are the new value's, whatever the block held before.
TEST(ByteVector, AssignOverAnEarlierValue)
{
    std::string const values[] = {"a longer value of twenty", "same length value here!!", "short", "", "x",
        "grown again past the old one"};
    // One vector serves all the values, whose lengths run 24, 24, 5, 0, 1 and 28, so each
    // assignment meets the leftovers of the one before.
    vector<unsigned char> v;
    for (std::string const& text : values) {
        auto from = reinterpret_cast<unsigned char const*>(text.data());
        v.assign(from, from + text.size());
        ASSERT_EQ(v.size(), text.size()) << text;
        EXPECT_TRUE(text.empty() || memcmp(v.data(), text.data(), text.size()) == 0) << text;
        EXPECT_GE(v.capacity(), v.size());
    }
}
