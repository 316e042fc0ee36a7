/*
 * Runs createActiveXControl against an OLE control living in the test process, so that both sides
 * of the activation can be checked. The fixture registers a class factory under the test's own
 * class id, and each creation hands out the fixture's single Control. That object records what it
 * is given, such as the site and the parent window, and the tests compare the records with what
 * the call returned. Reference counts free neither the control nor the factory: the fixture owns
 * both, and its teardown revokes the class and drops the recorded site before OLE is shut down.
 */
#include "qaw/ole/activex.h"

#include "qaw/widget/statusbar.h"
#include "tests/qaw/widget_fixture.h"
#include "tests/support/log_capture.h"

namespace {

// A tiny in-process control of our own: it asks its site for the frame, shows
// a status text, and makes a static window under the parent it is given.
struct Control : IOleObject, IOleInPlaceObject {
    ULONG count = 1;
    // When false, QueryInterface denies IOleInPlaceObject, which makes the control one that can't
    // be activated in place.
    bool withInPlace = true;
    // Reported by GetMiscStatus. The default flag asks the container to set the client site before
    // anything else; a test clears it to see the other order.
    DWORD misc = OLEMISC_SETCLIENTSITEFIRST;
    // Holds a counted reference, taken in SetClientSite. Whoever clears it by hand must release it
    // first, as the fixture's teardown releases whatever is still here.
    IOleClientSite* site = nullptr;
    HWND window = nullptr;
    HWND parentGiven = nullptr;
    bool siteFirst = false;

