// The device link over TCP: name resolution on a short-lived thread, one
// connect attempt per resolved address, and socket events on a hidden window.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <memory>

#include "api/connection/connection.h"
#include "api/connection/win/crashlink.h"
#include "api/connection/win/platform.h"
#include "core/hook.h"
#include "core/stream.h"
#include "core/timer.h"
#include "qaw/window/notifier.h"
#include "qaw/window/nullwindow.h"
#include "qaw/window/window.h"

namespace {

// Socket events and the resolver's result both arrive as this message.
constexpr UINT kSocketMessage = WM_APP + 1;
// One receive takes a whole reply carrying a file chunk (32,168 bytes and its
// frames) at once: under Wine every receive and every socket event is a round
// trip to the server, and reads of 4096 bytes made eight or nine of each per
// chunk. The read buffer stays bounded all the same: deframing after each
// receive leaves at most one partial frame, and while a listener's message
// loop holds the deframe round, reading stops at kReadBufferLimit.
constexpr int kReadSize = 65536;

// What the resolver thread gets: copies, so it touches nothing of the link.
struct ResolveJob {
    HWND window;
    string address;
    unsigned port;
    TcpResolver lookUp;
};

Hook<TcpResolver> resolver("TCP resolver");

DWORD WINAPI resolve(void* param)
{
    ResolveJob* job = static_cast<ResolveJob*>(param);
    char service[16];
    snprintf(service, sizeof service, "%u", job->port);
    addrinfo hints;
    ZeroMemory(&hints, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* result = nullptr;
    if (job->lookUp(job->address.c_str(), service, &hints, &result) != 0)
        result = nullptr;
    if (!PostMessageA(job->window, kSocketMessage, 0, reinterpret_cast<LPARAM>(result)) && result)
        freeaddrinfo(result);
    delete job;
    return 0;
}

class TcpConnection : public Connection {
public:
    TcpConnection()
        : sock(INVALID_SOCKET),
          connecting(true),
          closing(false),
          resolving(false),
          port(kDefaultTcpPort),
          connectTimer(kNoTimer),
          addresses(nullptr),
          nextAddress(0),
          live(false)
    {
        socketWindow =
            createNullWindow(kSocketMessage, newMemberListener(this, &TcpConnection::onSocketEvent));
        resolverWindow =
            createNullWindow(kSocketMessage, newMemberListener(this, &TcpConnection::onResolved));
        connectTimeoutListener = newMemberListener(this, &TcpConnection::onConnectTimeout);
    }

    // A link released without close() still ends its stream, and a crash
    // report must not go to a socket nobody owns any more.
    ~TcpConnection() override
    {
        closeSocket();
        destroyWindows();
        cancelConnectTimer();
        freeAddresses();
    }

    string getAddress() override { return address; }
    unsigned getPort() override { return port; }
    bool isConnected() override { return sock != INVALID_SOCKET; }

    // Asked of the socket, so that a link taken over from another process
    // answers the same.
    string peer() override
    {
        if (sock == INVALID_SOCKET || connecting)
            return string();
        sockaddr_storage address;
        int length = sizeof address;
        if (getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return string();
        return endpointText(&address, uint32_t(length));
    }

    void connect(string const& to, unsigned newPort) override
    {
        address = to;
        if (newPort)
            port = newPort;
        closing = false;
        connecting = true;
        live = true;
        if (resolving || !resolverWindow)
            return;
        closeSocket();
        cancelConnectTimer();
        freeAddresses();
        clearReadBuffer();
        lastChannel = 255;
        ResolveJob* job = new ResolveJob {resolverWindow->getHandle(), address, port, resolver()};
        // The resolver's reference keeps the link until its result is back.
        addRef();
        resolving = true;
        HANDLE thread = CreateThread(nullptr, 0, &resolve, job, 0, nullptr);
        if (!thread) {
            delete job;
            resolving = false;
            auto hold = keepAlive(this);
            release();
            live = false;
            notifyObservers(kLinkDown, string("could not resolve ") + address);
            return;
        }
        CloseHandle(thread);
    }

    void close(bool flush, string const& reason) override
    {
        closing = true;
        if (flush && !writeBuffer.empty() && sock != INVALID_SOCKET)
            return;
        cancelConnectTimer();
        freeAddresses();
        closeSocket();
        writeBuffer.clear();
        clearReadBuffer();
        if (!live)
            return;
        live = false;
        notifyObservers(kLinkDown, reason);
    }

    zq::message saveParams() override
    {
        zq::message m;
        m.set(linkparam::kAddress, address);
        m.set(linkparam::kPort, port);
        m.set(linkparam::kSocket, static_cast<unsigned long long>(sock));
        m.set(linkparam::kMac, false);
        return m;
    }

    void send(unsigned channel, void const* data, unsigned length) override
    {
        if (sock == INVALID_SOCKET || closing)
            return;
        bool wasEmpty = writeBuffer.empty();
        appendFrames(channel, static_cast<unsigned char const*>(data), length);
        // The write event is asked for only when the socket takes no more.
        if (wasEmpty && !connecting)
            writeSocket();
    }

    void saveHandOff(char const* pairs[4], bool release) override
    {
        snprintf(handOffText[0], 8, "%d", static_cast<int>(sock));
        snprintf(handOffText[1], sizeof handOffText[1], "%u", port);
        pairs[0] = "rfile";
        pairs[1] = handOffText[0];
        pairs[2] = "rport";
        pairs[3] = handOffText[1];
        if (!release)
            return;
        if (sock != INVALID_SOCKET)
            selectEvents(0);
        destroyWindows();
        // The socket now belongs to the child process: this one neither
        // closes it nor writes crash reports into its stream.
        if (sock != INVALID_SOCKET)
            setCrashSocket(uintptr_t(INVALID_SOCKET));
        sock = INVALID_SOCKET;
        selectedSocket = INVALID_SOCKET;
        live = false;
    }

    void initFromMessage(zq::message const& params) override
    {
        address = params.get(linkparam::kAddress);
        port = params.get(linkparam::kPort, 0);
        closing = false;
        unsigned long long handle = params.get(linkparam::kSocket, 0);
        // A duplicate made for this process comes first; a bare handle must
        // fit this process's SOCKET. Anything else is no link.
        zq::bytes info = params.get(linkparam::kSocketInfo);
        if (info.size() == sizeof(WSAPROTOCOL_INFOW) && port <= 0xFFFF) {
            WSAPROTOCOL_INFOW description;
            memcpy(&description, info.data(), sizeof description);
            SOCKET s =
                WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &description, 0, 0);
            if (s == INVALID_SOCKET) {
                logStream << "ERROR: could not take over socket " << WSAGetLastError() << endl;
                return;
            }
            handle = static_cast<unsigned long long>(s);
        } else if (handle == 0 || handle != static_cast<unsigned long long>(static_cast<SOCKET>(handle)) ||
            static_cast<SOCKET>(handle) == INVALID_SOCKET || port > 0xFFFF) {
            logStream << "ERROR: bad link parameters" << endl;
            return;
        }
        sock = static_cast<SOCKET>(handle);
        selectedSocket = INVALID_SOCKET;
        setCrashSocket(uintptr_t(sock));
        connecting = false;
        live = true;
        selectEvents(FD_READ | FD_CLOSE | (writeBuffer.empty() ? 0 : FD_WRITE));
    }

private:
    void destroyWindows()
    {
        if (socketWindow)
            socketWindow->destroy();
        if (resolverWindow)
            resolverWindow->destroy();
        socketWindow = nullptr;
        resolverWindow = nullptr;
    }

    void selectEvents(long events)
    {
        if (sock == INVALID_SOCKET)
            return;
        // Under Wine each call is a round trip to the server: only changes go out.
        if (sock == selectedSocket && events == selectedEvents)
            return;
        HWND w = socketWindow ? socketWindow->getHandle() : nullptr;
        if (!w)
            return;
        WSAAsyncSelect(sock, w, events ? kSocketMessage : 0, events);
        selectedSocket = sock;
        selectedEvents = events;
    }

    // Stops events and closes the socket, without a word to anyone.
    void closeSocket()
    {
        if (sock == INVALID_SOCKET)
            return;
        selectEvents(0);
        closesocket(sock);
        sock = INVALID_SOCKET;
        selectedSocket = INVALID_SOCKET;
        readHeld = false;
        closeHeld = false;
        // A crash report must not go to a closed (and perhaps reused) handle.
        setCrashSocket(uintptr_t(INVALID_SOCKET));
    }

    void cancelConnectTimer()
    {
        if (connectTimer != kNoTimer)
            removeTimerByID(connectTimer);
        connectTimer = kNoTimer;
    }

    void freeAddresses()
    {
        if (addresses)
            freeaddrinfo(addresses);
        addresses = nullptr;
        nextAddress = 0;
    }

    void onResolved(IEvent* event)
    {
        addrinfo* list = reinterpret_cast<addrinfo*>(static_cast<MsgEvent*>(event)->getParam());
        resolving = false;
        if (getCount() == 1) {
            // The owner let go of the link while the name was resolving.
            if (list)
                freeaddrinfo(list);
            release();
            return;
        }
        release();
        // A link closed while resolving stays closed.
        if (closing) {
            if (list)
                freeaddrinfo(list);
            return;
        }
        if (!list) {
            live = false;
            notifyObservers(kLinkDown, string("could not resolve ") + address);
            return;
        }
        freeAddresses();
        addresses = list;
        nextAddress = 0;
        tryNextAddress(string());
    }

    void tryNextAddress(string reason)
    {
        for (;;) {
            addrinfo* entry = addresses;
            for (unsigned i = 0; entry && i < nextAddress; ++i)
                entry = entry->ai_next;
            if (!entry) {
                // Observers learn the reason of the last failure.
                close(false, reason);
                return;
            }
            ++nextAddress;
            closeSocket();
            sock = socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
            if (sock == INVALID_SOCKET) {
                reason = "socket error";
                continue;
            }
            selectEvents(FD_CONNECT);
            // Either way the connect event follows; the time-out holds for
            // an immediate success too, whose event must still arrive.
            int error = ::connect(sock, entry->ai_addr, static_cast<int>(entry->ai_addrlen)) == 0
                ? 0
                : WSAGetLastError();
            if (error == 0 || error == WSAEWOULDBLOCK) {
                connectTimer = addTimer(linkTimings().connectTimeout, connectTimeoutListener, nullptr, false);
                return;
            }
            reason = socketErrorText(error);
        }
    }

    void onConnectTimeout(IEvent*)
    {
        connectTimer = kNoTimer;
        tryNextAddress("connection timed out");
    }

    void onSocketEvent(IEvent* event)
    {
        MsgEvent* e = static_cast<MsgEvent*>(event);
        // Events of a socket already given up may still be queued.
        if (sock == INVALID_SOCKET || static_cast<SOCKET>(e->getMsg()) != sock)
            return;
        auto hold = keepAlive(this);
        LPARAM lParam = e->getParam();
        unsigned events = WSAGETSELECTEVENT(lParam);
        int error = WSAGETSELECTERROR(lParam);
        if (error) {
            cancelConnectTimer();
            if (connecting)
                tryNextAddress(socketErrorText(error));
            else
                close(false, socketErrorText(error));
            return;
        }
        if (events & FD_CONNECT) {
            setCrashSocket(uintptr_t(sock));
            connecting = false;
            cancelConnectTimer();
            freeAddresses();
            selectEvents(FD_READ | FD_CLOSE | (writeBuffer.empty() ? 0 : FD_WRITE));
            notifyObservers(kLinkUp, string());
            return;
        }
        if (events & FD_CLOSE) {
            // Bytes that came before the close are still the device's: while
            // a round holds the buffer they wait in the socket, and the close
            // comes after them.
            if (deframing || readHeld) {
                readHeld = true;
                closeHeld = true;
                return;
            }
            while (sock != INVALID_SOCKET && readSocket()) {}
            if (sock != INVALID_SOCKET)
                close(false, "peer closed connection");
            return;
        }
        if (events & FD_READ)
            readSocket();
        if ((events & FD_WRITE) && sock != INVALID_SOCKET)
            writeSocket();
    }

    // One receive; true when bytes came in. The receive lands in its own
    // area and only what came is appended: growing the read buffer by a
    // whole receive would clear 64 KB for a reply of a hundred bytes.
    bool readSocket()
    {
        // A full buffer means a listener's message loop holds the deframe
        // round. No receive, so no further read event either: the end of
        // the round asks for one.
        if (readBufferFull()) {
            readHeld = true;
            return false;
        }
        // The round that a listener's message loop holds is still handing
        // out the frames of the last receive, where they lie.
        std::unique_ptr<char[]>& area = deframing ? lateArea : readArea;
        if (!area)
            area.reset(new char[kReadSize]);
        int n = recv(sock, area.get(), kReadSize, 0);
        if (n < 0) {
            int error = WSAGetLastError();
            if (error != WSAEWOULDBLOCK)
                logStream << "error while reading err=" << error << endl;
            return false;
        }
        if (n == 0) {
            close(false, "peer closed connection");
            return false;
        }
        unsigned char const* got = reinterpret_cast<unsigned char const*>(area.get());
        received(got, size_t(n));
        if (readHeld && !deframing && sock != INVALID_SOCKET)
            resumeReading();
        return true;
    }

    // The round that held the buffer is over: the read event the socket
    // will not post again (and the peer's close, if it came meanwhile).
    void resumeReading()
    {
        HWND w = socketWindow ? socketWindow->getHandle() : nullptr;
        long events = FD_READ | (closeHeld ? FD_CLOSE : 0);
        readHeld = false;
        closeHeld = false;
        if (w)
            PostMessageA(w, kSocketMessage, static_cast<WPARAM>(sock), WSAMAKESELECTREPLY(events, 0));
    }

    void writeSocket()
    {
        bool askedForWrite = false;
        while (!writeBuffer.empty() && sock != INVALID_SOCKET) {
            int n = ::send(sock, reinterpret_cast<char const*>(writeBuffer.data()),
                static_cast<int>(writeBuffer.size() < 0x7FFFFFFF ? writeBuffer.size() : 0x7FFFFFFF), 0);
            if (n <= 0) {
                int error = n == 0 ? WSAEWOULDBLOCK : WSAGetLastError();
                if (error == WSAEWOULDBLOCK) {
                    if (askedForWrite || (sock == selectedSocket && (selectedEvents & FD_WRITE)))
                        return;
                    // Once more with write events asked for: a socket that
                    // drained in between would post none.
                    selectEvents(FD_READ | FD_WRITE | FD_CLOSE);
                    askedForWrite = true;
                    continue;
                }
                logStream << "ERROR: while sending err=" << error << endl;
                close(false, "peer closed connection");
                return;
            }
            writeBuffer.erase(writeBuffer.begin(), writeBuffer.begin() + n);
        }
        if (sock == INVALID_SOCKET)
            return;
        if (closing)
            close(false, string());
        else
            selectEvents(FD_READ | FD_CLOSE);
    }

    Reference<IWindow> socketWindow;
    Reference<IWindow> resolverWindow;
    SOCKET sock;
    bool connecting;
    bool closing;
    bool resolving;
    string address;
    unsigned port;
    Reference<EventListener> connectTimeoutListener;
    unsigned connectTimer;
    addrinfo* addresses;
    unsigned nextAddress;
    // From connect (or a take-over) until observers have heard state 0.
    bool live;
    // The events last asked for, and for which socket.
    SOCKET selectedSocket = INVALID_SOCKET;
    long selectedEvents = 0;
    std::unique_ptr<char[]> readArea;
    // Where a receive lands while a round is handing out readArea's frames.
    std::unique_ptr<char[]> lateArea;
    // Reading waits for the deframe round to end; so does the peer's close.
    bool readHeld = false;
    bool closeHeld = false;
};

}  // namespace

TcpResolver setTcpResolver(TcpResolver lookUp) { return resolver.bind(lookUp); }

Connection* createWinTcpConnection() { return new TcpConnection; }
