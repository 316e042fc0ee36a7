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
    // Check box and radio button parts in the system colours of the moment:
    // the box, the box pressed or disabled, the mark, the mark of a disabled
    // box, and the flat box of a read-only one.
    CheckBox,
    CheckBoxPressed,
    CheckMark,
    CheckMarkDisabled,
    RadioBox,
    RadioBoxPressed,
    RadioDot,
    RadioDotDisabled,
    FlatBox,
    DropArrow,  // the combo box's button
    // The value views' switches and buttons: the mark of a checked "Not"
    // switch, "Provide new value", "Set to default", and the remove-over-add
    // pair of a list row.
    NotMark,
    ProvideValue,
    SetDefault,
    RemoveAdd,
    // The table pane's commands.
    Enable,
    Disable,
    Comment,
    Filter,
    Copy,
    Paste,
};

// A new icon (count 0) at 16, 20, 24 and 32 pixels.
IIcon* createArtIcon(Art kind);
