// A device context that records what was drawn where. Drawing goes into a
// real enhanced metafile, so the code under test uses a normal IDC and GDI
// itself does the recording; `ops` replays the metafile's records into a
// list of fills, texts, lines and images in device coordinates, with the
// colours and font in effect for each.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/base.h"
#include "core/geometry.h"
#include "core/string.h"
#include "qaw/gdi/dc.h"

// One thing drawn. The kind decides which fields mean something; the others keep their defaults. A
// rectangle with pen and brush becomes two of these, a Frame followed by a Fill.
struct DrawOp {
    enum Kind { Fill, Text, Line, Image, Frame };
    Kind kind = Fill;
    // Fill, Image, Frame: the area. Line: left/top is the start, right/bottom
    // the end. Text: left/top is the reference point; right/bottom unused.
    Rect rect;
    // Text: its clip rect when the output was clipped, else empty.
    Rect clip;
    std::string text;
    // Text: the characters as GDI was given them (UTF-16 for the wide calls,
    // the bytes for the others); `text` keeps the low byte of each.
    std::wstring units;
    // Fill: brush colour. Text: text colour. Line: pen colour.
    Color colour;
    Color background;
    bool opaque = false;   // Text drawn on an opaque background.
    bool pattern = false;  // Fill with a pattern brush.
    bool bold = false;     // Text in a bold font.
    int rop2 = R2_COPYPEN;
};

// Has two phases. While hdc is set, code draws through get() or handle(); the first call of ops(),
// texts(), findText() or fillAt() closes the metafile and replays it, after which both answer
// null. Later calls read the stored list.
class RecordingDC {
public:
    explicit RecordingDC(int width = 2000, int height = 2000)
    {
        HDC screen = GetDC(nullptr);
        // The frame is in 0.01 mm; the metafile takes its device from the
        // screen, so text measures as it does on screen.
        int wmm = GetDeviceCaps(screen, HORZSIZE) * 100, hmm = GetDeviceCaps(screen, VERTSIZE) * 100;
        int wpx = GetDeviceCaps(screen, HORZRES), hpx = GetDeviceCaps(screen, VERTRES);
        // Pixels become 0.01 mm by the screen's own ratio: on a screen of 500 mm and 2000 pixels,
        // a width of 1000 gives 1000 * 50000 / 2000 = 25000, or 250 mm. A resolution of 0 is
        // replaced by 1 so as not to divide by it.
        RECT frame = {0, 0, width * wmm / (wpx ? wpx : 1), height * hmm / (hpx ? hpx : 1)};
        hdc = CreateEnhMetaFileA(screen, nullptr, &frame, nullptr);
        ReleaseDC(nullptr, screen);
        dc = wrapNativeDC(nullptr, hdc);
    }
    ~RecordingDC()
    {
        // The wrapper goes before the handle it wraps is closed. If the recording was not read,
        // closing gives a metafile that is deleted at once; otherwise hdc is null and the stored
        // one is deleted.
        dc = nullptr;
        if (hdc)
            DeleteEnhMetaFile(CloseEnhMetaFile(hdc));
        if (metafile)
            DeleteEnhMetaFile(metafile);
    }
    RecordingDC(RecordingDC const&) = delete;
    RecordingDC& operator=(RecordingDC const&) = delete;

    IDC* get() { return dc.get(); }
    HDC handle() { return hdc; }

    // Ends the recording (the DC is unusable afterwards) and answers what was
    // drawn, in order.
    std::vector<DrawOp> const& ops()
    {
        // Runs once: hdc becomes null here, so later calls return the same list and references
        // into it stay valid. The wrapper is finished and released first, while its handle can
        // still be used.
        if (hdc) {
            dc->restoreObjects();
            dc = nullptr;
            metafile = CloseEnhMetaFile(hdc);
            hdc = nullptr;
            Replay replay;
            // Without a target DC nothing is played on a device; the records are just handed to
            // the callback. The call returns after the last one, so a local Replay is enough.
            EnumEnhMetaFile(nullptr, metafile, &RecordingDC::record, &replay, nullptr);
            recorded = std::move(replay.out);
        }
        return recorded;
    }

