/*
 * Creates a COM control, activates it in place and hands back its native window.
 * createActiveXControl makes the object, builds a Site on the host window, runs the UI-activate
 * verb and then asks the object's IOleInPlaceObject for the window. During these calls the control
 * can call back into Site, which gives it the host window and the frame and passes its status
 * texts on. Site counts its own references from 1: the creating function holds the first and drops
 * it at the end, so after that only references taken by the control keep the site alive.
 */
#include "qaw/ole/activex.h"

#include "core/stream.h"
#include "core/string.h"
#include "qaw/ole/ole.h"
#include "qaw/widget/statusbar.h"
#include "qaw/window/loop.h"
#include "qaw/window/window.h"

namespace {

// The client site, in-place site and in-place frame of one control, in one object.
class Site final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame {
public:
    Site(IWindow* host, IStatusText* statusText) : host(host), statusText(statusText) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // Site has several IUnknown bases, so each answer needs an explicit cast to pick one.
        // IUnknown is answered through IOleClientSite every time, because COM compares objects by
        // that pointer. The frame interface is not answered here; a control gets it from
        // GetWindowContext.
        if (IsEqualGUID(riid, IID_IOleInPlaceSite))
            *out = static_cast<IOleInPlaceSite*>(this);
        else if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IOleClientSite))
            *out = static_cast<IOleClientSite*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG n = --count;
        if (!n)
            delete this;
        return n;
    }

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (of both the in-place site and the frame)
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* out) override
    {
        if (!out)
            return E_POINTER;
        *out = host && host->isRealized() ? host->getHandle() : nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    // Activation and deactivation are accepted without any action, since the site keeps no record
    // of the control's state.
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
        LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO info) override
    {
        // The frame is this same object, so the control receives a counted reference that it must
        // release. A null document tells it that the document window and the frame window are one.
        if (frame) {
            *frame = this;
            AddRef();
        }
        if (document)
            *document = nullptr;
        // Both rectangles are empty, like the one given to DoVerb, so the control learns no size
        // from its site.
        if (position)
            *position = RECT {};
        if (clip)
            *clip = RECT {};
        if (info) {
            // The caller fills in cb before the call, so it is saved across the clearing of the
            // other fields.
            UINT size = info->cb;
            *info = OLEINPLACEFRAMEINFO {};
            info->cb = size;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceUIWindow and IOleInPlaceFrame
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR text) override
    {
        if (statusText) {
            // The low 8 bits of each character, bounded: the text comes from the control.
            string s;
            // A character above 255 loses its high byte: 0x20AC becomes 0xAC. A null text ends the
            // loop at once, which sets the status to an empty string.
            for (size_t i = 0; text && text[i] && i < 4096; ++i)
                s += char(text[i] & 0xFF);
            statusText->setText(s);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return E_NOTIMPL; }

private:
    Reference<IWindow> host;
    Reference<IStatusText> statusText;
    ULONG count = 1;
};

}  // namespace

HWND createActiveXControl(IWindow* host, GUID const& classId, IUnknown** control, IStatusText* statusText)
{
    IUnknown* object = createCOMObject(classId, IID_IUnknown);
    if (!object)
        return nullptr;
    if (!host) {
        // From here on this function owns one reference to the object, so every early return has
        // to release it.
        object->Release();
        return nullptr;
    }
    IOleObject* ole = nullptr;
    if (FAILED(object->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole))) || !ole) {
        logStream << "no IOleObject" << endl;
        object->Release();
        return nullptr;
    }
    Site* site = new Site(host, statusText);
    DWORD status = 0;
    // Some controls need their site before anything else is done with them and say so with this
    // status bit. For the others, the site is passed only as an argument of DoVerb.
    if (SUCCEEDED(ole->GetMiscStatus(DVASPECT_CONTENT, &status)) && (status & OLEMISC_SETCLIENTSITEFIRST))
        ole->SetClientSite(site);
    // The main window is the parent of the in-place activation; without one,
    // the host itself.
    IWindow* main = getMainWindow();
    IWindow* parent = main && main->isRealized() ? main : host;
    RECT none = {};
    ole->DoVerb(
        OLEIVERB_UIACTIVATE, nullptr, site, 0, parent->isRealized() ? parent->getHandle() : nullptr, &none);
    // Whether the activation worked is judged by the window: without an in-place object or a
    // handle from it, hwnd stays null and the function fails.
    HWND hwnd = nullptr;
    IOleInPlaceObject* inPlace = nullptr;
    if (FAILED(object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace))) ||
        !inPlace) {
        logStream << "no IOleInPlaceObject" << endl;
    } else if (FAILED(inPlace->GetWindow(&hwnd))) {
        logStream << "GetWindow failed" << endl;
        // A failed call may have written to hwnd, and the code below takes a non-null value for
        // success.
        hwnd = nullptr;
    }
    if (inPlace)
        inPlace->Release();
    // Drops the creator's reference. A control that kept the site has added its own.
    site->Release();
    ole->Release();
    // The reference from createCOMObject passes to the caller only together with a window. If the
    // caller wants no object, it is released here and the window is still returned.
    if (hwnd && control)
        *control = object;
    else
        object->Release();
    return hwnd;
}
