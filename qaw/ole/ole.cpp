/*
 * Moves data by OLE, through the clipboard and by drag and drop. The copying side fills a
 * DataObject through ICopyHooks and gives it to OleSetClipboard or to DoDragDrop, where a
 * DropSource decides when the drag ends. The pasting side asks IPasteHooks whether the data fits
 * and then to paste it, from pasteFromClipboard or from a DropTarget registered for a window. Both
 * sides store a window handle in the data object for isLocalCopy to compare, with refusedTarget
 * standing in when the object takes none. The COM objects defined here start with one reference,
 * which belongs to their creator.
 */
#include "qaw/ole/ole.h"

#include <shlobj.h>
#include <string.h>

#include "core/listener.h"
#include "core/stream.h"
#include "core/timer.h"
#include "core/vector.h"
#include "qaw/gdi/dc.h"
#include "qaw/window/window.h"

namespace {

const unsigned kAllocFlags = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE;

unsigned registered(char const* name, unsigned& cache)
{
    // Zero means not registered yet. As RegisterClipboardFormatA also gives 0 on failure, a failed
    // registration is tried again at the next call.
    if (!cache)
        cache = RegisterClipboardFormatA(name);
    return cache;
}

FORMATETC formatOf(unsigned format)
{
    FORMATETC f = {};
    f.cfFormat = static_cast<CLIPFORMAT>(format);
    f.ptd = nullptr;
    f.dwAspect = DVASPECT_CONTENT;
    // An index of -1 asks for the whole content. sameFormat compares this field, so data stored
    // under another index is not found by a request made here.
    f.lindex = -1;
    f.tymed = TYMED_HGLOBAL;
    return f;
}

// A copy of a medium, or false when it cannot be copied.
bool copyMedium(STGMEDIUM& to, STGMEDIUM const& from)
{
    to = from;
    // A plain global block gets a real copy, because each holder will free its own. If a release
    // object is set, the handle itself is shared and that object is counted below.
    if (from.tymed == TYMED_HGLOBAL && !from.pUnkForRelease) {
        SIZE_T n = GlobalSize(from.hGlobal);
        HGLOBAL block = GlobalAlloc(kAllocFlags, n);
        if (!block)
            return false;
        void const* src = GlobalLock(from.hGlobal);
        void* dst = GlobalLock(block);
        if (src && dst && n)
            memcpy(dst, src, n);
        if (src)
            GlobalUnlock(from.hGlobal);
        GlobalUnlock(block);
        to.hGlobal = block;
        return true;
    }
    // Streams and storages are shared, not copied. Their pointers lie in one union and both
    // interfaces begin with IUnknown, so AddRef through pstm serves either kind.
    if (from.tymed == TYMED_ISTREAM || from.tymed == TYMED_ISTORAGE) {
        if (from.pstm)
            from.pstm->AddRef();
    } else if (!from.pUnkForRelease) {
        // Any other kind can be shared only if a release object counts its users. A bare bitmap
        // handle, for instance, would be freed once by each holder.
        return false;
    }
    if (from.pUnkForRelease)
        from.pUnkForRelease->AddRef();
    return true;
}

// One COM interface implemented by a heap object: its own IID answered,
// counted from 1, deleted at 0.
template <class Interface, IID const& Own> class ComObject : public Interface {
public:
    virtual ~ComObject() {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        return queryInterface(riid, out, Own, this);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG n = --count;
        // The destructor is virtual, so this also runs the destructor of the derived class.
        if (!n)
            delete this;
        return n;
    }

private:
    ULONG count = 1;
};

class DataObject;

// Walks the live entries of a DataObject, not a snapshot: formats added during the walk are still
// reached. It holds a reference to the data object, so it may outlive the other users of it. The
// members that need the full DataObject type are defined after that class.
class FormatEnumerator : public ComObject<IEnumFORMATETC, IID_IEnumFORMATETC> {
public:
    FormatEnumerator(DataObject* data, ULONG position);
    ~FormatEnumerator();
    HRESULT STDMETHODCALLTYPE Next(ULONG n, FORMATETC* out, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG n) override;
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        position = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** out) override
    {
        if (!out)
            return E_POINTER;
        *out = new FormatEnumerator(data, position);
        return S_OK;
    }

private:
    DataObject* data;
    ULONG position;
};

// A data object that keeps what SetData gives it, with at most one entry for each combination of
// clipboard format, aspect and index. It owns the stored media and gives out copies or counted
// shares of them.
class DataObject : public ComObject<IDataObject, IID_IDataObject> {
public:
    struct Entry {
        FORMATETC format;
        STGMEDIUM medium;
    };

