/*
 * Puts the Undo, Redo and Safe Mode buttons on the toolbar, turns clicks into requests to the
 * device's Safe Mode path and keeps the id the device grants. One process-wide object holds all of
 * this, and button listeners, replies, device notices and the quit question all work on it. A
 * press sends an enter request, and the id is stored when the reply comes; a second click or a
 * notice from the device drops it. While an id is held, quitting has to pass a question, which
 * goes through a replaceable hook.
 */
#include "app/main/safemode.h"

#include "api/connection/completion.h"
#include "api/connection/deviceservices.h"
#include "api/connection/handler.h"
#include "api/object/error.h"
#include "app/art.h"
#include "core/hook.h"
#include "core/msgnames.h"
#include "qaw/gdi/icon.h"
#include "qaw/widget/msgbox.h"
#include "qaw/widget/toolbar.h"
#include "qaw/window/loop.h"

namespace {

Hook<QuitQuestion> quitQuestion("quit question");

constexpr int kUndoButton = 1;
constexpr int kRedoButton = 2;
constexpr int kSafeModeButton = 4;
constexpr uint32_t kNoSafeMode = 0xFFFFFFFF;

// The toolbar button shows what the user wants, id what the device has granted. The two differ
// while an enter request is under way, so neither can stand in for the other.
class SafeMode {
public:
    SafeMode()
    {
        undo = newMemberListener(this, &SafeMode::onUndo);
        redo = newMemberListener(this, &SafeMode::onRedo);
        toggle = newMemberListener(this, &SafeMode::onToggle);
    }

    void addButtons(Toolbar* bar)
    {
        toolbar = bar;
        bar->addTextButton(kSafeModeButton, "Safe Mode", toggle);
        bar->setToggle(kSafeModeButton);
        Reference<IIcon> undoIcon = loadArtIcon(kUndoIconId);
        Reference<IIcon> redoIcon = loadArtIcon(kRedoIconId);
        bar->addIconButton(kUndoButton, "Undo", undoIcon);
        bar->setButtonListener(kUndoButton, undo);
        bar->addIconButton(kRedoButton, "Redo", redoIcon);
        bar->setButtonListener(kRedoButton, redo);
    }

    // True only when the notice ended a Safe Mode held here. With no id held it is ignored before
    // its sender or command is looked at, so no box appears.
    bool onNotice(zq::message const& request)
    {
        if (id == kNoSafeMode)
            return false;
        vector<unsigned> from = request.get(zq::SYS_FROM);
        if (from.size() != 1 || from[0] != device::kSafeModePath[0])
            return false;
        unsigned cmd = request.get(zq::SYS_CMD, 0u);
        if (cmd != device::safemode::kTaken && cmd != device::safemode::kRelease)
            return false;
        // Cleared before the button comes up: should onToggle run on that change, it finds no id
        // and sends no release for a Safe Mode already gone.
        id = kNoSafeMode;
        setPressed(false);
        showMessageBox("Info", "Safe Mode released by other process", nullptr);
        return true;
    }

    bool confirmQuit()
    {
        if (id == kNoSafeMode)
            return true;
        // A second close while the question is open (the inter-instance quit,
        // Exit from a menu) must not stack a second question.
        if (asking)
            return false;
        asking = true;
        bool yes = quitQuestion()("Korvel", "You are in Safe Mode.  Quitting will unroll changes. Quit?");
        asking = false;
        return yes;
    }

    // Listeners are cleared while the toolbar is still referenced. The id is only forgotten here;
    // no release is sent to the device.
    void reset()
    {
        requests.detachAll();
        if (toolbar) {
            toolbar->clearButtonListener(kSafeModeButton);
            toolbar->clearButtonListener(kUndoButton);
            toolbar->clearButtonListener(kRedoButton);
        }
        toolbar = nullptr;
        id = kNoSafeMode;
    }

    uint32_t id = kNoSafeMode;

private:
    void onUndo(IEvent*) { request(device::safemode::kUndo, &SafeMode::onUndoReply); }
    void onRedo(IEvent*) { request(device::safemode::kRedo, &SafeMode::onRedoReply); }

