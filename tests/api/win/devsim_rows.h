// What the table window's device helper and benchmark share: a record for the
// simulator's plain tables (string 1 name, u32 1 number, string 2 text, the
// disabled flag), its packer and columns, and a session to the simulator
// logged in over loopback TCP.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "api/connection/connection.h"
#include "api/connection/looper.h"
#include "api/connection/session.h"
#include "api/packer/packer.h"
#include "api/packer/recordview.h"
#include "core/convert/number.h"
#include "core/convert/text.h"
#include "core/member.h"
#include "core/msgnames.h"
#include "core/stream.h"
#include "qaw/table/column.h"
#include "tests/support/plain_factory.h"

namespace devsimRows {

constexpr zq::string_id kName(1);
constexpr zq::u32_id kNumber(1);
constexpr zq::string_id kText(2);

class DeviceRow : public IObject {
public:
    IPacker* getPacker() override;
    string toString() override { return name.empty() ? text : name; }
    string name;
    uint32_t number = 0;
    string text;
    bool disabled = false;
};

class DeviceRowPacker : public IPacker {
public:
    void addKey(IMemberPacker*, uint32_t) override {}
    void add(IMemberPacker*, uint32_t) override {}
    void unpack(zq::message const& msg, void* record) override
    {
        DeviceRow* r = static_cast<DeviceRow*>(static_cast<IObject*>(record));
        r->name = msg.get(kName, r->name);
        r->number = msg.get(kNumber, r->number);
        r->text = msg.get(kText, r->text);
        r->disabled = msg.get(zq::STD_DISABLED, r->disabled);
    }
    // The same from a record read in place, as the described types' packers do.
    void unpackView(RecordView const& view, void* record) override
    {
        DeviceRow* r = static_cast<DeviceRow*>(static_cast<IObject*>(record));
        r->name = view.getString(kName.key(), r->name);
        r->number = view.getU32(kNumber.key(), r->number);
        r->text = view.getString(kText.key(), r->text);
        r->disabled = view.getBool(zq::STD_DISABLED.key(), r->disabled);
    }
    void pack(zq::message& msg, void const* record) override
    {
        DeviceRow const* r = static_cast<DeviceRow const*>(static_cast<IObject const*>(record));
        msg.set(kName, r->name);
        msg.set(kNumber, r->number);
        msg.set(kText, r->text);
    }
    bool setValue(uint32_t, void*, void const*) override { return false; }
    bool getValue(uint32_t, void const*, void*) override { return false; }
    bool has(uint32_t) override { return false; }
    bool isKey(uint32_t) override { return false; }
};

inline IPacker* rowPacker()
{
    static Reference<IPacker> packer = new DeviceRowPacker;
    return packer;
}
inline IPacker* DeviceRow::getPacker() { return rowPacker(); }
inline void* makeRow(zq::message const&) { return static_cast<IObject*>(new DeviceRow); }
// The factory of a map of rows, as a described list's.
inline IObjectFactory* rowFactory() { return new PlainFactory<DeviceRow>; }

// A member of DeviceRow, its offset counted from the IObject part as the tables do.
template <class T> member rowMember(T DeviceRow::*field, member_type* type)
{
    static DeviceRow probe;
    char* at = reinterpret_cast<char*>(&(probe.*field));
    return member(uint32_t(at - reinterpret_cast<char*>(static_cast<IObject*>(&probe))), type);
}
inline member nameMember() { return rowMember(&DeviceRow::name, mbr_type_string()); }
inline member numberMember() { return rowMember(&DeviceRow::number, mbr_type_generic(4)); }
inline member textMember() { return rowMember(&DeviceRow::text, mbr_type_string()); }

// Calls add(column, name) for the columns Name, Number and Text.
template <class Add> void addRowColumns(Add add)
{
    add(createColumn(nameMember(), textConvertor(0, 0xFFFFFFFF, false), true), "Name");
    add(createColumn(numberMember(), unsignedConvertor(0, 0xFFFFFFFF), false), "Number");
    add(createColumn(textMember(), textConvertor(0, 0xFFFFFFFF, false), true), "Text");
}

// The text of key=TEXT among the arguments, else empty.
inline string textOption(int argc, char** argv, char const* key)
{
    size_t n = strlen(key);
    for (int i = 1; i < argc; ++i)
        if (!strncmp(argv[i], key, n) && argv[i][n] == '=')
            return string(argv[i] + n + 1);
    return string();
}

inline void line(char const* text)
{
    logStream.flush();
    printf("%s\n", text);
    fflush(stdout);
}

// Waits for one line on standard input.
inline void awaitLine()
{
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char c = 0;
    DWORD got = 0;
    while (ReadFile(in, &c, 1, &got, nullptr) && got == 1 && c != '\n') {}
}

// A mark of a measured span for the driver. With answered, the driver reads
// this process's CPU time from outside at the mark and then answers with a
// line: the program goes on only then, so what the driver reads is exactly
// what the span holds, however late a loaded machine lets it read.
inline void mark(char const* text, bool answered)
{
    line(text);
    if (answered)
        awaitLine();
}

// Handles every queued message, waiting at most ms for the first.
inline void pump(unsigned ms)
{
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// A session to 127.0.0.1:port logged in as admin.
class Session {
public:
    bool open(unsigned port, string const& password, unsigned timeoutMs)
    {
        this->password = password;
        link = createConnection(false);
        observer = newMemberListener(this, &Session::onLink);
        link->addObserver(observer);
        secure = new SessionProxy(getLooper(), link);
        getLooper()->setProxy(secure);
        link->connect("127.0.0.1", port);
        DWORD end = GetTickCount() + timeoutMs;
        // The secure session reports only failures; state 3 is logged in.
        while (!down && secure->getState() != 3 && (int)(end - GetTickCount()) > 0)
            pump(10);
        return secure->getState() == 3;
    }
    void close()
    {
        releaseConnection();
        releaseLooper();
    }

private:
    void onLink(IEvent* e)
    {
        if (static_cast<LinkEvent*>(e)->getState() != kLinkUp) {
            down = true;
            return;
        }
        Reference<EventListener> ignore = new FunctionListener([](IEvent*) {});
        secure->login("admin", password, ignore);
    }

    string password;
    Connection* link = nullptr;
    SessionProxy* secure = nullptr;
    Reference<EventListener> observer;
    bool down = false;
};

}  // namespace devsimRows
