// The object base, the two single-object owners and the error box.
#include <gtest/gtest.h>

#include <vector>

#include "api/connection/connection.h"
#include "api/connection/handler.h"
#include "api/object/error.h"
#include "api/object/object.h"
#include "api/packer/members.h"
#include "core/msgnames.h"
#include "core/settingsfile.h"
#include "tests/support/fake_link.h"
#include "tests/support/virtual_timers.h"

namespace {

using zq::message;

// An object with one u32 and, when asked, a subtype member under id 5.
class Thing : public IObject {
public:
    // The value member goes in with addKey and so takes part in pack(), while the subtype member
    // goes in with plain add, which makes it readable under packerId::kSubtype without writing it
    // to a message. Without the flag no member has that id, and getSubtype() gives an empty
    // string.
    explicit Thing(bool withSubtype = false) : packer(createPacker())
    {
        packer->addKey(createU32Packer(member(offsetOf(&Thing::value), mbr_type_generic(4)), 0xFE0010), 1);
        if (withSubtype)
            packer->add(createU32Packer(member(offsetOf(&Thing::subtype), mbr_type_generic(4)), 0xFE0011),
                packerId::kSubtype);
    }
    IPacker* getPacker() override { return packer; }

    uint32_t value = 0;
    uint32_t subtype = 0;

private:
    // Turns a member pointer into the byte offset that member() wants. The probe is no object but
    // an aligned, non-null address (512 for an alignment of 8), used just to subtract one address
    // from another. A real Thing can't stand in for it, since the constructor calls offsetOf and
    // would enter the probe's own initialisation again.
    static uint32_t offsetOf(uint32_t Thing::*field)
    {
        static Thing* probe = reinterpret_cast<Thing*>(alignof(Thing) * 64);
        return uint32_t(reinterpret_cast<char*>(&(probe->*field)) - reinterpret_cast<char*>(probe));
    }
    Reference<IPacker> packer;
};

class NoClone : public Thing {
public:
    bool canClone() override { return false; }
};

struct KeyOwner : IObjectOwner {
    void addObserver(IObject*, EventListener*) override {}
    void removeObserver(IObject*, EventListener*) override {}
    void store(IObject*, EventListener*) override {}
    void refresh(IObject*, uint32_t) override {}
    string getTypeKey() override { return "key"; }
    void changed(IObject*) override {}
};

TEST(Object, FreshObjectDefaults)
{
    Reference<Thing> t = new Thing;
    EXPECT_EQ(t->getCount(), 1);
    EXPECT_EQ(t->getID(), kNoObjectId);
    EXPECT_FALSE(t->hasID());
    EXPECT_EQ(t->getName(), string("unknown"));
    EXPECT_EQ(t->getParentID(), kNoObjectId);
    EXPECT_TRUE(t->canRemove());
    EXPECT_EQ(t->getTypeId(), kNoObjectId);
    EXPECT_EQ(t->getColor(), Color(0u));
    EXPECT_EQ(t->getOwner(), nullptr);
    t->setID(7);
    EXPECT_TRUE(t->hasID());
    EXPECT_EQ(t->getTypeId(), 7u);

    Reference<NoClone> n = new NoClone;
    EXPECT_FALSE(n->canRemove());
}

TEST(Object, CastAnswersTheObjectOnly)
{
    Reference<Thing> t = new Thing;
    EXPECT_EQ(t->cast(iid::Object), static_cast<void*>(static_cast<IObject*>(t.get())));
    EXPECT_EQ(t->cast(iid::ObjectMap), nullptr);
    IBase* base = t.get();
    EXPECT_EQ(queryInterface<IObject>(base, iid::Object), t.get());
}

// The counted part is the object's first: an IObject* is its IBase*, and
// the object carries one table pointer, its count, id and owner.
TEST(Object, CountedBaseIsTheObjectsStart)
{
    Reference<Thing> t = new Thing;
    IObject* object = t.get();
    EXPECT_EQ(static_cast<void*>(static_cast<IBase*>(object)), static_cast<void*>(object));
    IWindowProducer* producer = object;
    EXPECT_EQ(static_cast<void*>(static_cast<IBase*>(producer)), static_cast<void*>(object));
    // On a 64-bit platform 8 bytes of table pointer, 8 of count and id together and 8 of owner
    // make 24; on a 32-bit one 4 + 8 + 4 make 16. A new field or a second table pointer in IObject
    // breaks this sum.
    EXPECT_EQ(sizeof(IObject), sizeof(void*) == 8 ? 24u : 16u);
}

TEST(Object, TypeIsTheOwnersKey)
{
    Reference<Thing> t = new Thing;
    KeyOwner owner;
    // This extra count is not given back, so references taken and dropped during the test can't
    // bring the count to zero and delete an object that wasn't made with new.
    owner.addRef();  // lives on the stack
    t->setOwner(&owner);
    EXPECT_EQ(t->getType(), string("key"));
    // The owner is declared after t and is therefore destroyed first; clearing the pointer keeps t
    // from holding the address of a dead owner while it is released.
    t->setOwner(nullptr);
}

TEST(Object, SubtypeIsFieldFiveLeastSignificantByteFirst)
{
    Reference<Thing> plain = new Thing(false);
    EXPECT_TRUE(plain->getSubtype().empty());
    Reference<Thing> typed = new Thing(true);
    typed->subtype = 0x64636261;
    EXPECT_EQ(typed->getSubtype(), string("abcd"));
    typed->subtype = 0x00000100;
    // The bytes of 0x00000100 are 0, 1, 0, 0. Zero bytes are kept, so the expected string needs
    // its explicit length; as a C literal it would end at the first one.
    EXPECT_EQ(typed->getSubtype(), string("\0\1\0\0", 4));
}

struct Hooks : IHandlerHooks {
    std::vector<message> requests;
    void handleRequest(message const& m) override { requests.push_back(m); }
};

// Keeps the object and the flag of each completion event; in these tests the flag is true for an
// error and false for success. The cast in invoke() is unchecked, so this listener fits only
// sources that send an ObjectEvent.
struct Completions : EventListener {
    std::vector<std::pair<IObject*, bool>> got;
    void invoke(IEvent* e) override
    {
        ObjectEvent* event = static_cast<ObjectEvent*>(e);
        got.push_back({event->getObject(), event->getFlag()});
    }
};

std::vector<std::pair<string, string>> boxes;
void recordBox(string const& title, string const& text) { boxes.push_back({title, text}); }

// Sets up a connection with one handler, number 5, behind a fake link, and catches error boxes.
// Requests sent along path end up in hooks.requests, and device->reply() or replyError() carries
// the answer back to the owner under test.
class Owners : public ::testing::Test {
protected:
    void SetUp() override
    {
        releaseLooper();
        createConnection(false);
        device = createHandler(&hooks, 5);
        previousBox = setErrorBox(recordBox);
        boxes.clear();
    }
    // The error box goes back first, because setErrorBox() changes a setting outside the fixture
    // that later tests would inherit. Then the handler is dropped while looper and connection
    // still exist, and the connection goes last.
    void TearDown() override
    {
        setErrorBox(previousBox);
        device = nullptr;
        releaseLooper();
        releaseConnection();
    }

