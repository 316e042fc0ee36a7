/*
 * Runs terminal sessions in MDI panes: received data goes to a TerminalView, while typed bytes,
 * size changes and byte counts go back through a Handler. The constructor builds the pane and its
 * listeners, start() or load() leads to login(), and the login reply supplies the connection
 * number that later messages carry and handleRequest() checks. Once that number is back at
 * kNoConnection, the senders do nothing. Producers create windows from a kept request, and the
 * provider makes producers from a four-byte kind. The termwin functions derive titles and
 * addresses; the titles in use sit in one map shared by the windows.
 */
#include "app/devicetools/terminalwindow.h"

#include <stdlib.h>
#include <string.h>

#include "api/connection/deviceservices.h"
#include "api/connection/handler.h"
#include "api/container/objectmap.h"
#include "api/login/login.h"
#include "api/object/error.h"
#include "api/object/registry.h"
#include "api/window/objectwindow.h"
#include "app/devicetools/terminal.h"
#include "app/devicetools/win/terminalview.h"
#include "core/convert/address.h"
#include "core/convert/convertor.h"
#include "core/convert/mac.h"
#include "core/hook.h"
#include "core/enum.h"
#include "core/msgnames.h"
#include "core/settingsfile.h"
#include "core/stream.h"
#include "core/timer.h"
#include "core/tree.h"
#include "gen/type/slottext.h"
#include "qaw/panes/mdi.h"
#include "qaw/persist/settings.h"
#include "core/provider.h"
#include "qaw/winmgr/winmgr.h"

