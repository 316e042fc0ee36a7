// Fonts, brushes, pens and bitmaps.
#include "qaw/gdi/resources.h"

#include "core/stream.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"

namespace {

// lfHeight for a size kept at 96 DPI.
LONG heightAt(int size, int dpi) { return -static_cast<LONG>(static_cast<long long>(size) * dpi / 96); }

}  // namespace

// size is kept at 96 DPI and dpi is the one the handle was made for; a difference from the current
// DPI makes getHandle() build the font anew.
struct FontPrivate {
    HFONT handle;
    int size;
    int dpi;
};

IFont::IFont(HFONT handle, int size, int dpi) : d(new FontPrivate {handle, size, dpi}) {}

IFont::~IFont()
{
    logStream << "WARNING: deleting font h=" << static_cast<void*>(d->handle) << endl;
    if (d->handle)
        DeleteObject(d->handle);
    delete d;
}

// The handle is borrowed and lasts until a call after a DPI change replaces it, so callers should
// ask again rather than keep it.
HFONT IFont::getHandle()
{
    if (!d->handle)
        return nullptr;
    int dpi = getDpi();
    if (dpi != d->dpi) {
        logStream << "rescale font " << d->dpi << " to " << dpi << endl;
        LOGFONTW lf;
        ZeroMemory(&lf, sizeof lf);
        // The description has to be read before the old handle is deleted.
        GetObjectW(d->handle, sizeof lf, &lf);
        if (!DeleteObject(d->handle))
            logStream << "font delete failed" << endl;
        // Computed from the 96-DPI size, not from the old height, so rounding does not add up:
        // size 11 is -16 at 144 DPI and -11 again at 96, where rescaling the 16 would give 10.
        lf.lfHeight = heightAt(d->size, dpi);
        d->handle = CreateFontIndirectW(&lf);
        d->dpi = dpi;
    }
    return d->handle;
}

int IFont::getSize() { return d->size; }

// Compares the sizes of a wide and a narrow letter, measured in this font. Without a screen DC the
// answer is false.
bool IFont::isFixedPitch()
{
    Reference<IDC> dc(createScreenDC());
    if (!dc)
        return false;
    dc->selectFont(this);
    return dc->getTextSize(string("W")) == dc->getTextSize(string("i"));
}

IBrush::~IBrush()
{
    if (handle)
        DeleteObject(handle);
}

IPen::~IPen()
{
    if (handle)
        DeleteObject(handle);
}

IBitmap::~IBitmap()
{
    if (handle)
        DeleteObject(handle);
}

// Ownership passes to the caller, who must delete the handle. The destructor then finds null, and
// a second call returns null.
HBITMAP IBitmap::detach()
{
    HBITMAP h = handle;
    handle = nullptr;
    return h;
}

IFont* createFont(HFONT handle, int size)
{
    // The raw value: a font wrapped before the DPI is known re-creates itself
    // on first use.
    return new IFont(handle, size, peekDpi());
}

// The font is made for the DPI that is recorded with it, so getHandle() leaves it alone until the
// DPI changes. With no face name given, GDI chooses a face by character set, pitch and family.
IFont* createFont(int size, bool bold, bool italic, bool fixedPitch, int charSet)
{
    int dpi = initDpi();
    HFONT h = CreateFontA(heightAt(size, dpi), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, FALSE, FALSE,
        static_cast<DWORD>(charSet), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DRAFT_QUALITY,
        FF_MODERN | (fixedPitch ? FIXED_PITCH : VARIABLE_PITCH), nullptr);
    if (!h) {
        logStream << "CreateFont failed error=" << static_cast<unsigned>(GetLastError()) << endl;
        return nullptr;
    }
    return new IFont(h, size, dpi);
}

IFont* keepForProcess(IFont* font)
{
    // The extra reference is never dropped.
    if (font)
        font->addRef();
    return font;
}

namespace {

LOGFONTW defaultDescription;
bool haveDescription = false;

// The default GUI font's description at the default size (11 at 96 DPI).
LOGFONTW const& guiDescription()
{
    if (!haveDescription) {
        ZeroMemory(&defaultDescription, sizeof defaultDescription);
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof defaultDescription, &defaultDescription);
        haveDescription = true;
    }
    // Set at each call, because the DPI may have changed since the description was read. The 11
    // must match the default size of keep(), from which later rescaling starts.
    defaultDescription.lfHeight = heightAt(11, initDpi());
    return defaultDescription;
}

// Takes the description by value, so the shared one is not touched.
IFont* keep(LOGFONTW lf, int size = 11)
{
    return keepForProcess(new IFont(CreateFontIndirectW(&lf), size, initDpi()));
}

}  // namespace