    explicit DataObject(ICopyHooks* hooks) : hooks(hooks) {}
    ~DataObject()
    {
        for (Entry& e : entries)
            ReleaseStgMedium(&e.medium);
        // The hook hears only of objects that had something stored: a drag whose fill fails before
        // storing anything ends without this call. The media are already released and the count is
        // 0, so the pointer serves to tell which object went, not to read data from it.
        if (!entries.empty() && hooks)
            hooks->released(this);
    }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!format || !medium)
            return E_INVALIDARG;
        Entry* e = nullptr;
        HRESULT hr = find(*format, &e);
        if (hr != S_OK)
            return hr;
        // The caller gets a medium of its own to release, and the stored one stays valid for
        // further requests.
        return copyMedium(*medium, e->medium) ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override
    {
        return format ? find(*format, nullptr) : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override
    {
        if (!format || !medium)
            return E_INVALIDARG;
        STGMEDIUM stored;
        // With release set, ownership of the medium moves in here and no copy is made. Otherwise
        // the caller keeps its medium, so one that copyMedium cannot duplicate is refused.
        if (release)
            stored = *medium;
        else if (!copyMedium(stored, *medium))
            return E_NOTIMPL;
        for (Entry& e : entries) {
            // Replacing the medium keeps the list short when the same format is set again and
            // again, as addTarget does while a drag enters and leaves windows.
            if (sameFormat(e.format, *format)) {
                ReleaseStgMedium(&e.medium);
                e.medium = stored;
                return S_OK;
            }
        }
        Entry e;
        e.format = *format;
        e.format.ptd = nullptr;  // the target device is not compared, nor kept
        e.medium = stored;
        entries.push_back(e);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override
    {
        if (!out)
            return E_POINTER;
        if (direction != DATADIR_GET)
            return E_NOTIMPL;
        *out = new FormatEnumerator(this, 0);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

    vector<Entry> entries;

private:
    static bool sameFormat(FORMATETC const& a, FORMATETC const& b)
    {
        return a.cfFormat == b.cfFormat && a.dwAspect == b.dwAspect && a.lindex == b.lindex;
    }
    HRESULT find(FORMATETC const& format, Entry** out)
    {
        for (Entry& e : entries) {
            if (!sameFormat(e.format, format))
                continue;
            // tymed is a set of bits, so one shared kind is enough: a request for global memory or
            // stream (1 | 4 = 5) matches a stored global block (1).
            if (!(e.medium.tymed & format.tymed))
                return DV_E_TYMED;
            if (out)
                *out = &e;
            return S_OK;
        }
        return E_NOTIMPL;
    }

    Reference<ICopyHooks> hooks;
};

FormatEnumerator::FormatEnumerator(DataObject* data, ULONG position) : data(data), position(position)
{
    data->AddRef();
}

FormatEnumerator::~FormatEnumerator() { data->Release(); }

HRESULT FormatEnumerator::Next(ULONG n, FORMATETC* out, ULONG* fetched)
{
    ULONG size = static_cast<ULONG>(data->entries.size());
    // With two or more slots the caller must pass fetched, since it could not tell otherwise how
    // many were filled.
    if (n == 0 || position >= size || (n >= 2 && !fetched) || !out)
        return S_FALSE;
    // Limits the count to what is left: with 5 entries, position 3 and n = 4, k is 2. Subtracting
    // avoids the overflow that position + n could have for a huge n.
    ULONG k = size - position < n ? size - position : n;
    for (ULONG i = 0; i < k; ++i)
        out[i] = data->entries[position + i].format;
    position += k;
    if (fetched)
        *fetched = k;
    return S_OK;
}

HRESULT FormatEnumerator::Skip(ULONG n)
{
    ULONG size = static_cast<ULONG>(data->entries.size());
    // The difference cannot wrap below zero, because entries never shrink and position never
    // passes their number. A skip that is too long leaves the position where it was.
    if (size - position < n)
        return S_FALSE;
    position += n;
    return S_OK;
}

HWND handleOf(IBase* object)
{
    // Gives null for a null object, for one that is not a window and for a window not yet
    // realized. The handle is then stored as 0, which isLocalCopy takes for no window.
    IWindow* w = object ? static_cast<IWindow*>(object->cast(iid::Window)) : nullptr;
    return w && w->isRealized() ? w->getHandle() : nullptr;
}

// Window handles travel as 4 bytes, as other instances (and 32-bit builds)
// write them: handles are 32-bit values on every Windows.
void storeHandle(IDataObject* data, unsigned format, IBase* object)
{
    uint32_t value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handleOf(object)));
    setData(data, format, &value, sizeof value);
}

