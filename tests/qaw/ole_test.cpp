/*
 * Runs the data object, the drop target, the drop source and the clipboard calls against hooks
 * that write down what they were asked. Content is filled in through the copy hooks, carried by an
 * IDataObject, and offered to the paste hooks, which accept or refuse it. The fixture gives two
 * windows side by side, so that a paste back into the window of origin can be told from one
 * elsewhere. OLE has to run before the windows are made and until they are gone.
 */
#include "qaw/ole/ole.h"

#include "tests/qaw/widget_fixture.h"
#include "tests/support/process.h"
#include "tests/support/log_capture.h"

namespace {

// Plays both ends of a transfer. The flags fills, completes and effect steer the answers, while
// the counters and the last values seen let a test check which calls were made.
struct Hooks : ICopyHooks, IPasteHooks {
    vector<unsigned char> bytes = {1, 2, 3};
    bool fills = true;
    bool completes = true;
    int fillCalls = 0, completeCalls = 0, releasedCalls = 0, pastes = 0, leaves = 0;
    int effect = 1;
    void* releasedData = nullptr;
    bool localAtPaste = false;
    Point pastedAt;

    bool fill(IBase*, IDataObject* data) override
    {
        ++fillCalls;
        return fills && setData(data, CF_PRIVATEFIRST + 1, bytes.data(), static_cast<unsigned>(bytes.size()));
    }
    bool complete(IDataObject*) override
    {
        ++completeCalls;
        return completes;
    }
    void released(IDataObject* data) override
    {
        ++releasedCalls;
        releasedData = data;
    }
    int canPaste(IBase*, IDataObject* data, Point const&) override
    {
        // Accepts data that carries the private format written by fill; other content on the
        // clipboard gets 0, a refusal.
        return hasData(data, CF_PRIVATEFIRST + 1) ? effect : 0;
    }
    bool paste(IBase*, IDataObject* data, Point const& p) override
    {
        ++pastes;
        pastedAt = p;
        // Asked during the paste, because the answer depends on a target entry in the data that a
        // later leave overwrites.
        localAtPaste = isLocalCopy(data);
        return true;
    }
    void dragLeft(IBase*, IDataObject*) override { ++leaves; }
};

struct OleTest : WidgetTest {
    Reference<ChildCanvas> a = new ChildCanvas, b = new ChildCanvas;
    Reference<Hooks> hooks = new Hooks;