// Made once and kept; a later DPI change is handled by IFont::getHandle(), so the same object goes
// on serving. The bold, italic and fixed fonts below work the same way.
IFont* getDefaultGUIFont()
{
    static IFont* font = nullptr;
    if (!font)
        font = keep(guiDescription());
    return font;
}

IFont* getDefaultBoldFont()
{
    static IFont* font = nullptr;
    if (!font) {
        // A copy, so that the weight does not leak into the shared description and the other fonts
        // made from it.
        LOGFONTW lf = guiDescription();
        lf.lfWeight = FW_BOLD;
        font = keep(lf);
    }
    return font;
}

IFont* getDefaultItalicFont()
{
    static IFont* font = nullptr;
    if (!font) {
        LOGFONTW lf = guiDescription();
        lf.lfItalic = 1;
        font = keep(lf);
    }
    return font;
}

IFont* getAnsiFixedFont()
{
    static IFont* font = nullptr;
    if (!font) {
        // The stock fixed font is a raster face drawn for 96 DPI: asked for
        // more, it keeps that size, and its character width stays fixed. A
        // TrueType monospaced face scales with the DPI like the rest; at 96
        // DPI it is as high as the stock one.
        int const size = 13;
        LOGFONTW lf;
        ZeroMemory(&lf, sizeof lf);
        lf.lfHeight = heightAt(size, initDpi());
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfOutPrecision = OUT_TT_PRECIS;
        lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        lstrcpyW(lf.lfFaceName, L"Courier New");
        // The size is passed along because the default of 11 would shrink this font at the next
        // rescaling.
        font = keep(lf, size);
    }
    return font;
}

IBrush* createStockBrush(int stockObject)
{
    HGDIOBJ h = GetStockObject(stockObject);
    if (!h) {
        logStream << "GetStockObject failed error=" << static_cast<unsigned>(GetLastError()) << endl;
        return nullptr;
    }
    // GDI leaves stock objects alone when DeleteObject is called on them, so the destructor needs
    // no special case.
    return new IBrush(static_cast<HBRUSH>(h));
}

IBrush* createSolidBrush(Color const& c)
{
    HBRUSH h = CreateSolidBrush(c.value);
    if (!h) {
        logStream << "CreateSolidBrush failed error=" << static_cast<unsigned>(GetLastError()) << endl;
        return nullptr;
    }
    return new IBrush(h);
}

IBrush* createHatchBrush(int style, Color const& c)
{
    HBRUSH h = CreateHatchBrush(style, c.value);
    if (!h) {
        logStream << "CreateHatchBrush failed error=" << static_cast<unsigned>(GetLastError()) << endl;
        return nullptr;
    }
    return new IBrush(h);
}

IBrush* createPatternBrush(HINSTANCE instance, int bitmapId)
{
    HBITMAP bitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(bitmapId));
    if (!bitmap) {
        logStream << "Bitmap not found id=" << bitmapId << endl;
        return nullptr;
    }
    HBRUSH h = CreatePatternBrush(bitmap);
    // Read before DeleteObject, which could overwrite the error that is logged below.
    unsigned error = static_cast<unsigned>(GetLastError());
    // The brush keeps its own copy of the pattern, so the bitmap is no longer needed.
    DeleteObject(bitmap);
    if (!h) {
        logStream << "CreatePatternBrush failed error=" << error << endl;
        return nullptr;
    }
    return new IBrush(h);
}

// A stock pen, like a stock brush, outlives the DeleteObject in its wrapper's destructor.
IPen* createStockPen(int stockObject) { return new IPen(static_cast<HPEN>(GetStockObject(stockObject))); }

IPen* createPen(int style, int width, Color const& c)
{
    HPEN h = CreatePen(style, width, c.value);
    if (!h) {
        logStream << "CreatePen failed error=" << static_cast<unsigned>(GetLastError()) << endl;
        return nullptr;
    }
    return new IPen(h);
}

IPen* createPen(Color const& c) { return createPen(PS_SOLID, 1, c); }

// Takes ownership: the handle is deleted with the IBitmap unless detach() takes it back first.
IBitmap* createBitmap(HBITMAP handle) { return new IBitmap(handle); }

IBitmap* loadBitmap(HINSTANCE instance, int id)
{
    HBITMAP h = LoadBitmapA(instance, MAKEINTRESOURCEA(id));
    if (!h) {
        logStream << "Bitmap not found id=" << id << endl;
        return nullptr;
    }
    return new IBitmap(h);
}
