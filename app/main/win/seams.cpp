#include <winsock2.h>
#include <ws2tcpip.h>

#include "app/main/win/seams.h"

#include "api/connection/session.h"
#include "api/form/objectlinkview.h"
#include "app/cache.h"
#include "app/connect/win/connectwindow.h"
#include "app/connect/loginseams.h"
#include "app/crash.h"
#include "app/win/datafolder.h"
#include "app/local/win/updater.h"
#include "app/main/launcher.h"
#include "app/main/win/mainwindow.h"
#include "app/devicetools/filetransfer.h"
#include "app/devicetools/win/terminalview.h"
#include "app/devicetools/terminal.h"
#include "core/launcher.h"
#include "crypto/util.h"
#include "gen/service/descriptors.h"
#include "gen/service/service.h"
#include "gen/slots/filters.h"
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

void showErrorBox(string const& title, string const& text) { showMessageBox(title, text, nullptr); }

}  // namespace

ProgramServices& programServices()
{
    static ProgramServices record = {};
    return record;
}

void applyProgramServices(ProgramServices const* before)
{
    ProgramServices const& s = programServices();
    // A field the same as before keeps its hook as it is.
    auto changed = [&](auto field) { return !before || s.*field != before->*field; };
    if (changed(&ProgramServices::randomSource))
        setRandomSource(s.randomSource);
    if (changed(&ProgramServices::tcpResolver))
        setTcpResolver(s.tcpResolver);
    if (changed(&ProgramServices::hostLookup))
        setHostLookup(s.hostLookup);
    if (changed(&ProgramServices::hostNameLookup))
        setHostNameLookup(s.hostNameLookup);
    if (changed(&ProgramServices::linkLookup))
        termwin::setLinkLookup(s.linkLookup);
    if (changed(&ProgramServices::wipeObserver))
        setWipeObserver(s.wipeObserver);
    if (changed(&ProgramServices::menuChooser))
        setMenuChooser(s.menuChooser);
    if (changed(&ProgramServices::doitAsker))
        setDoitAsker(s.doitAsker);
    if (changed(&ProgramServices::quitQuestion))
        setQuitQuestion(s.quitQuestion);
    if (changed(&ProgramServices::sessionFileDialog))
        setSessionFileDialog(s.sessionFileDialog);
    if (changed(&ProgramServices::uploadChooser) || changed(&ProgramServices::folderChooser))
        setFileTransferDialogs(s.uploadChooser, s.folderChooser);
    if (changed(&ProgramServices::errorBox))
        setErrorBox(s.errorBox);
    if (changed(&ProgramServices::terminalBell))
        setTerminalBell(s.terminalBell);
    if (changed(&ProgramServices::connectShell))
        setConnectShell(s.connectShell);
    if (changed(&ProgramServices::appDataLookup))
        setAppDataLookup(s.appDataLookup);
    if (changed(&ProgramServices::cacheFolderMaker))
        setCacheFolderMaker(s.cacheFolderMaker);
    if (changed(&ProgramServices::updateSigner))
        setUpdateSigner(s.updateSigner);
    if (changed(&ProgramServices::updateSignerCheck))
        setUpdateSignerCheck(s.updateSignerCheck);
    if (changed(&ProgramServices::updateStarter))
        setUpdateStarter(s.updateStarter);
    if (changed(&ProgramServices::launcher))
        setLauncher(s.launcher);
    if (changed(&ProgramServices::objectLinkOpener))
        setObjectLinkOpener(s.objectLinkOpener);
    if (changed(&ProgramServices::terminalOpener))
        setTerminalOpener(s.terminalOpener);
    if (changed(&ProgramServices::mainWindowMaker))
        setMainWindowMaker(s.mainWindowMaker);
    if (changed(&ProgramServices::uploadMaker) || changed(&ProgramServices::downloadMaker))
        setFileJobMakers(s.uploadMaker, s.downloadMaker);
    if (changed(&ProgramServices::transferLoopStep))
        setTransferLoopStep(s.transferLoopStep);
    if (changed(&ProgramServices::dashboardDragRunner))
        setDashboardDragRunner(s.dashboardDragRunner);
}

void installProgramSeams()
{
    // Before anything opens a socket or looks a name up.
    startSockets();
    installWindowsPlatform();
    installCrashFilter();

    // The object model's windows, the described objects' views, the window
    // kinds of the services and what the description model's entries open.
    installContainerWindows();
    installSlotKinds();
    installDescribedScreen();
    registerServiceProvider();
    installFileTransferTools();
    installSystemLoginSeams();

    ProgramServices& s = programServices();
    s.randomSource = cryptoApiRandom;
    s.tcpResolver = getaddrinfo;
    s.hostLookup = socketsHostLookup();
    s.hostNameLookup = socketsHostNameLookup();
    s.linkLookup = termwin::interfaceLink;
    s.wipeObserver = nullptr;

    s.menuChooser = userMenuChoice;
    s.doitAsker = askInQuestionBox;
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
    s.mainWindowMaker = createMainWindow;
    s.uploadMaker = createFileUpload;
    s.downloadMaker = createFileDownload;
    s.transferLoopStep = pumpMessage;
    s.dashboardDragRunner = doDragging;
    applyProgramServices();
}