    // The control has two IUnknown bases, one through each interface. IUnknown is always answered
    // through IOleObject, because COM takes that pointer as the object's identity and it must be
    // the same on every query.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        *out = nullptr;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IOleObject))
            *out = static_cast<IOleObject*>(this);
        else if (withInPlace && IsEqualGUID(riid, IID_IOleInPlaceObject))
            *out = static_cast<IOleInPlaceObject*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count; }
    ULONG STDMETHODCALLTYPE Release() override { return --count; }  // lives in the test

    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* s) override
    {
        // Judged anew on each call: true as long as DoVerb hasn't made the window yet.
        siteFirst = !window;
        // The new site is referenced before the old one is released, so setting the same site
        // again can't drop its last reference in between. Null just clears the field.
        if (s)
            s->AddRef();
        if (site)
            site->Release();
        site = s;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Close(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
    // Treats any verb as activation. It works with the site passed in, not the stored one, so it
    // also runs when SetClientSite was never called. The status text is sent only if the site
    // offers IOleInPlaceSite and hands back a frame; the window is made in either case.
    HRESULT STDMETHODCALLTYPE DoVerb(LONG, LPMSG, IOleClientSite* s, LONG, HWND parent, LPCRECT) override
    {
        parentGiven = parent;
        IOleInPlaceSite* inPlace = nullptr;
        if (SUCCEEDED(s->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace)))) {
            IOleInPlaceFrame* frame = nullptr;
            IOleInPlaceUIWindow* document = nullptr;
            RECT a, b;
            // OLE expects the caller to fill in the structure's size; the remaining fields start
            // as zero.
            OLEINPLACEFRAMEINFO info = {sizeof info};
            if (inPlace->GetWindowContext(&frame, &document, &a, &b, &info) == S_OK && frame) {
                frame->SetStatusText(L"Ready \x263A");
                frame->Release();
            }
            inPlace->Release();
        }
        window = CreateWindowExA(
            0, "STATIC", "control", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD* status) override
    {
        *status = misc;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // Fails until DoVerb has created the window, so a caller has to activate the control before
    // asking for it.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* out) override
    {
        *out = window;
        return window ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UIDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT, LPCRECT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override { return E_NOTIMPL; }
};

// Hands out the one Control it points to, without owning it. The reference counts are constants,
// since the fixture decides how long the factory lives.
struct Factory : IClassFactory {
    Control* control;
    explicit Factory(Control* c) : control(c) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IClassFactory)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override
    {
        // No new object is made: QueryInterface picks the interface and counts the reference. Two
        // creations in one test therefore share the same recorded state.
        return outer ? CLASS_E_NOAGGREGATION : control->QueryInterface(riid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// {6B1E2F3A-0C4D-4E5F-8A9B-1C2D3E4F5A6B}: our own test class.
GUID const kTestControl = {0x6b1e2f3a, 0x0c4d, 0x4e5f, {0x8a, 0x9b, 0x1c, 0x2d, 0x3e, 0x4f, 0x5a, 0x6b}};

// Keeps each text in order instead of passing it on to the status bar, so a test can check both
// the wording and the number of calls.
struct RecordingStatusText : IStatusText {
    RecordingStatusText() : IStatusText(createStatusBar(), 1) {}
    void setText(string const& text) override { texts.push_back(text); }
    vector<string> texts;
};

struct ActiveXTest : WidgetTest {
    Control control;
    Factory factory {&control};
    // Identifies the class registration; TearDown needs it to revoke the factory.
    DWORD cookie = 0;
    Reference<ChildCanvas> host = new ChildCanvas;

    void SetUp() override
    {
        // OLE must be up before the class is registered. SUCCEEDED also accepts S_FALSE, the
        // answer when it was already initialized on this thread, which needs its matching
        // OleUninitialize just the same.
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        WidgetTest::SetUp();
        // Qualified because the member named host hides the base class function.
        WidgetTest::host(host, Rect(0, 0, 100, 100));
        // Registering in the running process lets COM find the class without a registry entry.
        // Multiple use keeps it available after the first creation, which the failure test relies
        // on.
        ASSERT_EQ(
            CoRegisterClassObject(kTestControl, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
    }
    void TearDown() override
    {
        // Revoked first, so that nothing can reach the factory while the rest is taken apart.
        CoRevokeClassObject(cookie);
        if (control.site)
            control.site->Release();
        if (control.window)
            DestroyWindow(control.window);
        WidgetTest::TearDown();
        OleUninitialize();
    }
};

TEST_F(ActiveXTest, ControlIsActivatedInPlaceWithOurSite)
{
    Reference<RecordingStatusText> status = new RecordingStatusText;
    IUnknown* got = nullptr;
    HWND hwnd = createActiveXControl(host, kTestControl, &got, status);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(hwnd, control.window);
    // The cast goes through IOleObject because a direct one to IUnknown would be ambiguous; it is
    // also the pointer QueryInterface gives for IUnknown.
    EXPECT_EQ(got, static_cast<IUnknown*>(static_cast<IOleObject*>(&control)));
    EXPECT_TRUE(control.siteFirst);
    // No main window: the host is the parent of the activation.
    EXPECT_EQ(control.parentGiven, host->getHandle());
    // The low 8 bits of each character reach the status text.
    ASSERT_EQ(status->texts.size(), 1u);
    // The smiley U+263A keeps only 0x3A, a colon.
    EXPECT_EQ(status->texts[0], string("Ready \x3A"));

    // The site answers as a client site and in-place site, not as a frame.
    IOleClientSite* site = control.site;
    ASSERT_NE(site, nullptr);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(site->QueryInterface(IID_IOleInPlaceFrame, reinterpret_cast<void**>(&unknown)), E_NOINTERFACE);
    IOleInPlaceSite* inPlace = nullptr;
    ASSERT_EQ(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace)), S_OK);
    HWND window = nullptr;
    EXPECT_EQ(inPlace->GetWindow(&window), S_OK);
    EXPECT_EQ(window, host->getHandle());
    SIZE none = {};
    EXPECT_EQ(inPlace->Scroll(none), S_FALSE);
    EXPECT_EQ(site->SaveObject(), E_FAIL);
    // Pairs with the successful query above. The site pointer itself is borrowed from the control
    // and is released in teardown.
    inPlace->Release();
    if (got)
        got->Release();
}

TEST_F(ActiveXTest, FailuresAnswerNullAndLeaveTheOutParameter)
{
    // A marker that is compared but never dereferenced: if it is still there after the call, the
    // out parameter was not written.
    IUnknown* got = reinterpret_cast<IUnknown*>(1);
    LogCapture log;
    control.withInPlace = false;
    EXPECT_EQ(createActiveXControl(host, kTestControl, &got, nullptr), nullptr);
    EXPECT_TRUE(log.contains("no IOleInPlaceObject"));
    EXPECT_EQ(got, reinterpret_cast<IUnknown*>(1));
    // Without OLEMISC_SETCLIENTSITEFIRST the site is not set before the verb.
    control.withInPlace = true;
    control.misc = 0;
    // The failed attempt may have left a site behind. It is released and cleared so that the null
    // check below speaks only for the second attempt, and so that teardown doesn't release it
    // again.
    if (control.site)
        control.site->Release();
    control.site = nullptr;
    // Both the out parameter and the status text may be null.
    ASSERT_NE(createActiveXControl(host, kTestControl, nullptr, nullptr), nullptr);
    EXPECT_EQ(control.site, nullptr);
    // An unknown class makes nothing.
    GUID unknown = kTestControl;
    // Flipping the lowest bit gives an id that differs from the registered one only in its first
    // field, 0x6b1e2f3b instead of 0x6b1e2f3a.
    unknown.Data1 ^= 1;
    EXPECT_EQ(createActiveXControl(host, unknown, &got, nullptr), nullptr);
}

}  // namespace