void setDword(IDataObject* data, unsigned format, uint32_t value)
{
    setData(data, format, &value, sizeof value);
}

// The clipboard's own data object (what OleGetClipboard gives) may refuse
// SetData; the target of a paste into it is then kept here for the paste.
struct {
    // Only compared, never dereferenced, and no reference is held. It must therefore be cleared
    // when the paste is over, or a new object at the same address would match it.
    IDataObject* data;
    uint32_t target;
} refusedTarget = {nullptr, 0};

HRESULT storeBlock(IDataObject* data, unsigned format, void const* bytes, unsigned size)
{
    HGLOBAL block = GlobalAlloc(kAllocFlags, size);
    if (!block)
        return E_OUTOFMEMORY;
    if (size) {
        void* p = GlobalLock(block);
        if (!p) {
            GlobalFree(block);
            return E_OUTOFMEMORY;
        }
        memcpy(p, bytes, size);
        GlobalUnlock(block);
    }
    FORMATETC f = formatOf(format);
    STGMEDIUM m = {};
    m.tymed = TYMED_HGLOBAL;
    m.hGlobal = block;
    m.pUnkForRelease = nullptr;
    // TRUE hands the block to the data object, which then has to free it. After a failure it still
    // belongs to this function.
    HRESULT hr = data->SetData(&f, &m, TRUE);
    if (FAILED(hr))
        GlobalFree(block);
    return hr;
}

class DropSource : public ComObject<IDropSource, IID_IDropSource> {
public:
    DropSource(ICopyHooks* hooks, IDataObject* data) : hooks(hooks), data(data) {}
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override
    {
        // The checks run in order: Escape or the right button cancels, a left button still down
        // continues the drag, and only its release reaches the lines below.
        if (escape || (keys & MK_RBUTTON))
            return DRAGDROP_S_CANCEL;
        if (keys & MK_LBUTTON)
            return S_OK;
        // Without a willing target the drag ends here, and hooks->complete is not asked.
        if (!accepted)
            return DRAGDROP_S_DROP;
        // Mouse capture and the drag cursor are given up before hooks->complete runs. The hook can
        // still cancel the drop by returning false.
        ReleaseCapture();
        SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));
        return !hooks || hooks->complete(data) ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override
    {
        // QueryContinueDrag is not told the effect, so it is remembered here. Only the low three
        // bits count: effect 1 is accepted, while the scroll flag 0x80000000 alone is not.
        accepted = (effect & 7) != 0;
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }

private:
    Reference<ICopyHooks> hooks;
    // Not counted: doDragging holds its own reference until after it has released the drop source.
    IDataObject* data;
    bool accepted = false;
};

// Passes the drag events of OLE to IPasteHooks, and to the shell's helper that draws the drag
// image. The helper may be null, so each use of it is guarded.
class DropTarget : public ComObject<IDropTarget, IID_IDropTarget> {
public:
    DropTarget(IBase* target, IPasteHooks* hooks)
        : target(target),
          hooks(hooks),
          helper(
              static_cast<IDropTargetHelper*>(createCOMObject(CLSID_DragDropHelper, IID_IDropTargetHelper)))
    {
        window = static_cast<IWindow*>(target->cast(iid::Window));
        hoverListener = newMemberListener(this, &DropTarget::hover);
    }
    ~DropTarget()
    {
        // The listener is bound to this object, so a pending timer must be removed before the
        // object goes.
        stopHover();
        if (helper)
            helper->Release();
    }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* d, DWORD, POINTL pt, DWORD* effect) override
    {
        armHover();
        last = Point(pt.x, pt.y);
        dumpFormats(d);
        data = d;
        // canPaste is asked before the target is stored, in the same order as in
        // pasteFromClipboard. From the following DragOver on, isLocalCopy can compare this target
        // with the source.
        DWORD e = effectFor(d, last);
        addTarget(d, target);
        if (helper && window && window->isRealized()) {
            POINT p = {pt.x, pt.y};
            helper->DragEnter(window->getHandle(), d, &p, e);
        }
        if (effect)
            *effect = e;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL pt, DWORD* effect) override
    {
        armHover();
        last = Point(pt.x, pt.y);
        // data is null outside a DragEnter and its DragLeave or Drop, and then no effect is
        // offered.
        DWORD e = data ? effectFor(data, last) : DROPEFFECT_NONE;
        if (helper) {
            POINT p = {pt.x, pt.y};
            helper->DragOver(&p, e);
        }
        if (effect)
            *effect = e;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        stopHover();
        // The member is cleared before the hook runs, so the object already counts as left.
        // Storing a null target then makes isLocalCopy answer false until another target is
        // entered.
        IDataObject* d = data;
        data = nullptr;
        if (d) {
            hooks->dragLeft(target, d);
            addTarget(d, nullptr);
        }
        if (helper)
            helper->DragLeave();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* d, DWORD, POINTL pt, DWORD* effect) override
    {
        stopHover();
        data = nullptr;
        if (helper) {
            POINT p = {pt.x, pt.y};
            helper->Drop(d, &p, effect ? *effect : DROPEFFECT_NONE);
        }
        return hooks->paste(target, d, local(Point(pt.x, pt.y))) ? S_OK : E_UNEXPECTED;
    }

