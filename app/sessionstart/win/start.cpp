#include "app/sessionstart/start.h"

#include "api/connection/connection.h"
#include "api/connection/legacy.h"
#include "api/connection/looper.h"
#include "api/download/download.h"
#include "api/login/login.h"
#include "app/sessionstart/params.h"
#include "core/hook.h"
#include "core/stream.h"
#include "gen/service/descriptors.h"
#include "gen/skin.h"
#include "qaw/window/loop.h"
#include "qaw/window/window.h"

namespace {

Hook<MainWindowMaker> mainWindowMaker("main window maker");

// A handed-over session fetches over its link before any window or message
// loop of its own exists: it runs the messages here until the list's fetch
// is over or the link is gone.
class FetchWait : public EventListener {
public:
    explicit FetchWait(DescriptorList* list) : list(list) { list->setListener(this); }
    void invoke(IEvent*) override { over = over || list->isOver(); }
    // Begins a fetch with start (false: none begun) and waits for it; true
    // when it ended with every file.
    template <class Start> bool fetch(Connection* link, Start start)
    {
        over = false;
        if (!start())
            return false;
        while (!over && link->isConnected())
            pumpMessage();
        return over && list->errorText().empty();
    }

private:
    DescriptorList* list;
    bool over = false;
};

}  // namespace

MainWindowMaker setMainWindowMaker(MainWindowMaker maker) { return mainWindowMaker.bind(maker); }

bool startSession(zq::message const& given, IWindow* connectWindow, DescriptorList* list, Connection* link)
{
    zq::message params(given);
    // Earned by the handing process's login alone: the session's own
    // parameters never carry it further.
    string cacheName = params.get(sessionparam::kCacheName);
    params.erase(sessionparam::kCacheName);
    if (!link && params.has(sessionparam::kLink)) {
        link = createConnectionFromMessage(zq::message(params.get(sessionparam::kLink)));
        params.erase(sessionparam::kLink);
        // Without its link a handed-over session has nothing to show.
        if (!link || !link->isConnected()) {
            logStream << "ERROR: could not take over the link" << endl;
            return false;
        }
    }
    getLogin()->setCredentials(params.get(sessionparam::kLogin), params.get(sessionparam::kPassword), params);
    if (params.get(sessionparam::kLegacy, false))
        createSecureChannel();
    if (params.has(sessionparam::kProxyState)) {
        if (IProxy* proxy = getLooper()->getProxy())
            proxy->loadParams(zq::message(params.get(sessionparam::kProxyState)));
        params.erase(sessionparam::kProxyState);
    }
    Reference<DescriptorList> descriptors = list;
    Reference<FetchWait> wait;
    if (!list && link) {
        // Link channel 2 reaches the device at the link's end: through an
        // agent that is the agent, and the device behind it answers only
        // through its file service.
        Reference<FileFetcher> fetcher;
        if (params.has(sessionparam::kOmbra))
            fetcher = new FileServiceFetcher;
        else
            fetcher = new LinkFileFetcher(link);
        descriptors = new DescriptorList(fetcher);
        // What the handing process's login proved comes with the session's
        // keys, and the cache name it earned with the parameters; through an
        // agent only the agent proved itself.
        IProxy* proxy = getLooper()->peekProxy();
        descriptors->setDevice(
            cacheName, params.has(sessionparam::kOmbra) || !proxy ? LoginProof::none : proxy->loginProof());
        wait = new FetchWait(descriptors.get());
        if (params.has(sessionparam::kDescriptorList)) {
            zq::bytes text = params.get(sessionparam::kDescriptorList);
            params.erase(sessionparam::kDescriptorList);
            wait->fetch(link, [&] {
                int64_t missing =
                    descriptors->checkCache(reinterpret_cast<char const*>(text.data()), text.size());
                logStream << "needs to download " << missing << endl;
                return missing > 0;
            });
        }
    }
    vector<string> files = params.get(sessionparam::kLocalFiles);
    bool loaded = true;
    if (files.empty()) {
        loaded = descriptors && descriptors->load();
        // The connect window's road after such a load, with this process
        // waiting in place of the window.
        if (!loaded && wait && wait->fetch(link, [&] { return descriptors->fetchAgain(); }))
            loaded = descriptors->load();
    } else {
        // A file that fails does not keep the later ones from loading.
        for (string const& file : files)
            loaded = loadDescriptorFile(file) && loaded;
    }
    if (params.has(sessionparam::kSkin)) {
        zq::bytes skin = params.get(sessionparam::kSkin);
        loadLabelTree(reinterpret_cast<char const*>(skin.data()), uint32_t(skin.size()));
    }
    if (!loaded)
        return false;
    if (connectWindow)
        connectWindow->destroy();
    setMainWindow(nullptr);
    logStream << "run" << endl;
    mainWindowMaker()(params);
    return true;
}
