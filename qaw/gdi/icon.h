// Icons at the four pixel sizes of the toolkit (16, 20, 24, 32), with an
// optional grey variant for disabled controls.
#pragma once

#include <windows.h>

#include "core/base.h"

class IIcon : public virtual IBase {
public:
    // Takes ownership of the handles (any may be null) and a reference to
    // the disabled variant.
    IIcon(HICON handle16, HICON handle20, HICON handle24, HICON handle32, IIcon* disabled = nullptr);
    ~IIcon() override;

    // The handle that suits `size` best: the nearest size first, then larger
    // ones, then smaller ones; the 16-pixel handle (possibly null) when none
    // is set.
    HICON getHandle(int size);
    // The 16-pixel handle as it is, also when null.
    HICON getSmallHandle();
    // The grey variant, or this icon when it has none.
    IIcon* getDisabled();

    IIcon(IIcon const&) = delete;
    IIcon& operator=(IIcon const&) = delete;

protected:
    // An icon that makes each handle, and its grey variant, when first asked
    // for: every size of an icon costs the window system several round trips,
    // and most icons are shown at one size, or not at all.
    IIcon();
    // The handle of `size` pixels (16, 20, 24 or 32); null for none.
    virtual HICON make(int size);
    // The grey variant (count 0); null for none.
    virtual IIcon* makeDisabled();

private:
    HICON* handles;  // 16, 20, 24 and 32 pixels
    Reference<IIcon> disabled;
    // A bit per entry of handles already made or given, and whether the grey
    // variant was.
    unsigned made;
    bool disabledMade;
};

// Application icons from ICON resources: id (16 pixels), id + 2000 (20 and 24)
// and id + 3000 (32). Null when the 16-pixel image is missing.
IIcon* loadIcon(HINSTANCE instance, int id);
// Built-in icons from 4- or 8-bit palette BITMAP resources with the colour
// key 255/192/192: id (16 pixels), id + 1000, + 2000, + 3000. The palette is
// mapped onto the current system colours. A missing 16-pixel bitmap is a
// defect of the build and stops the process.
IIcon* loadIconFromBitmap(HINSTANCE instance, int id, int disabledId);
// The conversion behind loadIconFromBitmap, on a BITMAP resource in memory
// (header, palette, bits). Null after logging when it is not a 4- or 8-bit
// palette bitmap or is shorter than its header says.
HICON iconFromPaletteBitmap(void const* resource, size_t size, int id);
// Icon `index` of the sprite sheets (32 icons a row): new handles each call;
// null when the 16-pixel sheet has no such icon.
IIcon* getSpriteIcon(int index);
// Frees the decoded sheets; the next getSpriteIcon reads them again.
void releaseSpriteSheets();
