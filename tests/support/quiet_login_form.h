// A connect form that does nothing and holds nothing: fakes of the login
// sequence's form derive from it and override what they watch.
#pragma once

#include "app/connect/loginform.h"

struct QuietLoginForm : ILoginForm {
    void formToParameters(zq::message&) override {}
    unsigned selectedRowCount() override { return 0; }
    void rowToParameters(unsigned, zq::message&) override {}
    bool managedAddressToParameters(string const&, zq::message&) override { return false; }
    string addressText() override { return string(); }
    string agentText() override { return string(); }
    void setAgentText(string const&) override {}
    void showStatus(string const&) override {}
    void showStatusError(string const&) override {}
    void refuseSession(string const&) override {}
    void setBusy(bool) override {}
    void resetButtons() override {}
    void showButton(int, bool) override {}
    void setDefaultButton(int) override {}
    void showOpenInNewWindow(bool) override {}
    void showDeckPage(int) override {}
    void showOmbraNeighbours(bool) override {}
    void openOmbraNeighbours(uint32_t) override {}
    void closeOmbraNeighbours() override {}
    bool legacyMode() override { return false; }
    bool autoReconnect() override { return true; }
    string addressListFile() override { return string(); }
    string addressListPassword() override { return string(); }
    void openInitialAddressList() override {}
    string sessionsFolder() override { return string(); }
    IWindow* window() override { return nullptr; }
    void releaseDiscovery() override {}
    void createDiscovery() override {}
};
