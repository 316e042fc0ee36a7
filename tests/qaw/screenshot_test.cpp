// Opens a real window built from panes with painted text and saves a
// screenshot (smoke_window.png in the build folder) for a person to look at.
// Nothing here compares pixels.
#include <gtest/gtest.h>
#include <stdio.h>
#include <zlib.h>

#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "qaw/panes/panes.h"
#include "tests/qaw/window_fakes.h"

namespace {

// A lightweight text box: its size is its text in the default GUI font.
class Label : public IWindow {
public:
    Label(char const* text, Color back) : back(back) { setText(text); }
    void realize(IWindow* parent) override { createLightweight(parent); }
    // Ignores the size offered by the caller and answers the text's extent plus padding on both
    // sides. It must use the same font and padding as paint(), or the text would no longer fit its
    // box.
    Point computeSize(int, int) override
    {
        // A size can be asked for before the label is realized, when it can't yet serve as the
        // window to measure for.
        Reference<IDC> dc = createWindowDC(isRealized() ? this : nullptr);
        dc->selectFont(getDefaultGUIFont());
        Point s = dc->getTextSize(getText());
        int pad = emToPixels(0.4f);
        return Point(s.x + 2 * pad, s.y + 2 * pad);
    }
    void paint(IDC* dc) override
    {
        // Drawing starts at the corner of the label's bounds, not at (0, 0).
        Rect b = getBounds();
        dc->fillRect(b, createSolidBrush(back));
        dc->selectPen(createPen(Color(60, 60, 60)));
        dc->drawRect(b);
        dc->selectFont(getDefaultGUIFont());
        dc->setBkMode(TRANSPARENT);
        dc->setTextColor(Color(0, 0, 0));
        int pad = emToPixels(0.4f);
        dc->drawText(b.left + pad, b.top + pad, getText(), b.width() - 2 * pad, true, true);
    }

private:
    Color back;
};

class SmokeWindow : public TopWindow {
public:
    // Gives the content the whole client area, which the test later checks against the frame's
    // bounds.
    void layout() override
    {
        if (IWindow* content = getChild(nullptr))
            content->setBounds(nullptr, getClientAreaBounds(), 0);
    }
};

// Writes the high byte first, as PNG wants its integers: 0x01020304 goes out as 01 02 03 04,
// whatever the byte order of the machine.
void put32(FILE* f, unsigned v)
{
    unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
        static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    fwrite(b, 1, 4, f);
}

// Writes one PNG chunk: length, type, data, checksum. The length counts the data alone, while the
// checksum covers type and data but not the length.
void chunk(FILE* f, char const* type, unsigned char const* data, unsigned length)
{
    put32(f, length);
    fwrite(type, 1, 4, f);
    if (length)
        fwrite(data, 1, length, f);
    uLong crc = crc32(0, reinterpret_cast<Bytef const*>(type), 4);
    if (length)  // crc32 with no buffer answers the initial value instead
        crc = crc32(crc, data, length);
    put32(f, static_cast<unsigned>(crc));
}

// RGB rows top to bottom, 3 bytes a pixel.
bool writePNG(char const* path, int width, int height, vector<unsigned char> const& rgb)
{
    // PNG wants a filter byte before each row, so a row takes 1 + 3 * width bytes: 1321 for a
    // width of 440.
    vector<unsigned char> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        for (int i = 0; i < width * 3; ++i)
            raw.push_back(rgb[static_cast<size_t>(y) * width * 3 + i]);
    }
    // Starts as the worst-case size and is changed by compress2 to the real one. The IDAT chunk
    // must therefore use packed, not z.size(), which stays at the worst case.
    uLongf packed = compressBound(static_cast<uLong>(raw.size()));
    vector<unsigned char> z(packed, 0);
    // Compressing before the file is opened means a failure here leaves an earlier screenshot
    // untouched.
    if (compress2(z.data(), &packed, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        return false;
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    static unsigned char const signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    fwrite(signature, 1, 8, f);
    // Width and height, high byte first, then 8 bits a channel and colour type 2, plain RGB, which
    // matches the three bytes a pixel in raw. The zeros choose the standard compression and
    // filtering, and no interlacing.
    unsigned char header[13] = {static_cast<unsigned char>(width >> 24),
        static_cast<unsigned char>(width >> 16), static_cast<unsigned char>(width >> 8),
        static_cast<unsigned char>(width), static_cast<unsigned char>(height >> 24),
        static_cast<unsigned char>(height >> 16), static_cast<unsigned char>(height >> 8),
        static_cast<unsigned char>(height), 8, 2, 0, 0, 0};
    chunk(f, "IHDR", header, 13);
    chunk(f, "IDAT", z.data(), static_cast<unsigned>(packed));
    chunk(f, "IEND", nullptr, 0);
    // Closing flushes what is still buffered, so a failure there also makes the answer false.
    return fclose(f) == 0;
}

// The window as it is on the screen.
bool screenshot(IWindow* w, char const* path)
{
    Rect r = w->getBounds();
    int width = r.width(), height = r.height();
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Copies from the screen at the window's position, so the window must be visible and painted
    // by now, and whatever covers it is copied too.
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context, so the old one
    // goes back first.
    SelectObject(memory, old);
    BITMAPINFOHEADER info;
    ZeroMemory(&info, sizeof info);
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = -height;  // top-down
    info.biPlanes = 1;
    // At 32 bits a pixel rows need no padding, so the buffer is exactly width * height * 4 bytes
    // and can be walked four at a time.
    info.biBitCount = 32;
    vector<unsigned char> bgra(static_cast<size_t>(width) * height * 4, 0);
    int rows = GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), bgra.data(),
        reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    // Checked only after the GDI objects are released, so the early return leaks none of them.
    if (rows != height)
        return false;
    vector<unsigned char> rgb;
    for (size_t i = 0; i < bgra.size(); i += 4) {
        // GDI stores blue first and PNG wants red first: 200, 255, 255, 0 becomes 255, 255, 200,
        // and the fourth byte is dropped.
        rgb.push_back(bgra[i + 2]);
        rgb.push_back(bgra[i + 1]);
        rgb.push_back(bgra[i]);
    }
    return writePNG(path, width, height, rgb);
}

TEST(Smoke, WindowWithPanesAndTextSavesAScreenshot)
{
    Reference<SmokeWindow> top = new SmokeWindow;
    SurroundedPane* frame = createSurroundedPane(6, 6);
    frame->setInsets(Insets(8, 8, 8, 8));
    frame->setTop(new Label("Korvel window toolkit smoke test", Color(255, 255, 200)));
    frame->setLeft(new Label("Left", Color(200, 230, 255)));
    GridPane* grid = createGridPane(6, 6, false);
    // Six labels in two columns make three rows, each a caption and its value.
    grid->setColumns(2);
    char const* cells[] = {"Address", "192.0.2.1", "Identity", "router-1", "Uptime", "3d 04:05:06"};
    for (char const* text : cells)
        grid->add(new Label(text, Color(255, 255, 255)));
    frame->setCenter(grid);
    FlowPane* buttons = createFlowPane(6, false, false);
    buttons->add(new Label("OK", Color(220, 220, 220)));
    buttons->add(new Label("Cancel", Color(220, 220, 220)));
    frame->setBottom(buttons);
    top->add(frame);
    top->setBounds(nullptr, Rect(40, 40, 480, 300), 0);
    top->create(nullptr);
    ASSERT_TRUE(top->isRealized());
    top->update();
    pumpPending();
    // Forces the window and its children to repaint at once; the pumping and the pause after it
    // give the result time to reach the screen, from which screenshot() reads.
    RedrawWindow(top->getHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    pumpPending();
    Sleep(200);
    pumpPending();

    // The panes placed everything inside the window.
    Rect client = top->getClientAreaBounds();
    EXPECT_EQ(frame->getBounds(), client);
    // The last button must end at the pane's right edge, so the row is aligned right.
    EXPECT_EQ(buttons->getLastChild()->getBounds().right, buttons->getBounds().right);
    // The 8 is the frame's bottom inset.
    EXPECT_LE(buttons->getBounds().bottom, client.bottom - 8);

    EXPECT_TRUE(screenshot(top, "../smoke_window.png"));
    FILE* f = fopen("../smoke_window.png", "rb");
    ASSERT_NE(f, nullptr);
    // Zeroed so that a short read can't pass the check for 'P', the signature's second byte.
    unsigned char sig[8] = {0};
    EXPECT_EQ(fread(sig, 1, 8, f), 8u);
    fclose(f);
    EXPECT_EQ(sig[1], 'P');
    top->destroy();
    pumpPending();
}

}  // namespace
