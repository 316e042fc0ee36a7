/*
 * Asks the device for its default configuration and its system note, and shows each reply in a
 * message box. showDeviceNotes and resetDeviceNotes go through one DeviceNotes object, which keeps
 * the listeners and the script text between a reply and a later button press. A press either sends
 * a command to the default configuration's path or opens a second box. Two other entry points make
 * no request here: one shows a notice if there is one, the other opens the password window when
 * the login parameters ask for it.
 */
#include "app/main/devicenotes.h"

#include "api/connection/completion.h"
#include "api/connection/deviceservices.h"
#include "api/connection/handler.h"
#include "api/login/login.h"
#include "core/message.h"
#include "gen/service/descriptors.h"
#include "gen/service/service.h"
#include "qaw/widget/msgbox.h"
#include "qaw/winmgr/winmgr.h"

namespace {

// Default configuration reply: the description and the script.
constexpr zq::string_id kDescription(2);
constexpr zq::string_id kScript(3);
// System note reply.
constexpr zq::bool_id kShowNote(502);
constexpr zq::string_id kNote(501);
// Login reply field merged into the parameters: the account must change
// its password now.
constexpr zq::bool_id kChangePassword(38);

char const kFixedNote[] =
    "\r\nYou can click on \"Show Script\" to see the exact commands that are used to add and remove this "
    "default configuration.To remove this default configuration click on \"Remove Configuration\" or "
    "click on \"OK\" to continue. \r\n\r\nNOTE: If you are connected using the above IP and you remove "
    "it, you will be disconnected.\r\n";

class DeviceNotes {
public:
    DeviceNotes()
    {
        // The listeners are made once and used again for each box. They call back into this
        // object, which notes() never deletes.
        keep = newMemberListener(this, &DeviceNotes::onKeep);
        remove = newMemberListener(this, &DeviceNotes::onRemove);
        showScript = newMemberListener(this, &DeviceNotes::onShowScript);
    }

    void show()
    {
        zq::message empty;
        // The default configuration is requested only if the login reported one. The system note
        // is requested either way, and its reply decides whether a box appears.
        if (getLogin()->hasDefaultConfiguration())
            requests.request(getGlobalHandler(), device::defconf::kGet, device::kDefaultConfigPath, empty,
                this, &DeviceNotes::onDefaultConfiguration);
        zq::message note;
        requests.request(
            getGlobalHandler(), zq::CMD_GET, device::kSystemNotePath, note, this, &DeviceNotes::onSystemNote);
    }

    void reset() { requests.detachAll(); }

private:
    void onDefaultConfiguration(Completion*, zq::message const& reply)
    {
        if (isError(reply, nullptr, nullptr))
            return;
        // Kept in a member because Show Script needs the text after this reply is gone. A later
        // reply replaces it.
        script = boundedDeviceText(reply.get(kScript));
        BigMessageBoxWindow* box = createBigMessageBox(
            "Dravenos Default Configuration", defaultConfigurationText(reply.get(kDescription)));
        box->setListener(keep);
        box->addButton(remove, "Remove Configuration");
        box->addButton(showScript, "Show Script...");
        box->show();
    }

    void onSystemNote(Completion*, zq::message const& reply)
    {
        // A missing flag counts as false, so the device must both set it and send some text.
        if (isError(reply, nullptr, nullptr) || !reply.get(kShowNote, false))
            return;
        string text = reply.get(kNote);
        if (!text.empty())
            showBigMessageBox("System Note", boundedDeviceText(text));
    }

    void onKeep(IEvent*) { command(device::defconf::kKeep); }
    void onRemove(IEvent*) { command(device::defconf::kRemove); }
    void onShowScript(IEvent*) { showBigMessageBox("Dravenos Default Configuration Script", script); }

    void command(unsigned cmd)
    {
        zq::message empty;
        getGlobalHandler()->sendCmd(cmd, device::kDefaultConfigPath, empty);
    }

    string script;
    Reference<EventListener> keep;
    Reference<EventListener> remove;
    Reference<EventListener> showScript;
    CompletionSet requests;
};

// Lives as long as the process: replies may come after the main window.
DeviceNotes& notes()
{
    static DeviceNotes* n = new DeviceNotes;
    return *n;
}

}  // namespace

string boundedDeviceText(string const& text) { return utf8Prefix(text, kDeviceTextLimit); }

string defaultConfigurationText(string const& description)
{
    // Only the device's text is cut to the limit; the fixed note is added afterwards and stays
    // whole. sizeof counts the closing NUL, hence the minus one.
    string text = boundedDeviceText(description);
    text.append(kFixedNote, sizeof kFixedNote - 1);
    return text;
}

void showDeviceNotes() { notes().show(); }

void showLeftOutDescriptions()
{
    string text = leftOutNotice();
    if (!text.empty())
        showBigMessageBox(kLeftOutTitle, text);
}

void resetDeviceNotes() { notes().reset(); }

void checkPasswordChange(zq::message const& params)
{
    if (!params.get(kChangePassword, false))
        return;
    // If either lookup fails, producer is null and no window opens.
    Service* service = getService("System", "Password");
    IWindowProducer* producer = service ? service->lookup("Change Now") : nullptr;
    if (producer)
        openWindow(producer, nullptr);
}