private:
    Point local(Point const& screen)
    {
        return window && window->isRealized() ? window->fromScreen(screen) : screen;
    }
    DWORD effectFor(IDataObject* d, Point const& screen)
    {
        // Only exactly copy (1) or move (2) passes: 9 & 7 = 1 gives copy, while 3, which is both,
        // gives DROPEFFECT_NONE. pasteFromClipboard is less strict and takes any nonzero answer.
        int e = hooks->canPaste(target, d, local(screen)) & 7;
        return e == 1 || e == 2 ? static_cast<DWORD>(e) : DROPEFFECT_NONE;
    }
    void armHover()
    {
        // Each DragEnter and DragOver starts the wait anew, so hover runs only after a full delay
        // without either.
        stopHover();
        hoverTimer = static_cast<int>(addTimer(100, hoverListener, nullptr, false));
    }
    void stopHover()
    {
        // -1 marks that no timer is pending, so 0 counts as a valid id.
        if (hoverTimer >= 0)
            removeTimerByID(static_cast<unsigned>(hoverTimer));
        hoverTimer = -1;
    }
    // While the cursor rests over the target, the window holding the mouse
    // capture still hears of it (auto-scroll, expanding a node).
    void hover(IEvent*)
    {
        // The timer has fired, so its id is forgotten and stopHover will not remove it again.
        hoverTimer = -1;
        if (HWND capture = GetCapture()) {
            POINT p = {last.x, last.y};
            ScreenToClient(capture, &p);
            // The point is now relative to the capturing window and can be negative outside it.
            // MAKELPARAM keeps 16 bits of each part, so -5 travels as 0xFFFB and the receiver has
            // to read it as signed.
            SendMessageA(capture, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
        }
    }

    Reference<IBase> target;
    Reference<IWindow> window;
    Reference<IPasteHooks> hooks;
    IDropTargetHelper* helper;
    IDataObject* data = nullptr;
    Point last;
    int hoverTimer = -1;
    Reference<EventListener> hoverListener;
};

class DragContext : public IDragContext {
public:
    ~DragContext() override {}
    IDC* createImage(Rect const& bounds, Point const& offset, Color const& colorKey) override
    {
        Reference<IDC> screen(createScreenDC());
        IDC* dc = screen ? createCompatibleDC(screen) : nullptr;
        if (!dc)
            return nullptr;
        // Made from the screen DC, because a new memory DC holds a monochrome bitmap and a bitmap
        // compatible with it would have no colours.
        HBITMAP bitmap = CreateCompatibleBitmap(screen->getHandle(), bounds.width(), bounds.height());
        if (!bitmap)
            return dc;
        SelectObject(dc->getHandle(), bitmap);
        if (image.hbmpDragImage)
            DeleteObject(image.hbmpDragImage);
        image.sizeDragImage.cx = bounds.width();
        image.sizeDragImage.cy = bounds.height();
        image.ptOffset.x = offset.x;
        image.ptOffset.y = offset.y;
        image.hbmpDragImage = bitmap;
        image.crColorKey = colorKey.value;
        dc->offsetWindowOrigin(bounds.left, bounds.top);
        return dc;
    }
    SHDRAGIMAGE image = {};
};

}  // namespace

HRESULT queryInterface(GUID const& asked, void** out, GUID const& own, IUnknown* object)
{
    if (!out)
        return E_POINTER;
    // One pointer can answer both ids, because every ComObject derives from a single interface
    // chain. On success the caller owns the reference added below.
    if (!IsEqualGUID(asked, IID_IUnknown) && !IsEqualGUID(asked, own)) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = object;
    object->AddRef();
    return S_OK;
}

