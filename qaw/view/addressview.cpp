#include <winsock2.h>

#include "qaw/view/addressview.h"

#include <string.h>

#include "core/convert/convertor.h"
#include "core/hook.h"
#include "qaw/view/textview.h"
#include "qaw/view/view.h"
#include "qaw/widget/ipedit.h"
#include "qaw/window/notifier.h"
#include "qaw/window/nullwindow.h"
#include "core/provider.h"

namespace {

HANDLE socketsStart(HWND window, unsigned msg, char const* name, char* buffer, int size)
{
    return WSAAsyncGetHostByName(window, msg, name, buffer, size);
}

int socketsCancel(HANDLE task) { return WSACancelAsyncRequest(task); }

HostNameLookup const kSocketsLookup = {socketsStart, socketsCancel};
Hook<HostNameLookup const*> lookup("host name look-up");

// A text view over an IP address edit whose validity also knows the names
// that have been resolved.
class AddressView : public TextView {
public:
    AddressView(string const& name, void* value, IConvertor* convertor)
        : TextView(name, value, convertor, 0, 1)
    {
        memset(entry, 0, sizeof entry);
        leaveListener = newMemberListener(this, &AddressView::left);
        replyListener = newMemberListener(this, &AddressView::replied);
    }
    ~AddressView() override
    {
        if (edit)
            edit->removeBlurListener(leaveListener);
        cancelAsyncCheck();
        // A late answer then finds no window to arrive at.
        if (messageWindow)
            messageWindow->destroy();
    }

    ITextEdit* createEdit(bool) override { return createIPAddressEdit(); }

    IWindow* createWindow(IWindow* parent) override
    {
        IWindow* window = TextView::createWindow(parent);
        edit->addBlurListener(leaveListener);
        return window;
    }

    void load() override
    {
        TextView::load();
        cancelAsyncCheck();
    }

    void store() override
    {
        if (isEnabled() && isVisible() && resolved && !lookedUp.empty() && editText() == lookedUp) {
            convertor->fromString(value, dotted(resolved));
            setState(kViewUnchanged);
            return;
        }
        TextView::store();
    }

    bool isValid() override
    {
        string text = editText();
        if (!edit || convertor->isValid(text))
            return true;
        return !text.empty() && text == lookedUp && !task && resolved;
    }

    // Fixed texts, and the focus stays where it is.
    void getError(string& title, string& text) override
    {
        title = "Wrong " + name;
        text = "Error in " + name + " - ip address expected!";
    }

    // A name may still resolve: typing marks the field changed, not wrong,
    // and ends any look-up of the text before.
    void changed() override
    {
        if (captionModified())
            setState(kViewChanged);
        cancelAsyncCheck();
    }

    bool startAsyncCheck(EventListener* done) override
    {
        this->done = done;
        if (task)
            return true;
        if (!edit)
            return false;
        string text = editText();
        if (convertor->isValid(text) || text == lookedUp)
            return false;
        lookedUp = text;
        resolved = 0;
        if (!messageWindow)
            messageWindow = createNullWindow(kHostNameReply, replyListener);
        task = lookup()->start(messageWindow->getHandle(), kHostNameReply, text.c_str(), entry, sizeof entry);
        // A look-up that cannot start would leave the form waiting for ever.
        if (!task) {
            this->done = nullptr;
            return false;
        }
        return true;
    }

    void cancelAsyncCheck() override
    {
        if (!task)
            return;
        lookup()->cancel(task);
        task = nullptr;
        lookedUp = string();
        done = nullptr;
    }

private:
    static string dotted(uint32_t address)
    {
        in_addr a;
        a.s_addr = address;
        return string(inet_ntoa(a));
    }

    void left(IEvent*)
    {
        if (!isModified() || convertor->isValid(editText()))
            return;
        setState(kViewChangedInvalid);
        Reference<EventListener> keep = done;
        startAsyncCheck(keep);
    }

    void replied(IEvent* e)
    {
        MsgEvent* reply = static_cast<MsgEvent*>(e);
        // Only the answer to the look-up running now: a cancelled or
        // replaced one's answer may still arrive.
        if (!task || reinterpret_cast<HANDLE>(reply->getMsg()) != task)
            return;
        task = nullptr;
        auto hold = keepAlive<IView>(this);
        LPARAM param = reply->getParam();
        unsigned length = WSAGETASYNCBUFLEN(param);
        uint32_t address = 0;
        if (WSAGETASYNCERROR(param) == 0 &&
            entryAddress(entry, length < sizeof entry ? length : sizeof entry, &address) && address) {
            resolved = address;
            // The user sees the address that will be stored, not just the name.
            if (editText() == lookedUp)
                putText(dotted(address));
            setState(kViewChanged);
        } else {
            if (editText() == lookedUp)
                setState(kViewChangedInvalid);
            resolved = 0;
        }
        Reference<EventListener> tell = done;
        done = nullptr;
        if (tell) {
            Reference<IEvent> event(createEvent());
            tell->invoke(event);
        }
    }

    Reference<EventListener> leaveListener;
    Reference<IWindow> messageWindow;
    Reference<EventListener> replyListener;
    HANDLE task = nullptr;
    Reference<EventListener> done;
    // The documented room for a host entry with its names and addresses.
    char entry[MAXGETHOSTSTRUCT];
    string lookedUp;
    uint32_t resolved = 0;
};

}  // namespace

HostNameLookup const* socketsHostNameLookup() { return &kSocketsLookup; }

HostNameLookup const* setHostNameLookup(HostNameLookup const* l) { return lookup.bind(l); }

IView* addressView(string const& name, void* value, IConvertor* convertor)
{
    return new AddressView(name, value, convertor);
}