    // The texts drawn, in order.
    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for (auto const& op : ops())
            if (op.kind == DrawOp::Text)
                out.push_back(op.text);
        return out;
    }

    // The first text op whose text is `text`, or null.
    DrawOp const* findText(std::string const& text)
    {
        for (auto const& op : ops())
            if (op.kind == DrawOp::Text && op.text == text)
                return &op;
        return nullptr;
    }

    // The colour of the last fill covering the point, -1 when none did.
    long fillAt(int x, int y)
    {
        long found = -1;
        // Does not stop at the first hit, as a later fill paints over an earlier one. Right and
        // bottom are outside: a fill of (0, 0, 10, 10) covers (9, 9) but not (10, 10). A pattern
        // brush has no single colour and gives -2.
        for (auto const& op : ops())
            if (op.kind == DrawOp::Fill && x >= op.rect.left && x < op.rect.right && y >= op.rect.top &&
                y < op.rect.bottom)
                found = op.pattern ? -2 : long(op.colour.value);
        return found;
    }

private:
    // What is kept of a GDI object: its colour and whether it draws at all (hollow is a null brush
    // or pen). None marks a slot with nothing to select.
    struct Object {
        enum Kind { None, Brush, Pen, Font };
        Kind kind = None;
        Color colour;
        bool pattern = false;
        bool hollow = false;
        bool bold = false;
    };
    // The part of the DC state that affects the recorded list. It is copied whole for SaveDC, and
    // starts as a new DC does, with an opaque white background.
    struct State {
        Object brush, pen, font;
        Color text, background = Color(255, 255, 255);
        bool opaque = true;
        int rop2 = R2_COPYPEN;
        Point windowOrg, viewportOrg;
        Point position;
    };
    struct Replay {
        std::vector<Object> table;
        State state;
        std::vector<State> saved;
        std::vector<DrawOp> out;

        // Shifts by the two origins and does not scale. With window origin (10, 0) and viewport
        // origin (0, 5) the point (12, 3) becomes (2, 8).
        Point toDevice(int x, int y) const
        {
            return Point(
                x - state.windowOrg.x + state.viewportOrg.x, y - state.windowOrg.y + state.viewportOrg.y);
        }
        Rect toDevice(Rect r) const
        {
            Point a = toDevice(r.left, r.top), b = toDevice(r.right, r.bottom);
            return Rect(a.x, a.y, b.x, b.y);
        }
        void setObject(unsigned index, Object const& o)
        {
            // The index comes from a record and sizes the table, so the limit keeps a wild value
            // from allocating huge memory.
            if (index >= 100000)
                return;
            if (index >= table.size())
                table.resize(index + 1);
            // Handle numbers are used again once an object is deleted, so an old entry is simply
            // replaced. The selected objects are copies in state and do not change with it.
            table[index] = o;
        }
        void select(unsigned index)
        {
            Object o;
            // The high bit marks a stock object and the rest is its GetStockObject number:
            // 0x80000004 is BLACK_BRUSH. Such objects have no creation record, so their colours
            // are given here.
            if (index & 0x80000000u) {
                unsigned stock = index & 0x7FFFFFFFu;
                switch (stock) {
                case WHITE_BRUSH:
                    o = {Object::Brush, Color(255, 255, 255)};
                    break;
                case LTGRAY_BRUSH:
                    o = {Object::Brush, Color(192, 192, 192)};
                    break;
                case GRAY_BRUSH:
                    o = {Object::Brush, Color(128, 128, 128)};
                    break;
                case DKGRAY_BRUSH:
                    o = {Object::Brush, Color(64, 64, 64)};
                    break;
                case BLACK_BRUSH:
                    o = {Object::Brush, Color(0, 0, 0)};
                    break;
                case NULL_BRUSH:
                    o = {Object::Brush};
                    o.hollow = true;
                    break;
                case WHITE_PEN:
                    o = {Object::Pen, Color(255, 255, 255)};
                    break;
                case BLACK_PEN:
                    o = {Object::Pen, Color(0, 0, 0)};
                    break;
                case NULL_PEN:
                    o = {Object::Pen};
                    o.hollow = true;
                    break;
                // Other stock numbers count as a font that is not bold.
                default:
                    o = {Object::Font};
                    break;
                }
            } else if (index < table.size()) {
                o = table[index];
            }
            if (o.kind == Object::Brush)
                state.brush = o;
            else if (o.kind == Object::Pen)
                state.pen = o;
            else if (o.kind == Object::Font)
                state.font = o;
        }
        void fill(Rect r)
        {
            DrawOp op;
            op.kind = DrawOp::Fill;
            op.rect = toDevice(r);
            op.colour = state.brush.colour;
            op.pattern = state.brush.pattern;
            if (!state.brush.hollow)
                out.push_back(op);
        }
        void image(Rect r)
        {
            DrawOp op;
            op.kind = DrawOp::Image;
            op.rect = toDevice(r);
            out.push_back(op);
        }
        void line(Point to)
        {
            DrawOp op;
            op.kind = DrawOp::Line;
            Point a = toDevice(state.position.x, state.position.y), b = toDevice(to.x, to.y);
            op.rect = Rect(a.x, a.y, b.x, b.y);
            op.colour = state.pen.colour;
            op.rop2 = state.rop2;
            // LineTo moves the position even with a null pen, so this must not depend on hollow.
            // After a move to (0, 0), lines to (10, 0) and (10, 5) start at (0, 0) and (10, 0).
            state.position = to;
            if (!state.pen.hollow)
                out.push_back(op);
        }
    };

    // Views the record as a T, or answers null when it is too short to hold one, so a caller that
    // checks the result reads inside the record.
    template <class T> static T const* as(ENHMETARECORD const* r)
    {
        return r->nSize >= sizeof(T) ? reinterpret_cast<T const*>(r) : nullptr;
    }
    static Rect rectOf(RECTL const& r) { return Rect(r.left, r.top, r.right, r.bottom); }

    // GDI calls this for the records in drawing order; param is the Replay given to
    // EnumEnhMetaFile. State records update the state, and drawing records add entries made from
    // the state at that moment.
    static int CALLBACK record(HDC, HANDLETABLE*, ENHMETARECORD const* r, int, LPARAM param)
    {
        Replay& p = *reinterpret_cast<Replay*>(param);
        State& s = p.state;
        switch (r->iType) {
        case EMR_CREATEBRUSHINDIRECT:
            if (auto e = as<EMRCREATEBRUSHINDIRECT>(r)) {
                Object o {Object::Brush, Color(unsigned(e->lb.lbColor))};
                o.hollow = e->lb.lbStyle == BS_NULL;
                o.pattern = e->lb.lbStyle == BS_PATTERN || e->lb.lbStyle == BS_DIBPATTERN;
                p.setObject(e->ihBrush, o);
            }
            break;
        case EMR_CREATEDIBPATTERNBRUSHPT:
        case EMR_CREATEMONOBRUSH:
            if (auto e = as<EMRCREATEDIBPATTERNBRUSHPT>(r)) {
                Object o {Object::Brush};
                o.pattern = true;
                p.setObject(e->ihBrush, o);
            }
            break;
        case EMR_CREATEPEN:
            if (auto e = as<EMRCREATEPEN>(r)) {
                Object o {Object::Pen, Color(unsigned(e->lopn.lopnColor))};
                o.hollow = e->lopn.lopnStyle == PS_NULL;
                p.setObject(e->ihPen, o);
            }
            break;
        case EMR_EXTCREATEPEN:
            if (auto e = as<EMREXTCREATEPEN>(r)) {
                Object o {Object::Pen, Color(unsigned(e->elp.elpColor))};
                // The style shares its field with type, cap and join bits, so these are masked off
                // before comparing.
                o.hollow = (e->elp.elpPenStyle & PS_STYLE_MASK) == PS_NULL;
                p.setObject(e->ihPen, o);
            }
            break;
        case EMR_EXTCREATEFONTINDIRECTW:
            // This record can end before the full struct does, so as() might refuse a good one. It
            // is enough that the LOGFONTW is there.
            if (r->nSize >= offsetof(EMREXTCREATEFONTINDIRECTW, elfw) + sizeof(LOGFONTW)) {
                auto e = reinterpret_cast<EMREXTCREATEFONTINDIRECTW const*>(r);
                Object o {Object::Font};
                o.bold = e->elfw.elfLogFont.lfWeight >= FW_BOLD;
                p.setObject(e->ihFont, o);
            }
            break;
        case EMR_SELECTOBJECT:
            if (auto e = as<EMRSELECTOBJECT>(r))
                p.select(e->ihObject);
            break;
        case EMR_SETTEXTCOLOR:
            if (auto e = as<EMRSETTEXTCOLOR>(r))
                s.text = Color(unsigned(e->crColor));
            break;
        case EMR_SETBKCOLOR:
            if (auto e = as<EMRSETBKCOLOR>(r))
                s.background = Color(unsigned(e->crColor));
            break;
        case EMR_SETBKMODE:
            if (auto e = as<EMRSETBKMODE>(r))
                s.opaque = e->iMode == OPAQUE;
            break;
        case EMR_SETROP2:
            if (auto e = as<EMRSETROP2>(r))
                s.rop2 = int(e->iMode);
            break;
        case EMR_SETWINDOWORGEX:
            if (auto e = as<EMRSETWINDOWORGEX>(r))
                s.windowOrg = Point(e->ptlOrigin.x, e->ptlOrigin.y);
            break;
        case EMR_SETVIEWPORTORGEX:
            if (auto e = as<EMRSETVIEWPORTORGEX>(r))
                s.viewportOrg = Point(e->ptlOrigin.x, e->ptlOrigin.y);
            break;
        case EMR_SAVEDC:
            p.saved.push_back(s);
            break;
        case EMR_RESTOREDC:
            if (auto e = as<EMRRESTOREDC>(r)) {
                // Negative levels count back from the current one.
                long level = e->iRelative;
                // Becomes an index into saved. With three states saved, -1 gives 2, the newest,
                // and the absolute level 2 gives 1. A count that goes too far back gives 0.
                size_t target = level < 0
                    ? (size_t(-level) <= p.saved.size() ? p.saved.size() - size_t(-level) : 0)
                    : size_t(level > 0 ? level - 1 : 0);
                if (target < p.saved.size()) {
                    s = p.saved[target];
                    // Restoring also drops the state itself and those saved after it, as RestoreDC
                    // does.
                    p.saved.resize(target);
                }
            }
            break;
        case EMR_MOVETOEX:
            if (auto e = as<EMRMOVETOEX>(r))
                s.position = Point(e->ptl.x, e->ptl.y);
            break;
        case EMR_LINETO:
            if (auto e = as<EMRLINETO>(r))
                p.line(Point(e->ptl.x, e->ptl.y));
            break;
        case EMR_BITBLT:
            if (auto e = as<EMRBITBLT>(r)) {
                Rect area(e->xDest, e->yDest, e->xDest + e->cxDest, e->yDest + e->cyDest);
                // A blit without source bits, as PatBlt records it, paints with the brush, so it
                // counts as a fill.
                if (e->cbBmiSrc == 0)
                    p.fill(area);
                else
                    p.image(area);
            }
            break;
        case EMR_STRETCHBLT:
            if (auto e = as<EMRSTRETCHBLT>(r)) {
                Rect area(e->xDest, e->yDest, e->xDest + e->cxDest, e->yDest + e->cyDest);
                if (e->cbBmiSrc == 0)
                    p.fill(area);
                else
                    p.image(area);
            }
            break;
        case EMR_STRETCHDIBITS:
            if (auto e = as<EMRSTRETCHDIBITS>(r))
                p.image(Rect(e->xDest, e->yDest, e->xDest + e->cxDest, e->yDest + e->cyDest));
            break;
        case EMR_ALPHABLEND:
            if (auto e = as<EMRALPHABLEND>(r))
                p.image(Rect(e->xDest, e->yDest, e->xDest + e->cxDest, e->yDest + e->cyDest));
            break;
        case EMR_MASKBLT:
            if (auto e = as<EMRMASKBLT>(r))
                p.image(Rect(e->xDest, e->yDest, e->xDest + e->cxDest, e->yDest + e->cyDest));
            break;
        case EMR_TRANSPARENTBLT:
            if (auto e = as<EMRTRANSPARENTBLT>(r))
                p.image(Rect(e->xDest, e->yDest, e->xDest + e->cxDest, e->yDest + e->cyDest));
            break;
        case EMR_RECTANGLE:
            if (auto e = as<EMRRECTANGLE>(r)) {
                DrawOp op;
                op.kind = DrawOp::Frame;
                op.rect = p.toDevice(rectOf(e->rclBox));
                op.colour = s.pen.colour;
                p.out.push_back(op);
                // The interior lies inside the outline, one unit in from each side: a box of (0,
                // 0, 10, 10) fills (1, 1, 9, 9). A null brush adds nothing here.
                p.fill(
                    Rect(e->rclBox.left + 1, e->rclBox.top + 1, e->rclBox.right - 1, e->rclBox.bottom - 1));
            }
            break;
        case EMR_EXTTEXTOUTW:
        case EMR_EXTTEXTOUTA:
            if (auto e = as<EMREXTTEXTOUTW>(r)) {
                EMRTEXT const& t = e->emrtext;
                DrawOp op;
                op.kind = DrawOp::Text;
                op.rect = Rect(Point(0, 0), Point(0, 0));
                Point at = p.toDevice(t.ptlReference.x, t.ptlReference.y);
                op.rect = Rect(at.x, at.y, at.x, at.y);
                if (t.fOptions & ETO_CLIPPED)
                    op.clip = p.toDevice(rectOf(t.rcl));
                bool wide = r->iType == EMR_EXTTEXTOUTW;
                size_t bytes = size_t(t.nChars) * (wide ? 2 : 1);
                // The offset is tested first so that the subtraction cannot wrap below zero. A
                // string reaching past the record is left out, and the entry is still added with
                // empty text.
                if (t.offString < r->nSize && bytes <= r->nSize - t.offString) {
                    auto base = reinterpret_cast<unsigned char const*>(r) + t.offString;
                    for (size_t i = 0; i < t.nChars; ++i) {
                        op.text.push_back(char(wide ? base[2 * i] : base[i]));
                        // Wide characters are stored low byte first: bytes 0x16 0x04 give the unit
                        // 0x0416, while text keeps 0x16.
                        op.units.push_back(wchar_t(wide ? base[2 * i] | base[2 * i + 1] << 8 : base[i]));
                    }
                }
                op.colour = s.text;
                op.background = s.background;
                // Either the background mode or the flag of the single call paints the background.
                op.opaque = s.opaque || (t.fOptions & ETO_OPAQUE);
                op.bold = s.font.bold;
                p.out.push_back(op);
            }
            break;
        default:
            break;
        }
        return 1;
    }

    HDC hdc = nullptr;
    HENHMETAFILE metafile = nullptr;
    Reference<IDC> dc;
    std::vector<DrawOp> recorded;
};