    VirtualTimers timers;
    FakeLinkPlatform platform;
    Hooks hooks;
    Reference<Handler> device;
    ErrorBoxFunction previousBox = nullptr;
    // The 5 is the number given to createHandler() in SetUp; the two must change together or the
    // requests don't reach hooks. kPathEnd closes the array, which is passed without a length.
    unsigned const path[3] = {0, 5, kPathEnd};
};

TEST_F(Owners, CommitSendsThePackedObjectWithTheCommand)
{
    Reference<Thing> t = new Thing;
    t->value = 42;
    Reference<ISingleObjectOwner> owner = createObjectOwner(t, path, zq::CMD_SET);
    EXPECT_EQ(t->getOwner(), owner.get());
    EXPECT_EQ(owner->cast(iid::RunnableEntry), static_cast<void*>(owner.get()));
    Reference<Completions> done = new Completions;
    owner->store(t, done);
    ASSERT_EQ(hooks.requests.size(), 1u);
    EXPECT_EQ(hooks.requests[0].get(zq::SYS_CMD), zq::CMD_SET);
    EXPECT_EQ(hooks.requests[0].getU32(0x08FE0010), 42u);
    message ok;
    device->reply(hooks.requests[0], ok);
    ASSERT_EQ(done->got.size(), 1u);
    EXPECT_EQ(done->got[0].first, t.get());
    EXPECT_FALSE(done->got[0].second);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Owners, StoreOfAnotherObjectDoesNothing)
{
    Reference<Thing> t = new Thing;
    Reference<Thing> other = new Thing;
    Reference<ISingleObjectOwner> owner = createObjectOwner(t, path, zq::CMD_SET);
    owner->store(other, nullptr);
    EXPECT_TRUE(hooks.requests.empty());
}

// Two commits of the same object are open at once and answered in reverse order. A listener has to
// be tied to its own request: a queue that completes the oldest commit first would report the
// error to the wrong one.
TEST_F(Owners, EachReplyCompletesItsOwnCommit)
{
    Reference<Thing> t = new Thing;
    Reference<ISingleObjectOwner> owner = createObjectOwner(t, path, zq::CMD_SET);
    owner->setErrorTitle("Couldn't change thing");
    Reference<Completions> first = new Completions;
    Reference<Completions> second = new Completions;
    owner->commit(first);
    owner->commit(second);
    ASSERT_EQ(hooks.requests.size(), 2u);
    // The second commit is answered first, with an error.
    device->replyError(hooks.requests[1], zq::ERROR_NOTALLOWED, "");
    ASSERT_EQ(second->got.size(), 1u);
    EXPECT_TRUE(second->got[0].second);
    EXPECT_TRUE(first->got.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, string("Dravenos Korvel Error"));
    EXPECT_EQ(boxes[0].second, string("Couldn't change thing - not permitted (9)"));
    message ok;
    device->reply(hooks.requests[0], ok);
    ASSERT_EQ(first->got.size(), 1u);
    EXPECT_FALSE(first->got[0].second);
}

TEST_F(Owners, ErrorWithoutTitleSaysCouldntPerformAction)
{
    Reference<Thing> t = new Thing;
    Reference<ISingleObjectOwner> owner = createObjectOwner(t, path, zq::CMD_SET);
    owner->commit(nullptr);
    device->replyError(hooks.requests[0], 0xFE0123, "disk full");
    ASSERT_EQ(boxes.size(), 1u);
    // A text from the device wins over the words for the code. Of 0xFE0123 the number shown is
    // 0x123, which is 291.
    EXPECT_EQ(boxes[0].second, string("Couldn't perform action - disk full (291)"));
}

TEST_F(Owners, ReplyAfterTheOwnerIsGoneIsDropped)
{
    Reference<Thing> t = new Thing;
    Reference<Completions> done = new Completions;
    {
        // The object points back at its owner without keeping it alive, so the end of this block
        // destroys the owner with its commit still open.
        Reference<ISingleObjectOwner> owner = createObjectOwner(t, path, zq::CMD_SET);
        owner->commit(done);
    }
    EXPECT_EQ(t->getOwner(), nullptr);
    message ok;
    device->reply(hooks.requests[0], ok);
    EXPECT_TRUE(done->got.empty());
}

TEST_F(Owners, RemovedCommitListenerIsNotCalled)
{
    Reference<Thing> t = new Thing;
    Reference<ISingleObjectOwner> owner = createObjectOwner(t, path, zq::CMD_SET);
    Reference<Completions> done = new Completions;
    owner->commit(done);
    owner->removeCommitListener(done);
    message ok;
    device->reply(hooks.requests[0], ok);
    EXPECT_TRUE(done->got.empty());
}

TEST_F(Owners, TypeKeyIsThePathAndFFFCIn16Bits)
{
    Reference<Thing> t = new Thing;
    unsigned const longPath[] = {0, 0x10005, 7, kPathEnd};
    Reference<ISingleObjectOwner> owner = createObjectOwner(t, longPath, zq::CMD_SET);
    // A path element gives its low 16 bits, low byte first: 0 is 00 00, 0x10005 is cut to 05 00, 7
    // is 07 00, and FC FF closes the key. So 5 and 0x10005 yield the same key in that position.
    EXPECT_EQ(owner->getTypeKey(), string("\0\0\5\0\7\0\xFC\xFF", 8));
    owner->setTitle("Title");
    EXPECT_EQ(owner->getTitle(), string("Title"));
}

message handed;
// The null result isn't read as a failure: the store below still completes with a false flag.
void* takeMessage(message const& m)
{
    handed = m;
    return nullptr;
}

TEST(FactoryOwner, StoreHandsThePackedObjectOverAndCompletesAtOnce)
{
    Reference<Thing> t = new Thing;
    t->value = 9;
    Reference<ISingleObjectOwner> owner = createFactoryOwner(t, takeMessage);
    EXPECT_EQ(owner->getTypeKey(), string("term"));
    Reference<Completions> done = new Completions;
    owner->store(t, done);
    EXPECT_EQ(handed.getU32(0x08FE0010), 9u);
    ASSERT_EQ(done->got.size(), 1u);
    EXPECT_FALSE(done->got[0].second);
}

TEST(ErrorBox, DescriptionsByCode)
{
    struct {
        unsigned code;
        char const* text;
        char const* expected;
    } cases[] = {
        {zq::ERROR_BRKPATH, "", "feature is not implemented"},
        {zq::ERROR_NOTIMP, "", "feature is not implemented"},
        {zq::ERROR_UNKNOWNID, "", "object doesn't exist"},
        {zq::ERROR_UNKNOWNNEXTID, "", "object doesn't exist"},
        {zq::ERROR_EXISTS, "", "object already exists"},
        {zq::ERROR_NOTALLOWED, "", "not permitted"},
        {zq::ERROR_BUSY, "", "busy"},
        {zq::ERROR_TIMEOUT, "", "timeout"},
        {zq::ERROR_FAILED, "", "action failed"},
        {zq::ERROR_BUSY, "own text", "own text"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(getErrorDescription(c.code, c.text), string(c.expected)) << c.code;
}

// The number in brackets isn't the full code: for 0x12345 it is 0x345, or 837. That code has no
// words of its own and falls back to "action failed".
TEST(ErrorBox, AFailedReplyIsExplainedInWords)
{
    struct {
        unsigned code;
        char const* deviceText;  // null: the reply carries none
        char const* what;
        char const* shown;
    } const cases[] = {
        {zq::ERROR_TIMEOUT, nullptr, "Could not Undo", "Could not Undo - timeout (13)"},
        {zq::ERROR_NOTALLOWED, nullptr, "Couldn't add x", "Couldn't add x - not permitted (9)"},
        {zq::ERROR_TIMEOUT, "link down", "Could not Undo", "Could not Undo - link down (13)"},
        {0x12345, nullptr, "Reboot", "Reboot - action failed (837)"},
    };
    ErrorBoxFunction previous = setErrorBox(recordBox);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.shown);
        boxes.clear();
        message reply;
        reply.set(zq::SYS_STATUS, zq::STATUS_ERROR);
        reply.set(zq::SYS_ERRNO, c.code);
        if (c.deviceText)
            reply.set(zq::SYS_ERRSTR, string(c.deviceText));
        showError(c.what, reply);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].first, string("Dravenos Korvel Error"));
        EXPECT_EQ(boxes[0].second, string(c.shown));
    }
    setErrorBox(previous);
}

TEST(ErrorBox, NoBoxForASuccessAndTheTextIsBounded)
{
    ErrorBoxFunction previous = setErrorBox(recordBox);
    boxes.clear();
    message ok;
    showError("Couldn't add x", ok);
    EXPECT_TRUE(boxes.empty());
    message bad;
    bad.set(zq::SYS_STATUS, zq::STATUS_ERROR);
    bad.set(zq::SYS_ERRSTR, string(4000, 'e'));
    showError("Couldn't add x", bad);
    ASSERT_EQ(boxes.size(), 1u);
    // The limit covers the whole box text, not just the device's part: the 17 characters of title
    // and separator count towards the 511, and the run of 4000 is cut.
    EXPECT_EQ(boxes[0].second.size(), 511u);
    setErrorBox(previous);
}

}  // namespace