    // The button has already changed when this runs, so pressed() is the new state. Up with no id
    // means there is nothing to release yet; if an enter request is still unanswered, onEnterReply
    // deals with the grant.
    void onToggle(IEvent*)
    {
        if (pressed()) {
            request(device::safemode::kEnter, &SafeMode::onEnterReply);
        } else if (id != kNoSafeMode) {
            release(id);
            id = kNoSafeMode;
        }
    }

    void onUndoReply(Completion*, zq::message const& reply)
    {
        if (isError(reply, nullptr, nullptr))
            showError("Could not Undo", reply);
    }
    void onRedoReply(Completion*, zq::message const& reply)
    {
        if (isError(reply, nullptr, nullptr))
            showError("Could not Redo", reply);
    }

    // Press, release, then a reply granting id 7: the button is up, so 7 goes straight back in a
    // release and id stays kNoSafeMode. Had the button stayed down, id would become 7 and
    // confirmQuit would start asking.
    void onEnterReply(Completion*, zq::message const& reply)
    {
        if (isError(reply, nullptr, nullptr)) {
            setPressed(false);
            showError("Could not enable Safe Mode", reply);
            return;
        }
        uint32_t granted = reply.get(zq::STD_ID, kNoSafeMode);
        // Released before the device answered: the device holds Safe Mode
        // for us all the same, so hand it straight back.
        if (!pressed()) {
            if (granted != kNoSafeMode)
                release(granted);
            return;
        }
        id = granted;
    }

    void request(unsigned cmd, void (SafeMode::*method)(Completion*, zq::message const&))
    {
        zq::message empty;
        requests.request(getGlobalHandler(), cmd, device::kSafeModePath, empty, this, method);
    }

    void release(uint32_t which)
    {
        zq::message m;
        m.set(zq::STD_ID, which);
        getGlobalHandler()->sendCmd(device::safemode::kRelease, device::kSafeModePath, m);
    }

    // No toolbar counts as not pressed, so after reset a grant that still arrived would be handed
    // back, not kept.
    bool pressed() { return toolbar && toolbar->isChecked(kSafeModeButton); }
    void setPressed(bool on)
    {
        if (toolbar)
            toolbar->setChecked(kSafeModeButton, on);
    }

    Reference<Toolbar> toolbar;
    Reference<EventListener> undo;
    Reference<EventListener> redo;
    Reference<EventListener> toggle;
    CompletionSet requests;
    bool asking = false;
};

// Lives as long as the process: replies may come after the main window.
SafeMode& state()
{
    static SafeMode* s = new SafeMode;
    return *s;
}

// The question box, waited for in a nested message loop as a modal box
// would be. A box that goes without an answer counts as No.
class AnswerKeeper : public EventListener {
public:
    void invoke(IEvent* event) override
    {
        given = true;
        yes = static_cast<AnswerEvent*>(event)->getAnswer();
    }
    bool given = false;
    bool yes = false;
};

}  // namespace

// Returns only once an answer is given or the box is destroyed. Other messages are handled
// meanwhile, so callers can be entered again before it returns; confirmQuit guards against that
// with its asking flag.
bool askAndWait(string const& title, string const& text)
{
    Reference<AnswerKeeper> answer = new AnswerKeeper;
    Reference<MessageBoxWindow> box = showQuestionBox(title, text, answer);
    while (!answer->given && !box->isDestroyed())
        pumpMessage();
    if (!box->isDestroyed())
        box->close();
    return answer->given && answer->yes;
}

void addSafeModeButtons(Toolbar* toolbar)
{
    if (toolbar)
        state().addButtons(toolbar);
}

uint32_t safeModeId() { return state().id; }

bool onSafeModeNotice(IMessage*) { return false; }

bool onSafeModeNotice(zq::message const& request) { return state().onNotice(request); }

bool confirmQuitInSafeMode() { return state().confirmQuit(); }

void resetSafeMode() { state().reset(); }

QuitQuestion setQuitQuestion(QuitQuestion ask) { return quitQuestion.bind(ask); }

// Uses the same hook as confirmQuit but looks at neither id nor asking: the question is put
// whether or not Safe Mode is held.
bool askBeforeQuitting(string const& title, string const& text) { return quitQuestion()(title, text); }
