// Cost of a frame of the dashboard widgets, run as a Windows program (under
// Wine): each frame invalidates the window and paints it through WM_PAINT.
//
// 1. A graph 1,000 pixels wide over a sliding model of 2 series fed 10,000
//    samples each; it keeps the 333 that the width shows.
// 2. The same over an array model of 10,000 samples of 2 series (every
//    paint walks the caller's words).
// 3. A status bar of four cells whose text changes every frame.
//
// Usage: bench_win_graph [runs=N] [frames=N]   (other key=value options are ignored)
// The figures go to standard error: standard output carries the log lines.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <vector>

#include "api/connection/win/platform.h"
#include "core/convert/graphmodel.h"
#include "qaw/gdi/dc.h"
#include "qaw/widget/graph.h"
#include "qaw/widget/statusbar.h"
#include "tests/support/program_start.h"
#include "tools/benchmarks/win_bench.h"

namespace {

using bench::Host;
using bench::median;
using bench::now;
using bench::option;

// Microseconds per frame: median over runs of `frames` paints each.
double perFrame(IWindow* w, unsigned runs, unsigned frames, void (*change)(unsigned))
{
    std::vector<double> times;
    // Run 0 warms up (fonts, pens, the off-screen bitmap) and is not counted.
    for (unsigned r = 0; r <= runs; ++r) {
        double t0 = now();
        for (unsigned f = 0; f < frames; ++f) {
            if (change)
                change(f);
            w->invalidate(false);
            UpdateWindow(w->getHandle());
        }
        if (r)
            times.push_back((now() - t0) / frames * 1e6);
    }
    return median(times);
}

// The same paints into a memory bitmap: the drawing without the copy to the
// screen.
double paintOnly(IWindow* w, unsigned runs, unsigned frames)
{
    Rect area = w->getClientAreaBounds();
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, area.width(), area.height());
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    std::vector<double> times;
    for (unsigned r = 0; r <= runs; ++r) {
        double t0 = now();
        for (unsigned f = 0; f < frames; ++f)
            w->sendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
        if (r)
            times.push_back((now() - t0) / frames * 1e6);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return median(times);
}

IStatusBar* bar;

void newStatus(unsigned frame)
{
    char text[64];
    snprintf(text, sizeof text, "%u objects, %u selected", 10000 + frame, frame % 17);
    bar->setCellText(1, text);
}

}  // namespace

int main(int argc, char** argv)
{
    startTestProgram();
    unsigned runs = option(argc, argv, "runs", 7);
    unsigned frames = option(argc, argv, "frames", 200);

    Reference<Host> host = Host::open(1004, 304);

    Reference<IGraphModel> sliding(createSlidingGraphModel(2, "B"));
    Reference<Graph> graph(createGraph(sliding));
    graph->addSeries("rx", Color(0, 0, 255));
    graph->addSeries("tx", Color(255, 0, 0));
    host->add(graph);
    graph->setBounds(nullptr, Rect(0, 0, 1004, 300), 0);
    for (unsigned i = 0; i < 10000; ++i) {
        sliding->setValue(0, i, (i * 7919u) % 100000u);
        sliding->setValue(1, i, (i * 104729u) % 50000u);
    }
    double slidingFrame = perFrame(graph, runs, frames, nullptr);
    double slidingPaint = paintOnly(graph, runs, frames);
    host->remove(graph);

    vector<uint32_t> words;
    for (unsigned i = 0; i < 10000; ++i) {
        words.push_back(i);
        words.push_back((i * 7919u) % 100000u);
        words.push_back((i * 104729u) % 50000u);
    }
    Reference<IGraphModel> array(createArrayGraphModel(&words, 2, nullptr, 0, 0));
    Reference<Graph> arrayGraph(createGraph(array));
    arrayGraph->addSeries("rx", Color(0, 0, 255));
    arrayGraph->addSeries("tx", Color(255, 0, 0));
    host->add(arrayGraph);
    arrayGraph->setBounds(nullptr, Rect(0, 0, 1004, 300), 0);
    double arrayFrame = perFrame(arrayGraph, runs, frames, nullptr);
    double arrayPaint = paintOnly(arrayGraph, runs, frames);
    host->remove(arrayGraph);

    bar = createStatusBar();
    Reference<IStatusBar> hold(bar);
    for (unsigned id = 0; id < 4; ++id)
        bar->addCell(id);
    bar->setCellText(0, "Connected to 10.0.0.1");
    bar->setCellText(2, "admin");
    bar->setCellText(3, "secure session");
    host->add(bar);
    bar->setBounds(nullptr, Rect(0, 280, 1004, 302), 0);
    bar->layout();
    double statusFrame = perFrame(host, runs, frames * 5, newStatus);

    fprintf(stderr, "graph, sliding model, 2 x 333 samples kept, 1000 px: %.0f us per frame\n", slidingFrame);
    fprintf(stderr, "graph, array model, 2 x 10000 samples, 1000 px:     %.0f us per frame\n", arrayFrame);
    fprintf(stderr, "  drawing alone, into a memory bitmap: sliding %.0f us, array %.0f us\n", slidingPaint,
        arrayPaint);
    fprintf(stderr, "status bar text change, 4 cells, 1000 px:           %.0f us per frame\n", statusFrame);
    host->destroy();
    return 0;
}
