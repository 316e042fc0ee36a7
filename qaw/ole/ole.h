// Clipboard and drag and drop through OLE: the program's data object, the
// formats that record which window a transfer came from and went to, copy,
// paste, the drag loop and the drop target. What the data is belongs to the
// windows, through their copy and paste hooks.
#pragma once

#include <ole2.h>

#include "core/base.h"
#include "core/geometry.h"
#include "core/string.h"

class IDC;

// What a window that can be copied from or dragged supplies.
class ICopyHooks : public virtual IBase {
public:
    // Puts the data into the object; false when there is nothing to copy.
    virtual bool fill(IBase* source, IDataObject* data) = 0;
    // The transfer is about to happen; false cancels a drop.
    virtual bool complete(IDataObject* data) = 0;
    // A data object that held at least one entry is gone. Only its address
    // is left: it tells the hooks which of their transfers ended.
    virtual void released(IDataObject* data) = 0;
};

// What a window that accepts pasted or dropped data supplies.
class IPasteHooks : public virtual IBase {
public:
    // 0 when the data is not acceptable; for a drop, the value & 7 is the
    // effect (1 copy, 2 move). The position is in the target's client
    // coordinates, (-1, -1) for a paste from the clipboard.
    virtual int canPaste(IBase* target, IDataObject* data, Point const& position) = 0;
    virtual bool paste(IBase* target, IDataObject* data, Point const& position) = 0;
    virtual void dragLeft(IBase* target, IDataObject* data) = 0;
};

// The context a window draws its drag image into.
class IDragContext : public virtual IBase {
public:
    // A screen-compatible memory DC with a new bitmap of the bounds' size; the
    // origin is moved so the window paints in its own coordinates.
    virtual IDC* createImage(Rect const& bounds, Point const& offset, Color const& colorKey) = 0;
};

// QueryInterface for an object with one own interface besides IUnknown.
HRESULT queryInterface(GUID const& asked, void** out, GUID const& own, IUnknown* object);
// CoCreateInstance in process; null on failure.
IUnknown* createCOMObject(GUID const& classId, GUID const& interfaceId);

// A new data object (reference count 1); the hooks may be null.
IDataObject* createDataObject(ICopyHooks* hooks);
// Stores a copy of the bytes under the format as a global memory block.
bool setData(IDataObject* data, unsigned format, void const* bytes, unsigned size);
bool hasData(IDataObject* data, unsigned format);
// Fills *medium (a STGMEDIUM); the caller releases it.
bool getData(IDataObject* data, unsigned format, STGMEDIUM* medium);
// Copies exactly `size` bytes out; false when the stored block is smaller.
bool getData(IDataObject* data, unsigned format, void* out, unsigned size);

void addSource(IDataObject* data, IBase* object);
void addTarget(IDataObject* data, IBase* object);
// True when the data is being pasted or dropped into the window it came from.
bool isLocalCopy(IDataObject* data);
// One log line per format the object offers.
void dumpFormats(IDataObject* data);

bool copyToClipboard(IBase* source, ICopyHooks* hooks);
bool pasteFromClipboard(IBase* target, IPasteHooks* hooks);
// Runs the modal drag loop; the answer of `fill` when the data was dropped.
bool doDragging(IBase* source, ICopyHooks* hooks, Point const& position);

bool registerDropTarget(IBase* target, IPasteHooks* hooks);
HRESULT unregisterDropTarget(IBase* target);

// The registered formats (registered on first use).
unsigned sourceFormat();
unsigned targetFormat();
unsigned preferredDropEffectFormat();
unsigned inShellDragLoopFormat();

// The drop source and the drop target, exposed so tests can drive them as
// OLE would.
IDropSource* createDropSource(ICopyHooks* hooks, IDataObject* data);
IDropTarget* createDropTarget(IBase* target, IPasteHooks* hooks);