IUnknown* createCOMObject(GUID const& classId, GUID const& interfaceId)
{
    void* out = nullptr;
    if (FAILED(CoCreateInstance(
            classId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, interfaceId, &out)))
        return nullptr;
    // The pointer is really of the interface asked for, which is why callers may cast it down to
    // that type. COM must be initialized on this thread, or the creation fails and null is
    // returned.
    return static_cast<IUnknown*>(out);
}

IDataObject* createDataObject(ICopyHooks* hooks) { return new DataObject(hooks); }

bool setData(IDataObject* data, unsigned format, void const* bytes, unsigned size)
{
    HRESULT hr = storeBlock(data, format, bytes, size);
    if (hr == E_OUTOFMEMORY)
        return false;
    if (FAILED(hr)) {
        logStream << "SetData failed" << endl;
        return false;
    }
    return true;
}

bool hasData(IDataObject* data, unsigned format)
{
    FORMATETC f = formatOf(format);
    return data->QueryGetData(&f) == S_OK;
}

bool getData(IDataObject* data, unsigned format, STGMEDIUM* medium)
{
    FORMATETC f = formatOf(format);
    // After true, the caller must release the medium with ReleaseStgMedium.
    return data->GetData(&f, medium) == S_OK;
}

bool getData(IDataObject* data, unsigned format, void* out, unsigned size)
{
    STGMEDIUM m = {};
    if (!getData(data, format, &m))
        return false;
    // Another process wrote this block: read only what it really holds.
    bool ok = m.tymed == TYMED_HGLOBAL && m.hGlobal && GlobalSize(m.hGlobal) >= size;
    if (ok) {
        void const* p = GlobalLock(m.hGlobal);
        ok = p != nullptr;
        if (ok) {
            memcpy(out, p, size);
            GlobalUnlock(m.hGlobal);
        }
    }
    // Needed whatever the checks found, since GetData succeeded and the medium is ours. When the
    // result is false, out has not been written.
    ReleaseStgMedium(&m);
    return ok;
}

unsigned sourceFormat()
{
    static unsigned f;
    return registered("Korvel DataSource", f);
}

unsigned targetFormat()
{
    static unsigned f;
    return registered("Korvel DataTarget", f);
}

unsigned preferredDropEffectFormat()
{
    static unsigned f;
    return registered("Preferred DropEffect", f);
}

unsigned inShellDragLoopFormat()
{
    static unsigned f;
    return registered("InShellDragLoop", f);
}

void addSource(IDataObject* data, IBase* object) { storeHandle(data, sourceFormat(), object); }
void addTarget(IDataObject* data, IBase* object)
{
    uint32_t value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handleOf(object)));
    if (SUCCEEDED(storeBlock(data, targetFormat(), &value, sizeof value))) {
        // isLocalCopy looks at refusedTarget first, so an older value for this object must not
        // hide the one just stored.
        if (refusedTarget.data == data)
            refusedTarget.data = nullptr;
        return;
    }
    refusedTarget.data = data;
    refusedTarget.target = value;
}

bool isLocalCopy(IDataObject* data)
{
    uint32_t source = 0, target = 0;
    if (!getData(data, sourceFormat(), &source, sizeof source))
        return false;
    if (refusedTarget.data == data)
        target = refusedTarget.target;
    else if (!getData(data, targetFormat(), &target, sizeof target))
        return false;
    // Two zeros do not count as equal: source and target 0x50A2 give true, but 0 and 0, where
    // neither was a realized window, give false.
    return source && target && source == target;
}

void dumpFormats(IDataObject* data)
{
    IEnumFORMATETC* e = nullptr;
    if (!data || data->EnumFormatEtc(DATADIR_GET, &e) != S_OK || !e)
        return;
    FORMATETC f;
    ULONG n = 0;
    // Bounded: a foreign object's enumerator need not end.
    for (int i = 0; i < 256 && e->Next(1, &f, &n) == S_OK && n == 1; ++i) {
        char name[128] = {};
        // Predefined formats have no registered name, so the call fails and the name stays empty:
        // CF_TEXT shows only as number 1.
        GetClipboardFormatNameA(f.cfFormat, name, sizeof name);
        logStream << "clipformat=" << name << " (" << unsigned(f.cfFormat) << "), medium=" << hex
                  << unsigned(f.tymed) << dec << ", lindex=" << int(f.lindex)
                  << ", aspect=" << unsigned(f.dwAspect) << endl;
        // A target device returned by an enumerator is task memory that the caller must free. A
        // DataObject always stores null here.
        if (f.ptd)
            CoTaskMemFree(f.ptd);
    }
    e->Release();
}

