// What a natively built test or benchmark binds where the Windows program
// binds its launcher and the windows of services and containers: nothing is
// added to a launcher and nothing opens. A test that looks at them binds
// its own (and puts these back).
#pragma once

#include "core/launcher.h"
#include "gen/service/service.h"
#include "gen/type/containers.h"

class HeadlessLauncher : public ILauncher {
public:
    bool addToLauncher(EventListener*, string const&, uint32_t, unsigned) override { return false; }
    void addToLauncherGroup(EventListener*, string const&, string const&, unsigned) override {}
    void addLauncherGroupEntry(ILauncherEntry*, string const&, unsigned) override {}
    void removeLauncherGroupEntry(string const&, ILauncherEntry*) override {}
    void setLauncherGroupIcon(string const&, uint32_t) override {}
};

class HeadlessWindows : public ServiceWindows, public ContainerHost {
public:
    IWindow* createComboPane(string const&) override { return nullptr; }
    void addComboPage(IWindow*, string const&, IWindow*, IObject*) override {}
    void showFirstComboPage(IWindow*) override {}
    bool isObjectWindow(IWindow*) override { return false; }
    void addToolbarButton(IWindow*, string const&, IWindowProducer*) override {}
    ITableWindow* createTableWindow(string const&, bool) override { return nullptr; }
    void addTableTab(ITableWindow*, string const&) override {}
    IWindow* windowOf(ITableWindow*) override { return nullptr; }

    IWindow* createListWindow(CMap*, string const&) override { return nullptr; }
    void addListPane(ITableWindow*, CMap*, IGenericMap*, bool, bool, bool, bool) override {}
    void addTableButton(ITableWindow*, CType*) override {}
    IWindow* objectWindow(CType*, IObject*, bool, bool) override { return nullptr; }
    IWindow* createSetupWindow(CSetup*, ISetupManager*) override { return nullptr; }
    IWindow* createActionWindow(CAction*, IObjectAction*) override { return nullptr; }
    IWindow* createQueryWindow(CQuery*, IObjectQuery*) override { return nullptr; }
    IWindow* createDoitWindow(CDoit*, ISingleObjectOwner*) override { return nullptr; }
    void openTerminalWindow(zq::message const&) override {}
    void openProducer(IWindowProducer*) override {}
};

inline void bindHeadless()
{
    static HeadlessLauncher launcher;
    static HeadlessWindows windows;
    setLauncher(&launcher);
    setServiceWindows(&windows);
    setContainerHost(&windows);
}
