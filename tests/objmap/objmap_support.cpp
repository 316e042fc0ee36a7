/*
 * Plays the device for the object map tests. Requests the map sends collect in the fake proxy's
 * list, where sentWith() finds them; answer() and notify() address a message to the sender of such
 * a request and feed it to the looper as if it had come from the device. follow() takes a map
 * through its opening exchange and stores the subscribe request that later notifications need.
 * Rows and their packer give the map something simple to hold.
 */
#include "tests/objmap/objmap_support.h"

#include "core/stream.h"

namespace objmaptest {

unsigned const kPath[] = {kDeviceHop, 24, 3, kPathEnd};

namespace {
RowPacker rowPacker;
}

// The current value is passed as the default, so a field missing from the message keeps what the
// row has. The record must be cast through IObject, because makeRow() hands it out as that type.
void RowPacker::unpack(message const& msg, void* record)
{
    Row* row = static_cast<Row*>(static_cast<IObject*>(record));
    row->value = msg.get(kValueField, row->value);
    row->name = msg.get(kNameField, row->name);
    row->dynamic = msg.get(zq::STD_DYNAMIC, row->dynamic);
}

void RowPacker::pack(message& msg, void const* record)
{
    Row const* row = static_cast<Row const*>(static_cast<IObject const*>(record));
    msg.set(kValueField, row->value);
    if (!row->name.empty())
        msg.set(kNameField, row->name);
}

bool RowPacker::getValue(uint32_t id, void const* record, void* out)
{
    Row const* row = static_cast<Row const*>(static_cast<IObject const*>(record));
    if (id == packerId::kDynamic)
        *static_cast<bool*>(out) = row->dynamic;
    else if (id == packerId::kComment)
        *static_cast<string*>(out) = row->comment;
    else
        return false;
    return true;
}

IPacker* Row::getPacker() { return &rowPacker; }

void* makeRow(message const&) { return static_cast<IObject*>(new Row); }

message element(unsigned id, unsigned value)
{
    message m;
    m.set(zq::STD_ID, id);
    m.set(kValueField, value);
    return m;
}

message dead(unsigned id)
{
    message m;
    m.set(zq::STD_ID, id);
    m.set(zq::STD_DEAD, 1u);
    return m;
}

// Pads at the front with empty messages, which have no id and so change nothing; the real elements
// stay last and in order. One element gets kBulkBatch - 1 blanks before it.
std::vector<message> bulkNotice(std::vector<message> elements)
{
    while (elements.size() < kBulkBatch)
        elements.insert(elements.begin(), message());
    return elements;
}

bool sameMessage(message const& a, message const& b)
{
    if (a == b && a.flatSize() == b.flatSize())
        return true;
    a.dump(logStream, "sent: ");
    b.dump(logStream, "want: ");
    return false;
}

void MapTest::SetUp()
{
    releaseLooper();
    createConnection(false);
    proxy = new FakeProxy;
    getLooper()->setProxy(proxy);
    rowPacker.addRef();  // static: never deleted by a reference
}

void MapTest::TearDown()
{
    releaseLooper();
    releaseConnection();
}

std::vector<message> MapTest::sentWith(unsigned command, size_t from) const
{
    std::vector<message> out;
    for (size_t i = from; i < proxy->sent.size(); ++i)
        if (proxy->sent[i].get(zq::SYS_CMD) == command)
            out.push_back(proxy->sent[i]);
    return out;
}

// The hops must stay the same as those in kPath. The request id and SYS_FROM are taken from the
// sent message, so a comparison does not test them.
message MapTest::expected(unsigned command, message const& body, message const& sent, bool reply) const
{
    message m = body;
    m.set(zq::SYS_CMD, command);
    if (reply) {
        m.set(zq::SYS_REPLYEXP, true);
        m.set(zq::SYS_REQID, sent.get(zq::SYS_REQID));
    }
    vector<unsigned>& to = m.editU32Array(zq::SYS_TO.key());
    unsigned const hops[] = {kDeviceHop, 24, 3};
    to.insert(to.begin(), hops, hops + 3);
    vector<unsigned>& from = m.editU32Array(zq::SYS_FROM.key());
    from = sent.get(zq::SYS_FROM);
    return m;
}

void MapTest::answer(message const& req, message body, unsigned code)
{
    // The way back is the request's SYS_FROM: our hop, then the handler.
    body.set(zq::SYS_TO, req.get(zq::SYS_FROM));
    body.set(zq::SYS_FROM, vector<unsigned> {kDeviceHop, 24});
    body.set(zq::SYS_TYPE, zq::TYPE_REPLY);
    body.set(zq::SYS_REQID, req.get(zq::SYS_REQID));
    if (code) {
        body.set(zq::SYS_STATUS, zq::STATUS_ERROR);
        body.set(zq::SYS_ERRNO, code);
    }
    getLooper()->receive(body);
}

void MapTest::notify(message const& req, std::vector<message> const& elements)
{
    message m;
    m.set(zq::SYS_TO, req.get(zq::SYS_FROM));
    m.set(zq::SYS_FROM, vector<unsigned> {kDeviceHop, 24});
    m.set(zq::SYS_CMD, zq::CMD_NOTIFY);
    vector<zq::flat_message> flat;
    for (message const& e : elements)
        flat.push_back(zq::flat_message(e));
    m.set(zq::STD_OBJS, flat);
    getLooper()->receive(m);
}

// Any CMD_GETALL found at this stage is answered as a template request, so the sent list must hold
// no older load. A failed ASSERT leaves only this function, not the calling test.
void MapTest::follow(IObjectMap* map, EventListener* observer, bool streaming)
{
    map->enable(false);
    map->addObserver(observer);
    std::vector<message> templ = sentWith(zq::CMD_GETALL);
    std::vector<message> subs = sentWith(CMD_SUBSCRIBE);
    ASSERT_EQ(subs.size(), 1u);
    subscription = subs[0];
    if (!templ.empty())
        answer(templ[0]);
    std::vector<message> policies = sentWith(zq::CMD_GETPOLICIES);
    ASSERT_EQ(policies.size(), 1u);
    message reply;
    message credit;
    credit.set(zq::STD_ID, kCreditCommand);
    credit.set(zq::bool_id(2), streaming);
    reply.set(zq::STD_OBJS, vector<zq::flat_message> {zq::flat_message(credit)});
    // Cleared before the policies are answered, so that the load this sets off for a table that
    // does not stream is left for the test to find.
    proxy->sent.clear();
    answer(policies[0], reply);
}

}  // namespace objmaptest
