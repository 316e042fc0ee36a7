// Counted wrappers of GDI drawing resources; each deletes its handle when the
// last reference goes. Font sizes are kept at 96 DPI.
#pragma once

#include <windows.h>

#include "core/base.h"
#include "core/geometry.h"

struct FontPrivate;

class IFont : public virtual IBase {
public:
    IFont(HFONT handle, int size, int dpi);
    ~IFont() override;
    // The handle at the current DPI: re-created on the first use after a DPI change.
    HFONT getHandle();
    bool isFixedPitch();
    int getSize();

    IFont(IFont const&) = delete;
    IFont& operator=(IFont const&) = delete;

private:
    FontPrivate* d;
};

class IBrush : public IBase {
public:
    explicit IBrush(HBRUSH handle) : handle(handle) {}
    ~IBrush() override;
    HBRUSH getHandle() { return handle; }

private:
    HBRUSH handle;
};

class IPen : public virtual IBase {
public:
    explicit IPen(HPEN handle) : handle(handle) {}
    ~IPen() override;
    HPEN getHandle() { return handle; }

private:
    HPEN handle;
};

class IBitmap : public virtual IBase {
public:
    explicit IBitmap(HBITMAP handle) : handle(handle) {}
    ~IBitmap() override;
    HBITMAP getHandle() { return handle; }
    // Forgets the handle without deleting it (it now belongs to Windows).
    HBITMAP detach();

private:
    HBITMAP handle;
};

IFont* createFont(HFONT handle, int size);
IFont* createFont(int size, bool bold, bool italic, bool fixedPitch, int charSet);
// Keeps a font the windows share for the life of the process, as the default
// fonts are: the log tells of every font deleted. Answers the font (or null).
IFont* keepForProcess(IFont* font);
IFont* getDefaultGUIFont();
IFont* getDefaultBoldFont();
IFont* getDefaultItalicFont();
IFont* getAnsiFixedFont();
IBrush* createStockBrush(int stockObject);
IBrush* createSolidBrush(Color const& c);
IBrush* createHatchBrush(int style, Color const& c);
IBrush* createPatternBrush(HINSTANCE instance, int bitmapId);
IPen* createStockPen(int stockObject);
IPen* createPen(int style, int width, Color const& c);
IPen* createPen(Color const& c);
IBitmap* createBitmap(HBITMAP handle);
IBitmap* loadBitmap(HINSTANCE instance, int id);
