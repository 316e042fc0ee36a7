/*
 * Fills the one record of program services with the functions and objects the running program
 * uses, then hands each field to the hook that the rest of the code calls through. A table ties
 * every field to its setter, so the check for empty fields and the binding walk the same list.
 * Start-up runs the whole sequence once its platform parts are in place. Later the record can be
 * changed and applied again against an earlier copy, which rebinds just the fields that differ.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "app/main/win/seams.h"

#include "api/connection/legacy.h"
#include "api/connection/session.h"
#include "api/form/objectlinkview.h"
#include "app/cache.h"
#include "app/connect/win/connectwindow.h"
#include "app/connect/loginseams.h"
#include "app/connect/win/loginsystem.h"
#include "app/crash.h"
#include "app/sessionstart/start.h"
#include "app/sessionstart/win/handoff.h"
#include "app/win/datafolder.h"
#include "app/local/win/updater.h"
#include "app/main/launcher.h"
#include "app/main/win/mainwindow.h"
#include "app/devicetools/filetransfer.h"
#include "app/devicetools/win/terminalview.h"
#include "app/devicetools/terminal.h"
#include "core/hook.h"
#include "core/launcher.h"
#include "gen/service/descriptors.h"
#include "gen/service/service.h"
#include "gen/type/containers.h"
#include "gen/type/screen.h"
#include "gen/service/win/containerwindows.h"
#include "gen/slots/factory.h"
#include "gen/slots/win/screen.h"
#include "qaw/ole/ole.h"
#include "qaw/platform/sockets.h"
#include "qaw/view/addressview.h"
#include "qaw/widget/ipedit.h"
#include "qaw/widget/msgbox.h"
#include "qaw/window/loop.h"

namespace {

// Gives showMessageBox the two-argument shape of the errorBox field. The null third argument means
// no listener hears when the box is answered.
void showErrorBox(string const& title, string const& text) { showMessageBox(title, text, nullptr); }

// One row per field of the record: its name (the field's own, for the
// stop when it is empty), whether it is set, and the handing of it to its
// hook when it differs from before (before null: always).
struct Binding {
    char const* name;
    bool (*isSet)(ProgramServices const& s);
    void (*apply)(ProgramServices const& s, ProgramServices const* before);
};

// Instantiated once per field, which yields a plain function pointer that a constexpr table row
// can hold.
template <auto Field> bool isSet(ProgramServices const& s) { return s.*Field != nullptr; }

// Compares pointers, not what they point to. If only quitQuestion differs from before, only
// setQuitQuestion is called, and a hook whose field is unchanged keeps whatever is bound to it.
// What the setter returns is dropped.
template <auto Field, auto Setter> void apply(ProgramServices const& s, ProgramServices const* before)
{
    if (!before || s.*Field != before->*Field)
        Setter(s.*Field);
}

// The name is made from the field token itself, so the name reported for an empty field cannot
// drift from the field that was checked.
#define KORVEL_BINDING(field, setter)                                                                        \
    Binding { #field, isSet < &ProgramServices::field>, apply < &ProgramServices::field, setter> }

// Row order is both the order in which hooks are bound and the order in which empty fields are
// reported.
constexpr Binding kBindings[] = {
    KORVEL_BINDING(tcpResolver, setTcpResolver),
    KORVEL_BINDING(hostLookup, setHostLookup),
    KORVEL_BINDING(hostNameLookup, setHostNameLookup),
    KORVEL_BINDING(linkLookup, termwin::setLinkLookup),
    KORVEL_BINDING(menuChooser, setMenuChooser),
    KORVEL_BINDING(doitAsker, setDoitAsker),
    KORVEL_BINDING(quitQuestion, setQuitQuestion),
    KORVEL_BINDING(sessionFileDialog, setSessionFileDialog),
    KORVEL_BINDING(uploadChooser, setUploadChooser),
    KORVEL_BINDING(folderChooser, setFolderChooser),
    KORVEL_BINDING(errorBox, setErrorBox),
    KORVEL_BINDING(terminalBell, setTerminalBell),
    KORVEL_BINDING(connectShell, setConnectShell),
    KORVEL_BINDING(appDataLookup, setAppDataLookup),
    KORVEL_BINDING(cacheFolderMaker, setCacheFolderMaker),
    KORVEL_BINDING(updateSigner, setUpdateSigner),
    KORVEL_BINDING(updateSignerCheck, setUpdateSignerCheck),
    KORVEL_BINDING(updateStarter, setUpdateStarter),
    KORVEL_BINDING(launcher, setLauncher),
    KORVEL_BINDING(objectLinkOpener, setObjectLinkOpener),
    KORVEL_BINDING(terminalOpener, setTerminalOpener),
    KORVEL_BINDING(mainWindowMaker, setMainWindowMaker),
    KORVEL_BINDING(uploadMaker, setUploadMaker),
    KORVEL_BINDING(downloadMaker, setDownloadMaker),
    KORVEL_BINDING(transferLoopStep, setTransferLoopStep),
    KORVEL_BINDING(dashboardDragRunner, setDashboardDragRunner),
    KORVEL_BINDING(sessionStarter, setSessionStarter),
    KORVEL_BINDING(sessionHandOff, setSessionHandOff),
    KORVEL_BINDING(webPageOpener, setWebPageOpener),
    KORVEL_BINDING(legacyChannelMaker, setLegacyChannelMaker),
    KORVEL_BINDING(skinLoader, setSkinLoader),
    KORVEL_BINDING(proofLookup, setProofLookup),
    KORVEL_BINDING(proofNote, setProofNote),
    KORVEL_BINDING(cacheKeyReader, setCacheKeyReader),
    KORVEL_BINDING(describedScreen, setDescribedScreen),
    KORVEL_BINDING(serviceWindows, setServiceWindows),
    KORVEL_BINDING(containerHost, setContainerHost),
    KORVEL_BINDING(fileTransferInstaller, setFileTransferInstaller),
};

#undef KORVEL_BINDING

// Every field is a pointer: a field without its row does not build.
static_assert(sizeof(ProgramServices) == sizeof(kBindings) / sizeof(kBindings[0]) * sizeof(void*));

}  // namespace

// Starts with every field null, which is what isSet tests for. Writing to the record binds nothing
// by itself; the hooks change when applyProgramServices runs.
ProgramServices& programServices()
{
    static ProgramServices record = {};
    return record;
}

// The earlier state must be a separate copy taken before the record was changed. Passing the
// record's own address would compare each field with itself and bind nothing.
void applyProgramServices(ProgramServices const* before)
{
    for (Binding const& b : kBindings)
        b.apply(programServices(), before);
}

void installProgramSeams()
{
    // Before anything opens a socket or looks a name up.
    startSockets();
    installWindowsPlatform();
    installCrashFilter();

    // The slot kinds and what the description model's entries open.
    installSlotKinds();
    registerServiceProvider();

    // A reference, not a copy: the assignments below go into the shared record, where the check
    // and applyProgramServices at the end read them.
    ProgramServices& s = programServices();
    s.tcpResolver = getaddrinfo;
    // Called here, with the result stored, unlike the plain functions around it that are stored
    // uncalled. The same goes for the other fields assigned from a call, so those objects are
    // obtained during installation, not at first use.
    s.hostLookup = socketsHostLookup();
    s.hostNameLookup = socketsHostNameLookup();
    s.linkLookup = termwin::interfaceLink;

    s.menuChooser = userMenuChoice;
    s.doitAsker = askInQuestionBox;
    // Both confirmQuitInSafeMode and askBeforeQuitting reach this through the quit question hook,
    // so replacing it changes both.
    s.quitQuestion = askAndWait;
    s.sessionFileDialog = commonSessionFileDialog;
    s.uploadChooser = commonUploadDialog;
    s.folderChooser = commonFolderChooser;
    s.errorBox = showErrorBox;
    s.terminalBell = playTerminalBell;
    s.connectShell = desktopConnectShell();

    s.appDataLookup = systemAppData;
    s.cacheFolderMaker = deviceCacheFolder;
    s.updateSigner = kBuildUpdateSigner;
    s.updateSignerCheck = checkUpdateSigner;
    s.updateStarter = startUpdateProgram;
    s.launcher = mainLauncher();
    s.objectLinkOpener = openLinkedObject;
    s.terminalOpener = openTerminalWindow;
    // The session start reaches the main window through this field, so it needs no direct call to
    // createMainWindow.
    s.mainWindowMaker = createMainWindow;
    s.uploadMaker = createFileUpload;
    s.downloadMaker = createFileDownload;
    // The same step askAndWait repeats while its box is open, so a transfer that waits with it
    // keeps the windows responding.
    s.transferLoopStep = pumpMessage;
    s.dashboardDragRunner = doDragging;

    s.sessionStarter = startSession;
    s.sessionHandOff = handOffToNewInstance;
    s.webPageOpener = openInShell;
    s.legacyChannelMaker = createSecureChannel;
    s.skinLoader = loadSkinLabels;
    s.proofLookup = provenInRecord;
    s.proofNote = noteInRecord;
    s.cacheKeyReader = readUserCacheKey;

    s.describedScreen = desktopDescribedScreen();
    s.serviceWindows = desktopServiceWindows();
    s.containerHost = desktopContainerHost();
    s.fileTransferInstaller = installFileTransfer;
    // Every field has its production value: none is left to a default.
    for (Binding const& b : kBindings)
        if (!b.isSet(s))
            hookUnbound(b.name);
    // With no earlier record given, every row is applied, unchanged or not. It comes after the
    // check, so an empty field is reported before any hook is bound from this record.
    applyProgramServices();
}
