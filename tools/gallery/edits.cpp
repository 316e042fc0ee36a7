// Text edits: normal, focused with a selection, cue text, read-only,
// disabled, password, overflowing, the address edit and the multi-line
// system edit.
#include "qaw/gdi/dpi.h"
#include "qaw/widget/ipedit.h"
#include "qaw/widget/textedit.h"
#include "tools/gallery/gallery.h"

namespace {

// Builds one page of text edits and then puts two of them into states that need finished windows.
// Most of the samples come from one helper that makes a single-line edit with a text and a width;
// the address and multi-line edits have their own factory calls. The page function leaves two
// pointers for the state function, which scrolls one edit and selects text in the other, so the
// page has to be built first.
TextEdit* edit(char const* text, int widthInChars)
{
    TextEdit* e = static_cast<TextEdit*>(createTextEdit(false, false));
    e->setText(string(text));
    e->setWidthInChars(widthInChars);
    return e;
}

TextEdit* focused;
TextEdit* scrolled;

IWindow* editsPage()
{
    StackPane* page = column();
    page->add(captioned("Text edit:", edit("ether1-gateway", 12)));
    focused = edit("Selected part of the text", 16);
    page->add(captioned("Focused:", focused));
    // The text stays empty, because a cue stands in for missing text.
    TextEdit* cue = edit("", 12);
    cue->setCueText(string("Find"));
    page->add(captioned("Cue text:", cue));
    TextEdit* readOnly = edit("Read-only value", 12);
    readOnly->setEditable(false);
    page->add(captioned("Read-only:", readOnly));
    TextEdit* disabled = edit("Disabled edit", 12);
    disabled->setEnabled(false);
    page->add(captioned("Disabled:", disabled));
    TextEdit* password = edit("secret", 12);
    password->setPasswordChar('*');
    page->add(captioned("Password:", password));
    scrolled = edit("A text far longer than the edit can show at once", 12);
    page->add(captioned("Overflowing:", scrolled));
    IPAddressEdit* address = createIPAddressEdit();
    address->setText(string("192.168.88.1"));
    address->setWidthInChars(12);
    page->add(captioned("IP address:", address));
    ITextEdit* lines = createTextEdit(true, false);
    lines->setWidthInChars(24);
    lines->setHeightInLines(3);
    // A Windows multi-line edit breaks lines at \r\n. The closing one adds an empty third line, so
    // the text just fills the height of three lines.
    lines->setText(string("/ip address\r\nadd address=10.0.0.1/24 interface=ether1\r\n"));
    page->add(captioned("Multi-line:", lines));
    return page;
}

void editStates(IWindow*)
{
    // The caret at the end of the long text scrolls it; then the focus moves on.
    scrolled->requestFocus();
    scrolled->setSelection(-1, -1);
    focused->requestFocus();
    // Characters 0 to 13 are "Selected part": 8 letters, a space and 4 letters. This edit asks for
    // the focus last, so it is the one that keeps it.
    focused->setSelection(0, 13);
}

GalleryPage edits("edits", editsPage, editStates);

}  // namespace