    void SetUp() override
    {
        // S_FALSE, meaning OLE was already initialized on this thread, passes as success too and
        // needs its own OleUninitialize.
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        WidgetTest::SetUp();
        host(a, Rect(0, 0, 100, 100));
        host(b, Rect(100, 0, 200, 100));
    }
    void TearDown() override
    {
        // Emptying the clipboard makes it let go of the data object while OLE still runs, and
        // keeps one test's copy from being pasted in the next. The rest undoes SetUp in reverse
        // order.
        OleSetClipboard(nullptr);
        WidgetTest::TearDown();
        OleUninitialize();
    }
};

TEST_F(OleTest, DataObjectStoresAndAnswersFormats)
{
    IDataObject* data = createDataObject(hooks);
    unsigned const f = CF_PRIVATEFIRST + 7;
    uint32_t value = 0x11223344, back = 0;
    EXPECT_FALSE(hasData(data, f));
    ASSERT_TRUE(setData(data, f, &value, sizeof value));
    EXPECT_TRUE(hasData(data, f));
    EXPECT_TRUE(getData(data, f, &back, sizeof back));
    EXPECT_EQ(back, value);
    // Asking for more than the block holds fails (and releases the medium).
    uint64_t wide = 0;
    EXPECT_FALSE(getData(data, f, &wide, sizeof wide));
    // Replacing keeps one entry.
    value = 5;
    ASSERT_TRUE(setData(data, f, &value, sizeof value));
    EXPECT_TRUE(getData(data, f, &back, sizeof back));
    EXPECT_EQ(back, 5u);

    // The format is stored but not as a stream, hence DV_E_TYMED. With a format that was not
    // stored the medium is still wrong, yet E_NOTIMPL is expected: a missing format is reported
    // ahead of a wrong medium.
    FORMATETC request = {static_cast<CLIPFORMAT>(f), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
    EXPECT_EQ(data->QueryGetData(&request), DV_E_TYMED);
    request.cfFormat = CF_PRIVATEFIRST + 8;
    EXPECT_EQ(data->QueryGetData(&request), E_NOTIMPL);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(data->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(&unknown)), E_NOINTERFACE);
    EXPECT_EQ(unknown, nullptr);
    EXPECT_EQ(data->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    // The enumerator: two formats, Next(2) needs a count pointer.
    ASSERT_TRUE(setData(data, CF_PRIVATEFIRST + 9, &value, sizeof value));
    IEnumFORMATETC* e = nullptr;
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &e), E_NOTIMPL);
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &e), S_OK);
    FORMATETC got[3] = {};
    ULONG n = 0;
    EXPECT_EQ(e->Next(2, got, nullptr), S_FALSE);
    // Refused calls leave the position alone: after the failed Next(2) and Skip(3) it is still 0,
    // so Skip(1) moves to 1, where the second format waits.
    EXPECT_EQ(e->Skip(3), S_FALSE);
    EXPECT_EQ(e->Skip(1), S_OK);
    IEnumFORMATETC* clone = nullptr;
    ASSERT_EQ(e->Clone(&clone), S_OK);
    // The clone starts where its model stands, at 1 of 2. Fetching fewer entries than asked is
    // S_OK as long as there is one, with the number in n; S_FALSE comes when none is left.
    EXPECT_EQ(clone->Next(3, got, &n), S_OK);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(got[0].cfFormat, CF_PRIVATEFIRST + 9);
    EXPECT_EQ(clone->Next(1, got, &n), S_FALSE);
    e->Reset();
    EXPECT_EQ(e->Next(1, got, nullptr), S_OK);
    EXPECT_EQ(got[0].cfFormat, f);
    clone->Release();
    e->Release();

    EXPECT_EQ(hooks->releasedCalls, 0);
    void* address = data;
    data->Release();
    EXPECT_EQ(hooks->releasedCalls, 1);
    EXPECT_EQ(hooks->releasedData, address);
    // An object that never held data does not call `released`.
    createDataObject(hooks)->Release();
    EXPECT_EQ(hooks->releasedCalls, 1);
}

TEST_F(OleTest, PasteIntoTheSameWindowIsALocalCopy)
{
    ASSERT_TRUE(copyToClipboard(a, hooks));
    EXPECT_EQ(hooks->completeCalls, 1);
    ASSERT_TRUE(pasteFromClipboard(a, hooks));
    // A clipboard paste has no mouse position, so the hook gets (-1, -1).
    EXPECT_EQ(hooks->pastedAt, Point(-1, -1));
    EXPECT_TRUE(hooks->localAtPaste);
    ASSERT_TRUE(pasteFromClipboard(b, hooks));
    EXPECT_FALSE(hooks->localAtPaste);
    EXPECT_EQ(hooks->pastes, 2);

    // Nothing to copy: the clipboard stays empty.
    hooks->fills = false;
    LogCapture log;
    // The failed copy also leaves nothing of the earlier one behind: the paste into b, which
    // worked above, now finds nothing to accept.
    EXPECT_FALSE(copyToClipboard(a, hooks));
    EXPECT_TRUE(log.contains("nothing to copy!"));
    EXPECT_FALSE(pasteFromClipboard(b, hooks));
}

// Another process of the program copies; pasting here is never local, and
// the source it recorded is its own window.
TEST_F(OleTest, PasteOfAnotherProcessCopyIsNotLocal)
{
    HelperRun run = runHelper("clipboard");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    size_t at = run.output.find("source ");
    ASSERT_NE(at, std::string::npos) << run.output;
    uint32_t theirs = uint32_t(strtoul(run.output.c_str() + at + 7, nullptr, 10));

    struct Probe : Hooks {
        uint32_t source = 0;
        bool paste(IBase* target, IDataObject* data, Point const& p) override
        {
            getData(data, sourceFormat(), &source, sizeof source);
            return Hooks::paste(target, data, p);
        }
    };
    Reference<Probe> probe = new Probe;
    ASSERT_TRUE(pasteFromClipboard(a, probe));
    EXPECT_EQ(probe->source, theirs);
    EXPECT_NE(probe->source, uint32_t(reinterpret_cast<uintptr_t>(a->getHandle())));
    EXPECT_FALSE(probe->localAtPaste);
}