namespace {

// Also the default when a login reply has no id, so such a reply leaves the window unable to send.
constexpr uint32_t kNoConnection = 0xFFFFFFFF;
// Keys of the request that says what to open. Their numbers overlap the service's fields below
// (kKind and kLoginUser are both 1), so the request travels nested under kRequest and is not
// merged into the login message.
constexpr zq::u32_id kKind(1);
constexpr zq::u32_id kIPv4(2);
constexpr zq::addr6_id kIPv6(3);
constexpr zq::u32_id kZone(4);
constexpr zq::raw_id kMac(5);
constexpr zq::string_id kRemoteUser(6);
constexpr zq::u32_id kGuestNumber(7);

// Fields of the terminal service.
constexpr zq::string_id kLoginUser(1);
constexpr zq::raw_id kData(2);
constexpr zq::u32_id kReceived(3);
constexpr zq::u32_id kColumns(5);
constexpr zq::u32_id kRows(6);
constexpr zq::string_id kTermType(7);
constexpr zq::u32_id kLoginKind(8);
constexpr zq::string_id kAddress(9);
constexpr zq::string_id kUser(10);
constexpr zq::message_id kRequest(11);

constexpr char kDisconnected[] = " (Disconnected)";

// Guests' names: the object maps of the guests, by board family.
constexpr unsigned kKvmGuestsPath[] = {112, 1, kPathEnd};
constexpr unsigned kGuestsPath[] = {109, 1, kPathEnd};

// Keyed by the whole title, such as "SSH <1>". Allocated once and not freed, so it remains usable
// while other statics are destroyed at exit.
map<string, bool>& titles()
{
    static map<string, bool>* set = new map<string, bool>;
    return *set;
}

Hook<termwin::LinkLookup> linkLookup("interface link look-up");

// An empty string is not a number here; strtoull would read it as 0.
bool allDigits(string const& s)
{
    if (s.empty())
        return false;
    for (unsigned i = 0; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// The name of a guest in the enumeration of the guests' map; empty when
// the map or the number is unknown.
string guestName(string const& number)
{
    IObjectMap* guests = getObjectMap(boardFamily == termwin::kKvmFamily ? kKvmGuestsPath : kGuestsPath);
    string name;
    // The largest 32-bit number, 4294967295, has ten digits. Longer text is refused first, so
    // strtoull cannot overflow its 64 bits, and the range check below then stops values such as
    // 4294967296.
    if (!guests || !allDigits(number) || number.size() > 10)
        return name;
    unsigned long long value = strtoull(number.c_str(), nullptr, 10);
    if (value > 0xFFFFFFFFull)
        return name;
    if (IEnum* names = guests->getEnum())
        names->lookup(unsigned(value), &name);
    return name;
}

// Passes through these states: no handler before login, a handler without a connection until the
// reply, connected, and disconnected after a close, when the handler is still held.
class Window : public TerminalWindow, public IHandlerHooks, public IPersistent {
public:
    explicit Window(zq::message const& request);
    ~Window() override;

    IWindow* getFrame() override { return frame; }
    TerminalView* getView() override { return view; }
    uint32_t getConnection() override { return connection; }
    string getAddress() override { return address; }
    string getUser() override { return user; }
    string getTitle() override { return title; }
    // True from the moment login() creates the handler, before the reply has come, and still true
    // after the other side closes. The connection number tells whether data can flow.
    bool isLoggedIn() override { return handler != nullptr; }

    void handleRequest(zq::message const& request) override;
    void load(IMessage* message) override;
    void save(IMessage* message, int flags) override;

    void start();

private:
    void login();
    void onLoginReply(IEvent* e);
    void onOutput(IEvent* e);
    void onResize(IEvent* e);
    void onAck(IEvent* e);
    void onDestroyed(IEvent* e);
    void reportSize();
    void cancelAck();
    void setShownTitle(string const& text) { frame->setText(boundShownText(text)); }

    unsigned kind;
    // Text taken from the request or from load(); for a guest it is the guest's number. login()
    // replaces an interface name in it by the link number.
    string address;
    string user;
    zq::message request;
    // The unique part, such as "Telnet <1>". It stays unchanged because releaseTitle() needs the
    // same key; additions go into shownTitle.
    string title;
    string shownTitle;
    Reference<MdiChildFrame> frame;
    Reference<TerminalView> view;
    Reference<Handler> handler;
    uint32_t connection = kNoConnection;
    // The size last told to the device, so that reportSize() sends changes only.
    int reportedColumns = 0;
    int reportedRows = 0;
    // Running total of data bytes, sent with output and acknowledgements; it wraps to 0 past
    // 4294967295.
    uint32_t received = 0;
    unsigned ackTimer = 0;
    // ackTimer holds a valid id only while this is true.
    bool ackArmed = false;
    bool firstData = false;
    bool closeOnDisconnect = false;
    bool disconnected = false;
    Reference<EventListener> ackListener;
    Reference<EventListener> destroyListener;
    Reference<EventListener> replyListener;
    // A reference to itself, held from the constructor until onDestroyed() drops it.
    Reference<TerminalWindow> self;
};

// kind is declared before request and so initialized first; it must be computed from the
// parameter, not from the member.
Window::Window(zq::message const& req) : kind(termwin::kindOf(req)), request(req)
{
    user = request.get(kRemoteUser);
    address = termwin::addressText(request, kind);
    title = termwin::takeTitle(termwin::titleWord(kind, boardFamily));
    shownTitle = title;
    frame = createMDIPane(title, nullptr, 0, 0);
    registerPersistent(frame, this);
    view = createTerminalView();
    frame->setCenter(view);
    view->setOutputListener(newMemberListener(this, &Window::onOutput));
    view->setResizeListener(newMemberListener(this, &Window::onResize));
    ackListener = newMemberListener(this, &Window::onAck);
    replyListener = newMemberListener(this, &Window::onLoginReply);
    destroyListener = newMemberListener(this, &Window::onDestroyed);
    frame->addDestroyListener(destroyListener);
    // The window lives as long as its pane.
    self = this;
}

Window::~Window() {}

void Window::start()
{
    // A console needs no address. Other kinds without one, such as those the provider creates from
    // a bare kind, wait for load() to supply it.
    if (kind == termwin::kConsole || !address.empty())
        login();
}

void Window::login()
{
    if (handler)
        handler->close();
    handler = createHandler(this, kAnyHandlerId);
    if (kind != termwin::kConsole) {
        string shown = title + " ";
        if (kind == termwin::kSsh)
            shown += user + "@" + address;
        else if (kind == termwin::kGuest)
            shown += guestName(address);
        else
            shown += address;
        shownTitle = boundShownText(shown);
        setShownTitle(shownTitle);
    }
    // Done after the title is built, so the title keeps the interface name while the device gets
    // the number: with link 3, "fe80::1%ether1" is sent as "fe80::1%3".
    address = termwin::resolveInterface(address, linkLookup());

    zq::message msg;
    msg.set(kLoginUser, getLogin()->getUser());
    msg.set(kTermType, string("vt102"));
    // The login carries the size, so it counts as reported, and reportSize() stays quiet until it
    // differs.
    reportedColumns = view->getColumns();
    reportedRows = view->getRows();
    msg.set(kColumns, unsigned(reportedColumns));
    msg.set(kRows, unsigned(reportedRows));
    msg.set(kLoginKind, kind);
    if (!address.empty())
        msg.set(kAddress, address);
    if (!user.empty())
        msg.set(kUser, user);
    msg.set(kRequest, request);
    logStream << "sending login msg" << endl;
    handler->requestCmd(device::terminal::kLogin, device::kTerminalPath, msg, replyListener, 0);
}

void Window::onLoginReply(IEvent* e)
{
    zq::message const& reply = static_cast<MessageEvent*>(e)->getMessageRef();
    // Destroying the frame runs onDestroyed(), which drops self; this reference keeps the object
    // alive until the method returns.
    Reference<TerminalWindow> keep = keepAlive<TerminalWindow>(this);
    unsigned code = 0;
    if (isError(reply, &code, nullptr)) {
        logStream << "ERROR: could not login (" << code << ")" << endl;
        reply.dumpBounded(logStream);
        showError(frame->getText(), reply);
        frame->destroy();
        return;
    }
    logStream << "login reply" << endl;
    connection = reply.get(zq::STD_ID, kNoConnection);
    disconnected = false;
    // Goes to the view only and is not added to received, which counts the device's bytes.
    if (kind == termwin::kConsole)
        view->write(string("\n\n"));
    firstData = true;
}

void Window::handleRequest(zq::message const& msg)
{
    unsigned cmd = msg.get(zq::SYS_CMD);
    bool data = cmd == device::terminal::kData, close = cmd == device::terminal::kClose;
    if (!data && !close) {
        logStream << "WARNING: Terminal unknown cmd recvd" << endl;
        return;
    }
    // Only the connection this window holds may write into it or end it.
    if (connection == kNoConnection || msg.get(zq::STD_ID, kNoConnection) != connection)
        return;
    if (close) {
        Reference<TerminalWindow> keep = keepAlive<TerminalWindow>(this);
        // Cleared first, so that nothing more is sent on the ended connection and onDestroyed()
        // does not send a close for it.
        connection = kNoConnection;
        cancelAck();
        if (!disconnected) {
            disconnected = true;
            shownTitle += kDisconnected;
            setShownTitle(shownTitle);
        }
        // The last output was a lone Ctrl+D, so the user ended the session and the pane goes too;
        // otherwise it stays open with its text.
        if (closeOnDisconnect)
            frame->destroy();
        return;
    }
    // A resize between the login and its reply had no connection to go out on. The first data
    // catches up: after a login at 80x24, a view now at 100x30 is reported here, and an unchanged
    // one sends nothing.
    if (firstData) {
        firstData = false;
        reportSize();
    }
    if (msg.has(kData)) {
        zq::bytes const& bytes = msg.getRawRef(kData.key());
        // Counted before write(), because the screen may answer these bytes through onOutput(),
        // and that message must carry a total that includes them.
        received += uint32_t(bytes.size());
        view->write(string(reinterpret_cast<char const*>(bytes.data()), unsigned(bytes.size())));
        // One timer serves all data that arrives while it runs, since the count is cumulative: 100
        // bytes and then 50 within the delay give one acknowledgement, 150 higher than the last.
        if (!ackArmed && connection != kNoConnection) {
            ackArmed = true;
            ackTimer = addTimer(termwin::kAckDelayMs, ackListener, nullptr, false);
        }
    }
}

void Window::onOutput(IEvent* e)
{
    string const& bytes = static_cast<TerminalOutputEvent*>(e)->bytes;
    // Byte 4 is Ctrl+D. Each output sets this anew, so any later key or screen reply clears it,
    // and a 4 within a longer paste does not count.
    closeOnDisconnect = bytes.size() == 1 && bytes[0] == 4;
    if (connection == kNoConnection || !handler)
        return;
    zq::message msg;
    msg.set(zq::STD_ID, connection);
    // Built from pointer and length, so zero bytes within the output are kept.
    msg.set(kData,
        zq::bytes(reinterpret_cast<unsigned char const*>(bytes.c_str()),
            reinterpret_cast<unsigned char const*>(bytes.c_str()) + bytes.size()));
    msg.set(kReceived, received);
    handler->sendCmd(device::terminal::kData, device::kTerminalPath, msg);
    // The data carries the count: no separate acknowledgement is due.
    cancelAck();
}

void Window::onResize(IEvent*) { reportSize(); }

void Window::reportSize()
{
    if (connection == kNoConnection || !handler)
        return;
    int columns = view->getColumns(), rows = view->getRows();
    if (columns == reportedColumns && rows == reportedRows)
        return;
    zq::message msg;
    msg.set(zq::STD_ID, connection);
    msg.set(kColumns, unsigned(columns));
    msg.set(kRows, unsigned(rows));
    handler->sendCmd(device::terminal::kWindowSize, device::kTerminalPath, msg);
    // Recorded only after sending; a size skipped for want of a connection still differs and goes
    // out on a later call.
    reportedColumns = columns;
    reportedRows = rows;
    logStream << "sending winch " << columns << "x" << rows << endl;
}

void Window::onAck(IEvent*)
{
    // Cleared before the connection test, so that later data can arm a new timer even when nothing
    // is sent now.
    ackArmed = false;
    if (connection == kNoConnection || !handler)
        return;
    zq::message msg;
    msg.set(zq::STD_ID, connection);
    msg.set(kReceived, received);
    // A data message without kData: it carries only the count.
    handler->sendCmd(device::terminal::kData, device::kTerminalPath, msg);
}

void Window::cancelAck()
{
    if (ackArmed)
        removeTimerByID(ackTimer);
    ackArmed = false;
}

void Window::load(IMessage* message)
{
    // A window that start() has already logged in keeps its target; stored values matter only to
    // one still waiting.
    if (handler)
        return;
    string text;
    // A value that does not unpack leaves the one from the request in place.
    if (unpackData(message->get("addr"), text))
        address = text;
    text = string();
    if (unpackData(message->get("user"), text))
        user = text;
    login();
}

void Window::save(IMessage* message, int)
{
    // After a login this is the resolved address, with a link number as its zone;
    // resolveInterface() passes such an address through unchanged when it is loaded again.
    message->set("addr", packData(address));
    message->set("user", packData(user));
}

void Window::onDestroyed(IEvent*)
{
    // Clearing self at the end may drop the last other reference, so the object is held until the
    // method returns.
    Reference<TerminalWindow> keep = keepAlive<TerminalWindow>(this);
    if (connection != kNoConnection && handler) {
        zq::message msg;
        msg.set(zq::STD_ID, connection);
        handler->sendCmd(device::terminal::kClose, device::kTerminalPath, msg);
    }
    connection = kNoConnection;
    cancelAck();
    if (handler) {
        // A login may still be unanswered; its reply must not reach onLoginReply() once the pane
        // is gone.
        handler->cancel(replyListener);
        handler->close();
        handler = nullptr;
    }
    termwin::releaseTitle(title);
    unregisterPersistent(frame, this);
    frame->removeDestroyListener(destroyListener);
    // These listeners call into this object, so they are detached before self is released.
    view->setOutputListener(nullptr);
    view->setResizeListener(nullptr);
    self = nullptr;
}

class Producer : public IWindowProducer {
public:
    explicit Producer(zq::message const& request) : request(request), kind(termwin::kindOf(request)) {}
    void* cast(unsigned id) override
    {
        return id == iid::WindowProducer || id == iid::Object ? static_cast<IWindowProducer*>(this) : nullptr;
    }
    IWindow* createWindow() override
    {
        // Not leaked: the window holds itself through self, and the caller gets only its frame.
        Window* w = new Window(request);
        w->start();
        return w->getFrame();
    }
    IWindow* createWindow(void*) override { return nullptr; }
    string getType() override { return string(termwin::kProviderName); }
    // The four raw bytes of kind, the same form that Provider::lookup() reads back as its key.
    string getSubtype() override { return string(reinterpret_cast<char const*>(&kind), 4); }
    unsigned getTypeId() override { return 0xFFFFFFFF; }

private:
    zq::message request;
    uint32_t kind;
};

class Provider : public IObjectProvider {
public:
    bool lookup(string const& key, unsigned, IObjectConsumer* consumer) override
    {
        unsigned kind = 0;
        // A key of another length or a kind out of range falls back to 0. The bytes are copied
        // with memcpy because the string's buffer need not be aligned for a uint32_t.
        if (key.size() == 4) {
            uint32_t k;
            memcpy(&k, key.c_str(), 4);
            kind = k < termwin::kKindCount ? k : 0;
        }
        zq::message request;
        request.set(kKind, kind);
        Reference<IWindowProducer> producer = new Producer(request);
        return consumer->consume(producer);
    }
};

Provider* provider = nullptr;

}  // namespace

namespace termwin {

unsigned kindOf(zq::message const& request)
{
    unsigned kind = request.get(kKind);
    // Values outside the known kinds become a console, so the result is always below kKindCount.
    return kind < kKindCount ? kind : kConsole;
}

char const* titleWord(unsigned kind, string const& family)
{
    switch (kind) {
    case kTelnet:
        return "Telnet";
    case kSsh:
        return "SSH";
    case kMacTelnet:
        return "MAC Telnet";
    case kGuest:
        return family == kKvmFamily ? "KVM" : "Hostvessel";
    default:
        return "Terminal";
    }
}

string addressText(zq::message const& request, unsigned kind)
{
    switch (kind) {
    case kTelnet:
    case kSsh: {
        // An IPv4 address of 0 counts as absent, and IPv6 is tried next; a nonzero one wins when
        // both are present.
        unsigned v4 = request.get(kIPv4);
        if (v4) {
            Reference<IConvertor> c = ipAddressConvertor(true);
            return c->toString(&v4);
        }
        if (!request.has(kIPv6))
            return string();
        zq::addr6 v6 = request.get(kIPv6);
        Reference<IConvertor> c = ipv6AddressConvertor(true, false);
        string text = c->toString(&v6);
        // Zone 0 means none and is left off. The zone is written in digits, so resolveInterface()
        // later leaves it alone.
        if (unsigned zone = request.get(kZone)) {
            text += "%";
            text += toDecimal(uint32_t(zone));
        }
        return text;
    }
    case kMacTelnet: {
        if (!request.has(kMac))
            return string();
        zq::bytes mac = request.get(kMac);
        // Anything but six bytes gives an empty address, which keeps start() from logging in.
        if (mac.size() != 6)
            return string();
        Reference<IConvertor> c = macAddressConvertor(true);
        return c->toString(&mac);
    }
    case kGuest:
        // Decimal text, which guestName() parses back to find the name for the title.
        return request.has(kGuestNumber) ? toDecimal(uint32_t(request.get(kGuestNumber))) : string();
    default:
        return string();
    }
}

string takeTitle(string const& word)
{
    // Takes the lowest free number: with <1> and <3> in use the next window gets <2>. The title
    // stays taken until releaseTitle().
    for (unsigned n = 1;; ++n) {
        string candidate = word + " <" + toDecimal(uint32_t(n)) + ">";
        if (!titles().contains(candidate)) {
            titles()[candidate] = true;
            return candidate;
        }
    }
}

void releaseTitle(string const& title) { titles().erase(title); }

string resolveInterface(string const& address, LinkLookup lookup)
{
    uint32_t at = address.find('%', 0);
    if (at == string::npos)
        return address;
    string zone = address.substr(at + 1);
    // Already a link number; only names need the look-up.
    if (allDigits(zone))
        return address;
    uint32_t link = 0;
    // Without a look-up, or when it fails, the zone becomes 0; the reset discards anything a
    // failed look-up wrote.
    if (!lookup || !lookup(zone, &link))
        link = 0;
    return address.substr(0, at + 1) + toDecimal(uint32_t(link));
}

// Turns the interface's "link" text into a number. *link is written only on success, and text that
// is empty, not all digits or beyond 32 bits gives false.
bool interfaceLink(string const& name, uint32_t* link)
{
    string text;
    if (!findSlotText(getObjectMap(device::kInterfacesPath), "Name", name, "link", &text))
        return false;
    if (!allDigits(text) || text.size() > 10)
        return false;
    unsigned long long value = strtoull(text.c_str(), nullptr, 10);
    if (value > 0xFFFFFFFFull)
        return false;
    *link = uint32_t(value);
    return true;
}

LinkLookup setLinkLookup(LinkLookup lookup) { return linkLookup.bind(lookup); }

}  // namespace termwin

// The window keeps itself alive until its pane is destroyed, so the caller need not hold a
// reference. Any login has already been sent on return.
TerminalWindow* createTerminalWindow(zq::message const& request)
{
    Window* w = new Window(request);
    w->start();
    return w;
}

IWindowProducer* createTerminalProducer(zq::message const& request) { return new Producer(request); }

void openTerminalWindow(zq::message const& request)
{
    Reference<IWindowProducer> producer = createTerminalProducer(request);
    openWindow(producer, nullptr);
}

void registerTerminalProvider()
{
    // A repeated call keeps the provider already registered.
    if (provider)
        return;
    provider = new Provider;
    registerProvider(string(termwin::kProviderName), provider);
}

void unregisterTerminalProvider()
{
    if (!provider)
        return;
    // Unregistered before the delete, so the registry is not left with a dangling pointer; the
    // null then lets it be registered again.
    unregisterProvider(string(termwin::kProviderName), provider);
    delete provider;
    provider = nullptr;
}
