/*
 * Checks that the main window's placement goes into the settings as two entries, the raw
 * WINDOWPLACEMENT under winsize and the rectangle under bounds, and comes back from them. The
 * first test alters the stored entry by hand and loads it again; the second goes through a file on
 * disk. Both share one settings store and one main window setting, so they empty the store at the
 * start and reset both at the end.
 */
#include "qaw/window/placement.h"

#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>

#include "core/settingsfile.h"
#include "qaw/persist/settings.h"
#include "qaw/window/loop.h"
#include "tests/support/log_capture.h"
#include "tests/qaw/window_fakes.h"
#include "tests/support/tempfolder.h"

namespace {

TEST(MainWindowPlacement, StoredPlacementComesBackAndMinimizedRestoresAsNormal)
{
    releaseSettingsStore();
    Reference<IWindow> main = new TopWindow;
    main->create(nullptr);
    setMainWindow(main);
    main->setBounds(nullptr, Rect(40, 50, 440, 350), 0);
    {
        LogCapture log;
        storeAllSettings();
        EXPECT_EQ(std::string(log.text().c_str()), "App::saveAllSettings\nApp::saveAllSettings done\n");
    }
    IMessage* base = getSettings(0, nullptr, 0);
    ASSERT_NE(base->get("winsize"), nullptr);
    // 44 bytes is the size of a WINDOWPLACEMENT; loading takes another length as missing.
    ASSERT_EQ(base->get("winsize")->size(), 44u);
    // The rectangle goes under the key that loading reads.
    Rect pos;
    ASSERT_TRUE(unpackRect(base->get("bounds"), pos));
    EXPECT_EQ(pos, main->getBounds());
    EXPECT_EQ(base->get("pos"), nullptr);

    WINDOWPLACEMENT wp;
    memcpy(&wp, base->get("winsize")->c_str(), 44);
    // Imitates a program closed while minimized; restoring that state as it is would leave the
    // window iconic.
    wp.showCmd = SW_SHOWMINIMIZED;
    base->set("winsize", string((char const*)&wp, 44));
    main->setBounds(nullptr, Rect(0, 0, 100, 100), 0);
    loadAllSettings(Point(0, 0));
    pumpPending();
    EXPECT_FALSE(IsIconic(main->getHandle()));
    EXPECT_TRUE(IsWindowVisible(main->getHandle()));
    Rect now = main->getBounds();
    EXPECT_EQ(now.width(), pos.width());
    EXPECT_EQ(now.height(), pos.height());

    // A placement of the wrong length counts as missing: the window is
    // centred at its preferred size and shown.
    base->set("winsize", "short");
    loadAllSettings(Point(0, 0));
    EXPECT_TRUE(main->isVisible());

    // Unset before the window is destroyed, so that the main window setting does not outlive it.
    setMainWindow(nullptr);
    main->destroy();
    pumpPending();
    releaseSettingsStore();
}

// Saving goes through the placement first, so the file holds the main window
// as it stands when it is saved.
TEST(MainWindowPlacement, SavingStoresThePlacementFirst)
{
    TempFolder temp("placement");
    releaseSettingsStore();
    Reference<IWindow> main = new TopWindow;
    main->create(nullptr);
    setMainWindow(main);
    main->setBounds(nullptr, Rect(60, 70, 360, 270), 0);
    ASSERT_TRUE(saveSettings(temp.file("session.kvw").c_str()));

    // Emptied so that what is read next can come just from the file.
    releaseSettingsStore();
    loadSettings(temp.file("session.kvw").c_str());
    IMessage* base = getSettings(0, nullptr, 0);
    ASSERT_NE(base, nullptr);
    ASSERT_NE(base->get("winsize"), nullptr);
    Rect pos;
    ASSERT_TRUE(unpackRect(base->get("bounds"), pos));
    EXPECT_EQ(pos.width(), 300);
    EXPECT_EQ(pos.height(), 200);

    setMainWindow(nullptr);
    main->destroy();
    pumpPending();
    releaseSettingsStore();
}

}  // namespace
