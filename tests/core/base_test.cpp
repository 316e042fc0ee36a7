#include "core/base.h"

#include <gtest/gtest.h>

namespace {

// Records its own destruction in a flag the test owns.
class Probe : public virtual IBase {
public:
    explicit Probe(bool* gone) : gone(gone) {}
    ~Probe() override { *gone = true; }
    Reference<Probe> child;

private:
    bool* gone;
};

class IFirst : public virtual IBase {
public:
    virtual int first() = 0;
};

class ISecond : public virtual IBase {
public:
    virtual int second() = 0;
};

// One object, two interfaces, one count.
class Both : public IFirst, public ISecond {
public:
    explicit Both(bool* gone) : gone(gone) {}
    ~Both() override { *gone = true; }
    int first() override { return 1; }
    int second() override { return 2; }
    void* cast(unsigned id) override
    {
        if (id == iid::Window)
            return static_cast<IFirst*>(this);
        if (id == iid::Table)
            return static_cast<ISecond*>(this);
        return IBase::cast(id);
    }

private:
    bool* gone;
};

}  // namespace

TEST(Counted, FirstReferenceAdoptsAndLastReleaseDeletes)
{
    bool gone = false;
    Probe* p = new Probe(&gone);
    EXPECT_EQ(p->getCount(), 0);
    {
        Reference<Probe> r(p);
        EXPECT_EQ(p->getCount(), 1);
        Reference<Probe> copy = r;
        EXPECT_EQ(p->getCount(), 2);
    }
    EXPECT_TRUE(gone);
}

TEST(Counted, AssignmentCountsTheNewBeforeReleasingTheOld)
{
    bool gone = false;
    Reference<Probe> r(new Probe(&gone));
    r = r.get();
    EXPECT_EQ(r->getCount(), 1);
    Reference<Probe>& same = r;
    r = same;
    EXPECT_EQ(r->getCount(), 1);
    EXPECT_FALSE(gone);

    // The old object holds the only reference to the new one: releasing the
    // old first would free the new one before it is counted.
    bool parentGone = false, childGone = false;
    Reference<Probe> parent(new Probe(&parentGone));
    parent->child = new Probe(&childGone);
    parent = parent->child.get();
    EXPECT_TRUE(parentGone);
    EXPECT_FALSE(childGone);
    EXPECT_EQ(parent->getCount(), 1);

    parent = nullptr;
    EXPECT_TRUE(childGone);
    EXPECT_EQ(parent.get(), nullptr);
}

TEST(Counted, ReleaseDeletesAtZeroOrBelow)
{
    bool gone = false;
    Probe* p = new Probe(&gone);
    p->release();  // never adopted: 0 -> -1 still deletes
    EXPECT_TRUE(gone);

    gone = false;
    p = new Probe(&gone);
    p->addRef();
    p->addRef();
    p->release();
    EXPECT_FALSE(gone);
    EXPECT_EQ(p->getCount(), 1);
    p->release();
    EXPECT_TRUE(gone);
}

TEST(Counted, MovesAndDetachKeepTheCount)
{
    bool gone = false;
    Reference<Probe> a(new Probe(&gone));
    Reference<Probe> b(static_cast<Reference<Probe>&&>(a));
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(b->getCount(), 1);
    Probe* raw = b.detach();
    EXPECT_EQ(raw->getCount(), 1);
    EXPECT_FALSE(gone);
    raw->release();
    EXPECT_TRUE(gone);
}

TEST(Counted, CopiedObjectStartsUnowned)
{
    bool gone = false;
    Reference<Probe> a(new Probe(&gone));
    Reference<Probe> b = a;
    Probe* copy = new Probe(*a);
    EXPECT_EQ(a->getCount(), 2);
    EXPECT_EQ(copy->getCount(), 0);
    delete copy;
}

TEST(Counted, CastAnswersEachInterfaceWithOneSharedCount)
{
    bool gone = false;
    Both* both = new Both(&gone);
    IBase* base = static_cast<IFirst*>(both);
    IFirst* first = queryInterface<IFirst>(base, iid::Window);
    ISecond* second = queryInterface<ISecond>(base, iid::Table);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(static_cast<void*>(first), static_cast<void*>(second));
    EXPECT_EQ(first->first(), 1);
    EXPECT_EQ(second->second(), 2);
    // Unknown numbers, 0 included, answer null.
    for (unsigned id : {0u, iid::Toolbar, iid::Convertor, iid::RunnableEntry, 0xFFFFFFFFu})
        EXPECT_EQ(base->cast(id), nullptr) << id;
    EXPECT_EQ(queryInterface<IFirst>(nullptr, iid::Window), nullptr);

    // A reference through either interface keeps the whole object alive.
    Reference<ISecond> viaSecond(second);
    {
        Reference<IFirst> viaFirst(first);
        EXPECT_EQ(both->getCount(), 2);
    }
    EXPECT_FALSE(gone);
    EXPECT_EQ(viaSecond->second(), 2);
    viaSecond = nullptr;
    EXPECT_TRUE(gone);
}

TEST(Counted, PlainBaseAnswersNothing)
{
    IBase* b = new IBase;
    Reference<IBase> r(b);
    EXPECT_EQ(b->cast(iid::Window), nullptr);
    EXPECT_EQ(b->cast(0), nullptr);
}

namespace {

// The self-reference idiom: a call that lets go of the last outside reference
// (a handler closing the object) still finishes on a live object, which goes
// when the call ends; an object nobody counts is never deleted by it.
class Closer : public virtual IBase {
public:
    Closer(bool* gone, Reference<Closer>* owner) : gone(gone), owner(owner) {}
    ~Closer() override { *gone = true; }
    // Drops the owner's reference, then reports whether it is still alive.
    bool closeAndLook()
    {
        auto self = keepAlive(this);
        if (owner)
            *owner = nullptr;
        return !*gone;
    }

private:
    bool* gone;
    Reference<Closer>* owner;
};

}  // namespace

TEST(Counted, KeepAliveHoldsOnlyCountedObjects)
{
    struct Case {
        const char* name;
        bool owned;  // an outside reference owns the object
        bool goneAfter;
    };
    const Case cases[] = {
        {"owned object dropped inside its own call lives until the call ends", true, true},
        {"object nobody counts is left alone", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool gone = false;
        Reference<Closer> owner;
        Closer* object = new Closer(&gone, c.owned ? &owner : nullptr);
        if (c.owned)
            owner = object;
        EXPECT_TRUE(object->closeAndLook());
        EXPECT_EQ(gone, c.goneAfter);
        if (!gone) {
            EXPECT_EQ(object->getCount(), 0);
            delete object;
        }
    }
    EXPECT_EQ(keepAlive<Closer>(nullptr).get(), nullptr);
}
