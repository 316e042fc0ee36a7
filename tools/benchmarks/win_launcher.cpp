// Cost of the launcher with many entries, run as a Windows program (under
// Wine): 300 entries (plain items with icons, and groups of ten), measured
// (the preferred size reads every text), laid out ("More" takes what does not
// fit) and painted, through WM_PAINT at a main window's height, and into an
// off-screen bitmap at the height that shows every row (the most rows a
// paint can draw).
//
// Usage: bench_win_launcher [runs=N] [entries=N]
// The figures go to standard error.
#include <stdio.h>
#include <windows.h>

#include <vector>

#include "api/connection/win/platform.h"
#include "app/art.h"
#include "app/main/win/launcherwindow.h"
#include "core/launcher.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/icon.h"
#include "tests/support/program_start.h"
#include "tools/benchmarks/win_bench.h"

namespace {

using bench::Host;
using bench::median;
using bench::now;
using bench::option;

constexpr unsigned kGroupSize = 10;

// Every eleventh entry starts a group; the rest are plain items, each with
// an icon as services have.
void fill(unsigned entries)
{
    Reference<IIcon> icon(createProgramIcon());
    unsigned made = 0;
    char text[40];
    for (unsigned i = 0; made < entries; ++i) {
        if (i % 11 == 10) {
            snprintf(text, sizeof text, "Group %03u", i);
            string group(text);
            for (unsigned k = 0; k < kGroupSize && made < entries; ++k, ++made) {
                snprintf(text, sizeof text, "Item %03u of the group", 50 - k);
                mainLauncher()->addToLauncherGroup(nullptr, group, string(text), i);
            }
        } else {
            snprintf(text, sizeof text, "Service number %03u", (i * 37) % 300);
            Reference<IMenuEntry> entry(createLauncherEntry(string(text), icon, nullptr));
            addLauncherEntry(entry, i);
            ++made;
        }
    }
}

void paintNow(IWindow* w)
{
    w->invalidate(false);
    UpdateWindow(w->getHandle());
}

// Paints every row, also those below the screen, into a bitmap of the
// window's whole size.
void paintAllRows(IWindow* w)
{
    Rect area = w->getClientAreaBounds();
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, area.width(), area.height());
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    w->sendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    GdiFlush();
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

struct Figures {
    std::vector<double> measure, layout, paint, all;
};

}  // namespace

int main(int argc, char** argv)
{
    startTestProgram();
    unsigned runs = option(argc, argv, "runs", 15);
    unsigned entries = option(argc, argv, "entries", 300);

    Reference<Host> host = Host::open(400, 800);

    Figures shortOne, tall;
    int rows = 0, shown = 0, tallHeight = 0;
    // Run 0 warms up (fonts, pictures, the off-screen bitmap) and is not counted.
    for (unsigned r = 0; r <= runs; ++r) {
        Launcher* launcher = static_cast<Launcher*>(createLauncher());
        fill(entries);
        host->add(launcher);
        for (int pass = 0; pass < 2; ++pass) {
            Figures& f = pass ? tall : shortOne;
            double t0 = now();
            Point size = launcher->computeSize(-1, -1);
            double t1 = now();
            int height = pass ? size.y : 700;
            launcher->setBounds(nullptr, Rect(0, 0, size.x, height), 0);
            launcher->layout();
            double t2 = now();
            if (pass)
                paintAllRows(launcher);
            else
                paintNow(launcher);
            double t3 = now();
            if (r) {
                f.measure.push_back((t1 - t0) * 1e3);
                f.layout.push_back((t2 - t1) * 1e3);
                f.paint.push_back((t3 - t2) * 1e3);
                f.all.push_back((t3 - t0) * 1e3);
            }
            if (pass) {
                tallHeight = height;
            } else {
                rows = static_cast<int>(launcher->getRoot()->count());
                shown = 0;
                for (int i = 0; i < rows; ++i)
                    shown += launcher->getRoot()->isShown(i) ? 1 : 0;
            }
        }
        releaseLauncher();
    }
    fprintf(stderr, "%u entries in %d rows of the launcher; median of %u runs\n", entries, rows, runs);
    for (int pass = 0; pass < 2; ++pass) {
        Figures& f = pass ? tall : shortOne;
        if (pass)
            fprintf(stderr, "every row shown and painted (%d px tall, off screen):\n", tallHeight);
        else
            fprintf(
                stderr, "700 px tall, painted through WM_PAINT (%d rows shown, the rest in More):\n", shown);
        fprintf(stderr, "  measure (preferred size):        %8.2f ms\n", median(f.measure));
        fprintf(stderr, "  layout:                          %8.2f ms\n", median(f.layout));
        fprintf(stderr, "  paint:                           %8.2f ms\n", median(f.paint));
        fprintf(stderr, "  together:                        %8.2f ms\n", median(f.all));
    }
    host->destroy();
    return 0;
}
