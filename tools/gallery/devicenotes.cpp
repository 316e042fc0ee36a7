// The main window's Safe Mode buttons (Safe Mode on) and the boxes of the
// device's notes: its default configuration and its system note.
#include "app/main/devicenotes.h"
#include "app/main/safemode.h"
#include "qaw/widget/msgbox.h"
#include "qaw/widget/toolbar.h"
#include "tools/gallery/gallery.h"

namespace {

IWindow* deviceNotesPage()
{
    StackPane* page = column();
    Toolbar* bar = createToolbar(false);
    addSafeModeButtons(bar);
    bar->setChecked(4, true);
    page->add(captioned("Safe Mode on:", bar));
    // The picture keeps the buttons; nothing behind them talks to a device.
    resetSafeMode();

    BigMessageBoxWindow* config = createBigMessageBox("Dravenos Default Configuration",
        defaultConfigurationText("Default configuration of this device:\r\n"
                                 "  LAN bridge on ether2-ether5, 192.168.88.1/24, DHCP server\r\n"
                                 "  WAN on ether1 with DHCP client and masquerade\r\n"));
    config->addButton(nullptr, "Remove Configuration");
    config->addButton(nullptr, "Show Script...");
    page->add(captioned("Default configuration:", new TopSlot(config)));
    page->add(captioned("System note:",
        new TopSlot(createBigMessageBox("System Note",
            "Scheduled maintenance on Saturday 02:00-04:00.\r\n"
            "Changes made during that time may be lost.\r\n"))));
    return page;
}

GalleryPage deviceNotes("devicenotes", deviceNotesPage);

}  // namespace
