// Small pictures the widgets need, painted in code at every icon size so
// they stay crisp at any DPI.
#pragma once

class IIcon;

enum class Art {
    Placeholder,  // a toolbar button whose own icon is missing
    Add,
    Remove,
    Settings,
    // Scroll arrows and the up-down pair of compact buttons.
    ArrowUp,
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    UpDown,
};

// A new icon (count 0) at 16, 20, 24 and 32 pixels.
IIcon* createArtIcon(Art kind);
