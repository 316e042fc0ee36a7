// The program's services: one record of every platform service and every
// hook through which a lower folder reaches the program. installProgramSeams
// fills it with the production values and hands each field to its hook;
// nothing else fills it. The lower folders cannot see this record: each keeps
// only its own narrow hook (core/hook.h, with a setter), with no value of
// its own to fall back on, and this is the one place that binds them: one
// row of seams.cpp's table per field. WinMain calls installProgramSeams
// before it reads the command line; test programs call it first and then
// replace only the fields they script (ScopedServices).
#pragma once

#include <windows.h>

#include <stdint.h>

#include "api/connection/win/platform.h"
#include "api/object/error.h"
#include "app/connect/loginseams.h"
#include "app/main/dashboard.h"
#include "app/main/safemode.h"
#include "app/sessionstart/start.h"
#include "app/devicetools/filedrop.h"
#include "app/devicetools/terminalwindow.h"
#include "core/vector.h"
#include "gen/slots/win/screen.h"
#include "qaw/widget/widget.h"

// The hooks' own types, spelled out where their headers would bring in
// half the program.
class ConnectShell;
class ContainerHost;
class IDescribedScreen;
class ILauncher;
class IObject;
class ServiceWindows;
struct HostLookup;
struct HostNameLookup;

// The platform's link transports and random bytes are the link platform's
// (installWindowsPlatform), not fields here.
struct ProgramServices {
    // Names.
    TcpResolver tcpResolver;
    HostLookup const* hostLookup;
    HostNameLookup const* hostNameLookup;
    termwin::LinkLookup linkLookup;

    // What the user answers and sees.
    MenuChooser menuChooser;
    void (*doitAsker)(
        string const& title, string const& text, void (*answer)(void* context, bool yes), void* context);
    QuitQuestion quitQuestion;
    bool (*sessionFileDialog)(
        HWND owner, bool save, string const& initialName, string const& initialFolder, string& chosen);
    bool (*uploadChooser)(vector<string>& paths);
    bool (*folderChooser)(string& folder);
    ErrorBoxFunction errorBox;
    void (*terminalBell)();
    ConnectShell* connectShell;

    // The login's steps that reach the system and the session start.
    SessionStarter sessionStarter;
    SessionHandOff sessionHandOff;
    WebPageOpener webPageOpener;
    LegacyChannelMaker legacyChannelMaker;
    SkinLoader skinLoader;
    ProofLookup proofLookup;
    ProofNote proofNote;
    CacheKeyReader cacheKeyReader;

    // Files, processes and the windows that open.
    bool (*appDataLookup)(string& folder);
    string (*cacheFolderMaker)(string const& version, uint32_t crc, string const& device);
    char const* updateSigner;  // 64 hex digits, or empty
    bool (*updateSignerCheck)(string const& path, HANDLE file);
    bool (*updateStarter)(string const& program, string const& commandLine);
    ILauncher* launcher;
    void (*objectLinkOpener)(IObject* object);
    void (*terminalOpener)(zq::message const& request);
    MainWindowMaker mainWindowMaker;
    FileUploadMaker uploadMaker;
    FileDownloadMaker downloadMaker;
    void (*transferLoopStep)();
    DashboardDragRunner dashboardDragRunner;

    // The windows of described objects, services and containers.
    IDescribedScreen* describedScreen;
    ServiceWindows* serviceWindows;
    ContainerHost* containerHost;
    FileTransferInstaller fileTransferInstaller;
};

// The record; changed only by installProgramSeams and ScopedServices.
ProgramServices& programServices();

// Starts Windows Sockets, installs the platform and the slot kinds, fills
// the record with the production values and hands it to the hooks; a field
// left empty stops the program with its name. Safe to call again: a second
// call installs the same values.
void installProgramSeams();

// Hands the record's fields to their hooks: every field, or only those that
// differ from `before` (a hook a test set directly stays as it is).
void applyProgramServices(ProgramServices const* before = nullptr);

// A test's hold on the record: change fields through it, then apply(); the
// record as it was comes back to the hooks of the changed fields when it goes.
class ScopedServices {
public:
    ScopedServices() : saved(programServices()), handed(saved) {}
    ~ScopedServices()
    {
        programServices() = saved;
        applyProgramServices(&handed);
    }
    ScopedServices(ScopedServices const&) = delete;
    ScopedServices& operator=(ScopedServices const&) = delete;

    ProgramServices* operator->() { return &programServices(); }
    void apply()
    {
        applyProgramServices(&handed);
        handed = programServices();
    }

private:
    ProgramServices saved;
    // What the hooks were last given through this hold.
    ProgramServices handed;
};