TEST_F(OleTest, DropTargetFollowsTheDrag)
{
    IDataObject* data = createDataObject(hooks);
    ASSERT_TRUE(hooks->fill(a, data));
    addSource(data, a);
    IDropTarget* target = createDropTarget(b, hooks);
    Point origin = b->toScreen(Point(0, 0));
    POINTL at = {origin.x + 10, origin.y + 20};
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    // Answers of canPaste and the effects they turn into: 1 copies, 2 moves, 3 refuses, and an
    // unlisted one such as 9 copies.
    struct {
        int answer;
        DWORD effect;
    } const effects[] = {
        {1, DROPEFFECT_COPY}, {2, DROPEFFECT_MOVE}, {3, DROPEFFECT_NONE}, {9, DROPEFFECT_COPY}};
    for (auto const& c : effects) {
        // The variable effect carries over from the case before, so the last case goes in with
        // DROPEFFECT_NONE and must still come out as a copy: the hook's answer decides.
        hooks->effect = c.answer;
        EXPECT_EQ(target->DragEnter(data, MK_LBUTTON, at, &effect), S_OK);
        EXPECT_EQ(effect, c.effect) << c.answer;
        EXPECT_EQ(target->DragOver(MK_LBUTTON, at, &effect), S_OK);
        EXPECT_EQ(effect, c.effect) << c.answer;
        EXPECT_EQ(target->DragLeave(), S_OK);
    }
    EXPECT_EQ(hooks->leaves, 4);
    // Leaving wrote 0 as the target: not a local copy any more.
    uint32_t value = 1;
    EXPECT_TRUE(getData(data, targetFormat(), &value, sizeof value));
    EXPECT_EQ(value, 0u);

    hooks->effect = 1;
    target->DragEnter(data, MK_LBUTTON, at, &effect);
    EXPECT_EQ(target->Drop(data, 0, at, &effect), S_OK);
    EXPECT_EQ(hooks->pastedAt, Point(10, 20));  // client coordinates of the target
    EXPECT_FALSE(hooks->localAtPaste);

    // Dropped back into the window it came from.
    IDropTarget* self = createDropTarget(a, hooks);
    Point aOrigin = a->toScreen(Point(0, 0));
    POINTL inA = {aOrigin.x + 5, aOrigin.y + 5};
    self->DragEnter(data, MK_LBUTTON, inA, &effect);
    self->Drop(data, 0, inA, &effect);
    EXPECT_TRUE(hooks->localAtPaste);
    self->Release();
    target->Release();
    data->Release();
}

TEST_F(OleTest, DropSourceEndsTheDrag)
{
    IDataObject* data = createDataObject(hooks);
    IDropSource* source = createDropSource(hooks, data);
    // Escape ends the drag even while the left button is held, and so does a second button; with
    // the left one alone it goes on.
    EXPECT_EQ(source->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON | MK_RBUTTON), DRAGDROP_S_CANCEL);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
    // Released where nothing accepts: a drop that the target turns into a leave.
    EXPECT_EQ(source->GiveFeedback(DROPEFFECT_NONE), DRAGDROP_S_USEDEFAULTCURSORS);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
    // The release was judged by the effect last passed to GiveFeedback; with DROPEFFECT_NONE there
    // is no transfer to confirm, so `complete` is not asked.
    EXPECT_EQ(hooks->completeCalls, 0);
    // Over a target that accepts, `complete` decides.
    source->GiveFeedback(DROPEFFECT_COPY);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
    hooks->completes = false;
    EXPECT_EQ(source->QueryContinueDrag(FALSE, 0), DRAGDROP_S_CANCEL);
    EXPECT_EQ(hooks->completeCalls, 2);
    source->Release();
    data->Release();
}

TEST_F(OleTest, RegisteringNeedsAWindow)
{
    EXPECT_TRUE(registerDropTarget(b, hooks));
    EXPECT_EQ(unregisterDropTarget(b), S_OK);
    // Hooks is an IBase without a window, so there is nothing to register and the call must fail
    // and log.
    Reference<IBase> plain = new Hooks;
    LogCapture log;
    EXPECT_FALSE(registerDropTarget(plain, hooks));
    EXPECT_TRUE(log.contains("TARGET IS NOT A WINDOW!"));
}

}  // namespace