bool copyToClipboard(IBase* source, ICopyHooks* hooks)
{
    // The old content goes first, so the clipboard ends up empty if fill finds nothing to copy.
    OleSetClipboard(nullptr);
    IDataObject* data = createDataObject(hooks);
    addSource(data, source);
    bool filled = hooks->fill(source, data);
    if (filled) {
        // A clipboard copy is completed at once. In a drag, DropSource asks for this only when the
        // button is released over a willing target.
        hooks->complete(data);
        setDword(data, preferredDropEffectFormat(), DROPEFFECT_COPY);
        OleSetClipboard(data);
    } else {
        logStream << "nothing to copy!" << endl;
    }
    // The clipboard holds its own reference after OleSetClipboard. If nothing was copied, this
    // release deletes the object.
    data->Release();
    return filled;
}

bool pasteFromClipboard(IBase* target, IPasteHooks* hooks)
{
    IDataObject* data = nullptr;
    if (FAILED(OleGetClipboard(&data)) || !data)
        return false;
    // There is no mouse position for a clipboard paste, and the hooks are given (-1, -1) instead.
    Point none(-1, -1);
    bool ok = false;
    if (hooks->canPaste(target, data, none)) {
        addTarget(data, target);
        ok = hooks->paste(target, data, none);
    }
    // Has to come before the release, after which another data object could get this address and
    // be taken for having the same target.
    if (refusedTarget.data == data)
        refusedTarget.data = nullptr;
    data->Release();
    return ok;
}

bool doDragging(IBase* source, ICopyHooks* hooks, Point const& position)
{
    IDataObject* data = createDataObject(hooks);
    if (!hooks->fill(source, data)) {
        data->Release();
        return false;
    }
    IDropSource* dropSource = createDropSource(hooks, data);
    setDword(data, preferredDropEffectFormat(), DROPEFFECT_COPY | DROPEFFECT_MOVE);
    setDword(data, inShellDragLoopFormat(), 1);
    addSource(data, source);
    Reference<DragContext> context = new DragContext;
    IWindow* window = static_cast<IWindow*>(source ? source->cast(iid::Window) : nullptr);
    if (auto* helper =
            static_cast<IDragSourceHelper*>(createCOMObject(CLSID_DragDropHelper, IID_IDragSourceHelper))) {
        if (window && window->createDragImage(context, position)) {
            // On success the helper owns the bitmap; on failure it is still ours to delete. The
            // handle is cleared in both cases, so that the context never frees it again. The
            // helper stores its own formats in the data object, so this must precede DoDragDrop.
            if (FAILED(helper->InitializeFromBitmap(&context->image, data)) && context->image.hbmpDragImage)
                DeleteObject(context->image.hbmpDragImage);
            context->image.hbmpDragImage = nullptr;
        }
        helper->Release();
    }
    DWORD effect = DROPEFFECT_NONE;
    HRESULT hr = DoDragDrop(data, dropSource, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
    dropSource->Release();
    data->Release();
    return hr == DRAGDROP_S_DROP;
}

IDropSource* createDropSource(ICopyHooks* hooks, IDataObject* data) { return new DropSource(hooks, data); }

IDropTarget* createDropTarget(IBase* target, IPasteHooks* hooks) { return new DropTarget(target, hooks); }

bool registerDropTarget(IBase* target, IPasteHooks* hooks)
{
    HWND hwnd = handleOf(target);
    if (!hwnd)
        logStream << "TARGET IS NOT A WINDOW!" << endl;
    IDropTarget* dropTarget = createDropTarget(target, hooks);
    bool ok = SUCCEEDED(RegisterDragDrop(hwnd, dropTarget));
    // After a successful registration OLE holds its own reference, which RevokeDragDrop gives
    // back. After a failure this release deletes the drop target.
    dropTarget->Release();
    return ok;
}

HRESULT unregisterDropTarget(IBase* target)
{
    // The handle is looked up anew, so this has to be called while the window is still realized.
    HWND hwnd = handleOf(target);
    if (!hwnd)
        logStream << "TARGET IS NOT A WINDOW!" << endl;
    return RevokeDragDrop(hwnd);
}
